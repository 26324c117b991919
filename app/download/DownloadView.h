#pragma once

#include <string>

#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"

namespace kv::download {

// What the download and the clearing need of the main window beyond messages, questions and
// status texts (UserInterface::status is the status panel). The window binds it to its status
// bar, page control and memos; the command line and the tests record it.
//
// The core drives every visible effect itself: after switching to the loading layout it also
// clears both panel texts and resets both bars through the calls below, so an implementation
// only shows what it is told.
class DownloadView : public UserInterface {
  public:
    enum class Bar { Overall, Herd };
    // Pages of the main page control the core brings to the front.
    enum class Page {
        TotalGroups,  // the total tab "Ogółem" with its inner page "Grupy technologiczne"
        Loaded,       // the tab "Pobrane dane"
    };

    // The herd panel of the status bar ("Stado: 001").
    virtual void herdPanel(const std::string& /*text*/) {}

    virtual void progressMaximum(Bar /*bar*/, int /*maximum*/) {}
    virtual void progressPosition(Bar /*bar*/, int /*position*/) {}
    // One step forward.
    virtual void progressStep(Bar /*bar*/) {}

    // Loading layout: spacer hidden, status panel and both bars shown; the herd panel shown
    // when `withHerdPanel`, otherwise left as it is. Idle layout: spacer only.
    virtual void loadingLayout(bool /*withHerdPanel*/) {}
    virtual void idleLayout() {}

    // Grids stop repainting while a download writes the tables and resume afterwards.
    virtual void gridsSuspended(bool /*suspended*/) {}

    // Slot 0 is the total tab "Ogółem", 1 to 20 the herd tabs.
    virtual void slotTabCaption(int /*slot*/, const std::string& /*caption*/) {}
    virtual void slotTabVisible(int /*slot*/, bool /*visible*/) {}
    virtual void activePage(Page /*page*/) {}

    // The raw-answer log "mLoaded" and the error log "mErrors"; one call per entry or line.
    virtual void loadedAppend(const std::string& /*text*/) {}
    virtual void errorsAppend(const std::string& /*line*/) {}
    virtual void memosCleared() {}
    // The layout group "Błąd" around the error log.
    virtual void errorGroupVisible(bool /*visible*/) {}

    // The two date fields after the download replaced an empty or future date by today.
    virtual void dateFields(TDateTime /*stateDate*/, TDateTime /*welfareDate*/) {}
};

}  // namespace kv::download
