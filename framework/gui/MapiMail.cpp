/*
 * Hands an error mail to the user's mail client through mapi32.dll, which is loaded at run time
 * for each call. sendMailWithMapi finds the wide and the ANSI entry point, resolves the attachment
 * paths and lets sendWith build and send the message in whichever form is available. The MAPI
 * structures hold only bare pointers, so the converted texts have to stay alive and unmoved until
 * the client returns. Failures leave as KvError.
 */
#include "framework/gui/MapiMail.h"

#include <windows.h>
// After windows.h:
#include <mapi.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <string>
#include <vector>

#include "framework/core/Errors.h"

namespace kv {

namespace {

// The wide-character Simple MAPI types, which MinGW's mapi.h leaves out (same layout as the
// ANSI ones with wide texts).
struct MapiRecipDescW {
    ULONG ulReserved;
    ULONG ulRecipClass;
    PWSTR lpszName;
    PWSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};
struct MapiFileDescW {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    PWSTR lpszPathName;
    PWSTR lpszFileName;
    LPVOID lpFileType;
};
struct MapiMessageW {
    ULONG ulReserved;
    PWSTR lpszSubject;
    PWSTR lpszNoteText;
    PWSTR lpszMessageType;
    PWSTR lpszDateReceived;
    PWSTR lpszConversationID;
    FLAGS flFlags;
    MapiRecipDescW* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDescW* lpRecips;
    ULONG nFileCount;
    MapiFileDescW* lpFiles;
};
using SendMailW = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, MapiMessageW*, FLAGS, ULONG);
using SendMailA = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);

// Gives the symbolic name for the error text. An unlisted code yields just "MAPI"; the caller
// appends the number, so it can still be identified. MAPI_E_FAILURE, for example, ends up as
// "(MAPI_E_FAILURE, kod 2)".
const char* mapiErrorName(ULONG code) {
    switch (code) {
        case MAPI_E_FAILURE:
            return "MAPI_E_FAILURE";
        case MAPI_E_LOGIN_FAILURE:
            return "MAPI_E_LOGIN_FAILURE";
        case MAPI_E_INSUFFICIENT_MEMORY:
            return "MAPI_E_INSUFFICIENT_MEMORY";
        case MAPI_E_TOO_MANY_SESSIONS:
            return "MAPI_E_TOO_MANY_SESSIONS";
        case MAPI_E_TOO_MANY_FILES:
            return "MAPI_E_TOO_MANY_FILES";
        case MAPI_E_TOO_MANY_RECIPIENTS:
            return "MAPI_E_TOO_MANY_RECIPIENTS";
        case MAPI_E_ATTACHMENT_NOT_FOUND:
            return "MAPI_E_ATTACHMENT_NOT_FOUND";
        case MAPI_E_ATTACHMENT_OPEN_FAILURE:
            return "MAPI_E_ATTACHMENT_OPEN_FAILURE";
        case MAPI_E_UNKNOWN_RECIPIENT:
            return "MAPI_E_UNKNOWN_RECIPIENT";
        case MAPI_E_BAD_RECIPTYPE:
            return "MAPI_E_BAD_RECIPTYPE";
        case MAPI_E_TEXT_TOO_LARGE:
            return "MAPI_E_TEXT_TOO_LARGE";
        case MAPI_E_AMBIGUOUS_RECIPIENT:
            return "MAPI_E_AMBIGUOUS_RECIPIENT";
        case MAPI_E_INVALID_RECIPS:
            return "MAPI_E_INVALID_RECIPS";
        case MAPI_E_NOT_SUPPORTED:
            return "MAPI_E_NOT_SUPPORTED";
        default:
            return "MAPI";
    }
}

std::wstring wide(const QString& s) {
    return s.toStdWString();
}

