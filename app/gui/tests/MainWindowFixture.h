#pragma once

// What the main window's tests share: the window with its session, its components by name, and
// the folders of a test of its own.

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "app/core/ResultTables.h"
#include "app/gui/TfDizevirezMain.h"
#include "app/session/HerdSession.h"
#include "framework/core/AppPaths.h"

namespace kv::test {

// A component of the window by its object name; a missing one fails the test at once.
template <class T>
T* part(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no component %s", name);
    return found;
}

// The window with the herd session it binds to, as the program keeps them: the window goes
// first.
struct OpenWindow {
    std::unique_ptr<session::HerdSession> session;
    std::unique_ptr<gui::TfDizevirezMain> window;

    gui::TfDizevirezMain* operator->() const { return window.get(); }
    gui::TfDizevirezMain& operator*() const { return *window; }
    gui::TfDizevirezMain* get() const { return window.get(); }
    core::ResultTables& tables() const { return session->tables(); }
};

inline OpenWindow openWindow() {
    OpenWindow w;
    w.session = std::make_unique<session::HerdSession>();
    w.window = std::make_unique<gui::TfDizevirezMain>(*w.session);
    return w;
}

// The program's folders below `root` (data, temporary files, the executable's folder), and
// window placements in a store of the test's own, not the user's.
inline void useTestFolders(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "exe");
    PathEnvironment env;
    env.dataRoot = root / "data";
    env.tempRoot = root / "tmp";
    std::filesystem::create_directories(env.tempRoot);
    GetPaths(root / "exe" / "KV_DSB", env);
    SetUserStoreFile(root / "store.ini");
}

}  // namespace kv::test
