#pragma once

#include <string>

#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"

namespace kv::download {

// What the clearing, the download and the usage change tell whoever shows them, beyond
// messages, questions and status texts: which command runs, how far it got, which herd it is
// at, what went to the logs. The main window turns these into its status bar, tabs and memos,
// the command line into its progress line, the tests record them.
//
// Progress comes in steps of the command and steps of the current herd. Both counts start at
// zero when a command starts and again after the download's login; stepsPlanned and
// herdStepsPlanned give the number a count is heading for.
class DownloadView : public UserInterface {
  public:
    enum class Command {
        Clearing,     // "Czyszczenie danych", also at the start of every download
        Download,     // "Pobieranie danych"
        UsageChange,  // "Zmiana kierunku użytkowania"
    };

    // A command began; commandFinished follows on every way out, also when it throws.
    virtual void commandStarted(Command /*command*/) {}
    virtual void commandFinished(Command /*command*/) {}
    // The registry took the download's login: the herds are read from here on.
    virtual void loggedIn() {}
    // A download that read the animals of at least one herd ended normally; its total is there
    // to be looked at.
    virtual void resultReady() {}

    // The command takes this many steps in all, counted from the last start of the count.
    virtual void stepsPlanned(int /*steps*/) {}
    virtual void stepDone() {}
    // A new stage of the command: its steps and the herd's steps count from zero again.
    virtual void stageStarted() {}

    // The clearing comes to the tables of `slot` (0: the total "000", 1 to 20 the herds), which
    // held the herd `formerCode`; from here on the slot holds none.
    virtual void herdCleared(int /*slot*/, const std::string& /*formerCode*/) {}
    // Work on a herd begins: the download reads its animal list, the usage change submits one of
    // its animals.
    virtual void herdStarted(const std::string& /*herdCode*/) {}
    // The download read the herd's animal list: `animals` to read, into `slot` (0: past the last
    // slot, the herd counts into the total only). The herd's steps count from zero.
    virtual void herdListed(int /*slot*/, const std::string& /*herdCode*/, int /*animals*/) {}
    virtual void herdStepsPlanned(int /*steps*/) {}
    // An animal of the herd was read, or a stage of an animal's submission is done.
    virtual void herdStepDone() {}
    // Every animal of the herd was read.
    virtual void herdRead() {}
    // The registry refused the herd's animal list; its answer is in the raw-answer log.
    virtual void herdRefused(const std::string& /*herdCode*/) {}

    // The command reads or writes the result tables in bulk until tablesBusy(false); whatever
    // shows them waits meanwhile.
    virtual void tablesBusy(bool /*busy*/) {}

    // The raw-answer log "mLoaded" and the error log "mErrors", one call per entry or line. A
    // warning is an error-log line that the user is to see while the command still runs.
    virtual void answerLogged(const std::string& /*text*/) {}
    virtual void errorLogged(const std::string& /*line*/) {}
    virtual void warningLogged(const std::string& /*line*/) {}
    virtual void logsCleared() {}

    // The dates the download works with, after an empty or future date was replaced by today.
    virtual void datesTaken(TDateTime /*stateDate*/, TDateTime /*welfareDate*/) {}
};

// How a view names the herd it is at: "Stado: 001".
inline std::string herdCaption(const std::string& herdCode) {
    return "Stado: " + herdCode;
}

}  // namespace kv::download
