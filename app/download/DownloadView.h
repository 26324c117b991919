#pragma once

#include "UserInterface.h"

#include <string>

namespace kv::download {

// What the download needs of the main window beyond messages and status texts. The window
// binds it to its status bar, tabs and memos; the command line and tests record it.
class DownloadView : public UserInterface {
public:
    enum class Bar { Overall, Herd };
    // Pages of the main page control the download can bring to the front.
    enum class Page { TotalGroups, Loaded };

    virtual void herdPanel(const std::string& /*text*/) {}
    virtual void progressPosition(Bar /*bar*/, int /*position*/) {}
    virtual void progressMaximum(Bar /*bar*/, int /*maximum*/) {}
    virtual void progressStep(Bar /*bar*/) {}
};

}  // namespace kv::download
