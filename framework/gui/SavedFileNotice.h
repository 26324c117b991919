#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kv {

// The folder of `file` in the desktop's file manager; an error box says when it cannot.
void openContainingFolder(const QString& file);

// "Zapisano do: " and the file's full path in the system's own form, with "OK" and "Otwórz
// folder": a data folder that the system hides from its users is reached that way. The second
// button calls `openFolder` (openContainingFolder unless given) with the file.
void showSavedFileNotice(QWidget* owner, const QString& title, const QString& file,
                         const std::function<void(const QString& file)>& openFolder = {});

}  // namespace kv