// Converts to the system's ANSI code page in two passes: the first call only measures, the second
// fills the buffer. The source length is passed explicitly, so n counts no terminator; std::string
// adds its own. Empty text returns early because WideCharToMultiByte fails on a source length of
// 0. Characters the code page lacks are replaced, so this form can lose letters that the wide one
// keeps.
std::string ansi(const QString& s) {
    const std::wstring w = s.toStdWString();
    if (w.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Holds the DLL for one send and releases it on every way out, exceptions included. Entry points
// taken from the handle are valid only while this object lives.
struct Library {
    HMODULE handle = LoadLibraryW(L"mapi32.dll");
    ~Library() {
        if (handle) FreeLibrary(handle);
    }
};

// The texts of one message, kept alive while the client reads them.
template <typename String>
struct Texts {
    String subject, body;
    std::vector<String> names, addresses, paths, fileNames;
};

// Builds the message in the wide or the ANSI form of the interface and hands it to the client.
template <typename Message, typename Recip, typename File, typename Send, typename Convert>
ULONG sendWith(Send send, Convert convert, const ErrorMail& mail, const QStringList& paths,
               const QStringList& names, ULONG_PTR ui, FLAGS flags) {
    // The convert call inside decltype is never run; it only yields the string type, std::wstring
    // for the wide form and std::string for the ANSI one.
    Texts<decltype(convert(QString()))> t{convert(mail.subject), convert(mail.body), {}, {}, {}, {}};
    for (const QString& r : mail.recipients) {
        t.names.push_back(convert(r));
        t.addresses.push_back(convert(QStringLiteral("SMTP:") + r));
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        t.paths.push_back(convert(paths[i]));
        t.fileNames.push_back(convert(names[i]));
    }
    // Pointers are taken only now that the text vectors are full. An earlier push_back could
    // reallocate, and short strings keep their characters inside the object, so pointers taken in
    // the loops above could dangle.
    std::vector<Recip> recips(t.names.size());
    for (size_t i = 0; i < recips.size(); ++i)
        recips[i] = {0, MAPI_TO, t.names[i].data(), t.addresses[i].data(), 0, nullptr};
    // Position -1 means that the attachment has no particular place in the message text.
    std::vector<File> files(t.paths.size());
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = {0, 0, static_cast<ULONG>(-1), t.paths[i].data(), t.fileNames[i].data(), nullptr};
    // Zeroed first, so the fields not set below, such as originator, type and date, reach the
    // client as null.
    Message m{};
    m.lpszSubject = t.subject.data();
    m.lpszNoteText = t.body.data();
    m.nRecipCount = static_cast<ULONG>(recips.size());
    m.lpRecips = recips.empty() ? nullptr : recips.data();
    m.nFileCount = static_cast<ULONG>(files.size());
    m.lpFiles = files.empty() ? nullptr : files.data();
    // Session 0 means that no MAPI session is open yet; MAPI_LOGON_UI in the flags lets the client
    // ask for a logon if it needs one.
    return send(0, ui, &m, flags, 0);
}

}  // namespace

void sendMailWithMapi(const ErrorMail& mail, QWidget* owner) {
    Library lib;
    if (!lib.handle)
        throw KvError("Brak programu pocztowego obsługującego Simple MAPI (nie można załadować mapi32.dll).");
    // Either lookup gives null when the DLL does not export the function. One of the two is
    // enough, and the wide one is preferred below.
    const auto sendW =
        reinterpret_cast<SendMailW>(reinterpret_cast<void*>(GetProcAddress(lib.handle, "MAPISendMailW")));
    const auto sendA =
        reinterpret_cast<SendMailA>(reinterpret_cast<void*>(GetProcAddress(lib.handle, "MAPISendMail")));
    if (!sendW && !sendA)
        throw KvError(
            "Brak programu pocztowego obsługującego Simple MAPI (mapi32.dll nie udostępnia MAPISendMail).");

    QStringList paths, names;
    // Paths are made absolute because the client need not share this program's working directory.
    // Both lists grow together, as sendWith reads them with the same index.
    for (const QString& a : mail.attachments) {
        paths << QDir::toNativeSeparators(QFileInfo(a).absoluteFilePath());
        names << QFileInfo(a).fileName();
    }

    // The client's compose window is modal to the program: its windows wait disabled.
    DisabledWindows disabled;
    // The top-level window is the owner even when `owner` is a child widget; 0 means no owner.
    const ULONG_PTR ui = owner ? static_cast<ULONG_PTR>(owner->window()->winId()) : 0;
    // MAPI_DIALOG makes the client show its compose window instead of sending at once.
    const FLAGS flags = MAPI_LOGON_UI | MAPI_DIALOG;

    const ULONG rc = sendW ? sendWith<MapiMessageW, MapiRecipDescW, MapiFileDescW>(sendW, wide, mail, paths,
                                                                                   names, ui, flags)
                           : sendWith<MapiMessage, MapiRecipDesc, MapiFileDesc>(sendA, ansi, mail, paths,
                                                                                names, ui, flags);
    // A cancelled message returns like a sent one, so the caller cannot tell them apart.
    if (rc == SUCCESS_SUCCESS || rc == MAPI_USER_ABORT) return;
    throw KvError("Simple MAPI: nie udało się otworzyć nowej wiadomości w programie pocztowym (" +
                  std::string(mapiErrorName(rc)) + ", kod " + std::to_string(rc) + ").");
}

}  // namespace kv
