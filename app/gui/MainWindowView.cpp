/*
 * Turns the calls a running command makes into changes of the main window's widgets.
 * commandStarted() and commandFinished() switch the status bar's layout, and in between the
 * planned steps set a bar's maximum while each finished step moves it on by one. Two members carry
 * state from call to call: m_messages records the messages shown, and m_errorsLogged decides
 * whether the error group appears when a download ends.
 */
#include "app/gui/MainWindowView.h"

#include <algorithm>

#include "app/gui/TfDizevirezMain.h"
#include "framework/gui/QtText.h"

namespace kv::gui {

MainWindowView::MainWindowView(TfDizevirezMain& window) : m_window(window) {}

void MainWindowView::message(const std::string& title, const std::string& text, MessageIcon icon) {
    // Recorded before the box opens; questions and confirmations are not recorded.
    m_messages.push_back({title, text, icon});
    m_window.m_boxes.message(title, text, icon);
}

bool MainWindowView::question(const std::string& title, const std::string& text) {
    return m_window.m_boxes.question(title, text);
}

bool MainWindowView::confirm(const std::string& title, const std::string& text) {
    return m_window.m_boxes.confirm(title, text);
}

void MainWindowView::status(const std::string& text) {
    m_window.Set_Status_Info(m_window.sbStatus, qs(text));
}

// The status bar's loading layout clears both panels and both bars. The download shows its
// herd panel only once the login was taken.
void MainWindowView::commandStarted(Command command) {
    // Only a clearing empties the record, so messages shown during it are still there when a
    // download follows.
    if (command == Command::Clearing) m_messages.clear();
    m_window.Set_SB_Panels(true, command != Command::Download);
}

void MainWindowView::commandFinished(Command command) {
    m_window.Set_SB_Panels(false, false);
    if (command == Command::Download && m_errorsLogged) m_window.lcErrors->setVisible(true);
}

void MainWindowView::loggedIn() {
    m_window.Set_SB_Panels(true, true);
}

void MainWindowView::resultReady() {
    m_window.cxPageControl1->setCurrentIndex(0);
    m_window.m_innerPages[0]->setCurrentIndex(1);
    m_window.m_gtGrids[0]->view()->scrollToTop();
}

void MainWindowView::stepsPlanned(int steps) {
    m_window.m_overall->setMaximum(steps);
}

void MainWindowView::stepDone() {
    step(m_window.m_overall);
}

void MainWindowView::stageStarted() {
    m_window.m_overall->setValue(0);
    m_window.m_herdProgress->setValue(0);
}

void MainWindowView::herdCleared(int slot, const std::string& formerCode) {
    herdPanel(formerCode);
    // The tab is hidden, not removed, so the other tabs keep their slot numbers.
    m_window.cxPageControl1->setTabVisible(slot, false);
}

void MainWindowView::herdStarted(const std::string& herdCode) {
    herdPanel(herdCode);
}

void MainWindowView::herdListed(int slot, const std::string& herdCode, int animals) {
    // Slot 0 keeps its caption. For a higher slot the tab must exist before its text and
    // visibility can be set.
    if (slot > 0) {
        m_window.ensureHerdTabs(slot);
        m_window.cxPageControl1->setTabText(slot, qs(herdCode));
        m_window.cxPageControl1->setTabVisible(slot, true);
    }
    m_window.cxPageControl1->setTabVisible(0, true);
    // The value goes back first, since Qt resets a bar whose value lies above its new maximum.
    m_window.m_herdProgress->setValue(0);
    m_window.m_herdProgress->setMaximum(animals);
}

void MainWindowView::herdStepsPlanned(int steps) {
    m_window.m_herdProgress->setMaximum(steps);
}

void MainWindowView::herdStepDone() {
    step(m_window.m_herdProgress);
}

void MainWindowView::herdRead() {
    m_window.m_herdProgress->setValue(0);
}

void MainWindowView::herdRefused(const std::string& /*herdCode*/) {
    m_window.cxPageControl1->setCurrentWidget(m_window.cxTabSheet1);
}

void MainWindowView::tablesBusy(bool busy) {
    m_window.setGridsSuspended(busy);
}

void MainWindowView::answerLogged(const std::string& text) {
    m_window.mLoaded->appendPlainText(qs(text));
}

void MainWindowView::errorLogged(const std::string& line) {
    m_window.mErrors->appendPlainText(qs(line));
    m_errorsLogged = true;
}

void MainWindowView::warningLogged(const std::string& line) {
    errorLogged(line);
    // A warning shows the group at once, without waiting for commandFinished().
    m_window.lcErrors->setVisible(true);
}

void MainWindowView::logsCleared() {
    m_window.mLoaded->clear();
    m_window.mErrors->clear();
    m_window.lcErrors->setVisible(false);
    // Keeps the next download from showing an empty error group at its end.
    m_errorsLogged = false;
}

void MainWindowView::datesTaken(TDateTime stateDate, TDateTime welfareDate) {
    m_window.edStanDanychNaDzien->setValue(stateDate);
    m_window.edDizevirezNaDzien->setValue(welfareDate);
}

void MainWindowView::herdPanel(const std::string& herdCode) {
    m_window.Set_Status_Info(m_window.sbHerd, qs(download::herdCaption(herdCode)));
}

// Like a bar's StepIt: one forward, stopping at the maximum.
void MainWindowView::step(QProgressBar* bar) {
    // After a reset() a bar from 0 to 5 holds -1. Raising that to the minimum first makes the
    // first step give 1, not 0.
    if (bar->value() < bar->maximum()) bar->setValue(std::max(bar->value(), bar->minimum()) + 1);
}

}  // namespace kv::gui
