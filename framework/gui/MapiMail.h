#pragma once

#include "framework/gui/TMyExceptionControl.h"

class QWidget;

namespace kv {

#ifdef _WIN32
// Opens a new message in the user's mail client through Simple MAPI (MAPISendMailW, else
// MAPISendMail, from mapi32.dll) with the client's own compose window, owned by `owner`; the
// program's windows stay disabled while it is open. Recipients are primary recipients, given by
// their SMTP address. A cancelled message is no error. Throws KvError with the interface's error
// when no mail client offers Simple MAPI or the client refuses the message.
void sendMailWithMapi(const ErrorMail& mail, QWidget* owner);
#endif

}  // namespace kv
