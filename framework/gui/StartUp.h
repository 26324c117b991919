#pragma once

#include <QString>
#include <filesystem>

class QWidget;

namespace kv {

class TfwStartForm;
class TMyExceptionControl;

// Start-up of the windows program, before the main window exists, in this order: the settings
// pass (GetPaths, skin selection, colours, editor font), GetPaths again, the start window shown
// and painted once, the start log, the file version, the skin selection once more. Also routes
// the nested hourglass cursor to the application's override cursor.
// Needs a QApplication (a KvApplication for the exception handling). Throws IoError when the
// start log cannot be written. Returns the start window, which lives until the application
// ends or CloseStartWindow() is called.
TfwStartForm* StartUpWindows(const std::filesystem::path& executable);

// The settings pass alone (no windows): paths, skin and colours.
void StartUpSettingsPass(const std::filesystem::path& executable);

// Closes and frees the start window (the main window may do so once it is shown).
void CloseStartWindow();
TfwStartForm* startWindow();

// The exception handling of the main window: a TMyExceptionControl owned by `mainWindow`,
// enabled, mailing to ProgramIni [SUPPORT] "Email", asking on a double error, plus the crash
// handler writing to Path_LOG + "Crash.LOG".
TMyExceptionControl* InstallExceptionHandling(QWidget* mainWindow);

}  // namespace kv
