#pragma once

#include <QIcon>

namespace kv::gui {

// The program's icon at every size it was rendered in, for the title bars, the taskbar and the
// task switcher of every window.
QIcon programIcon();

}  // namespace kv::gui
