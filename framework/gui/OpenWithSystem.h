#pragma once

#include <QString>
#include <functional>

namespace kv {

// Opens `file` with the program the system associates with files of its kind. When there is
// none, or the file cannot be opened, `failed` gets a Polish message that names the file. On
// Linux that may come after this returns, once xdg-open has ended: it is called on the GUI
// thread from the event loop.
void openWithAssociatedProgram(const QString& file, std::function<void(const QString& message)> failed);

// The message for a file that no program opened; `detail` is the system's own text.
QString cannotOpenFileMessage(const QString& file, const QString& detail);

}  // namespace kv
