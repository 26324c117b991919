#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"

namespace kvtest {

// Identity and folders of a program installed under a temporary folder, the per-user store
// redirected into it; every test starts from an empty store.
inline void setUpProgram(const QTemporaryDir& dir) {
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "prog");
    kv::PathEnvironment env;
    env.dataRoot = root / "data";
    env.tempRoot = root / "tmp";
    std::filesystem::create_directories(env.tempRoot);
    kv::GetPaths(root / "prog" / "KV_DSB", env);
    kv::SetUserStoreFile(root / "store.ini");
}

// Records every framework message box instead of showing it.
struct MessageRecorder {
    struct Box {
        QMessageBox::Icon icon;
        QString title, text;
    };
    QList<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;

    MessageRecorder() {
        kv::setMessageBoxHook([this](QWidget*, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons) {
            boxes.append({icon, title, text});
            return answer;
        });
    }
    ~MessageRecorder() { kv::setMessageBoxHook({}); }
};

// Delivers the posted notifications and whatever they post in turn.
inline void drainPosted(int passes = 5) {
    for (int i = 0; i < passes; ++i) QCoreApplication::sendPostedEvents();
}

}  // namespace kvtest
