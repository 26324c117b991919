/*
 * Carries the calls of a running command to the main window's widgets, turning std::string into
 * QString on the way. Questions and messages go to the window's message boxes. Status texts and
 * layout switches pass through the window's own methods, which also process pending events, so a
 * click may be handled in the middle of such a call. The object holds only a reference to the
 * window and must not outlive it.
 */
#include "app/gui/MainWindowView.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/gui/TfDizevirezMain.h"

namespace kv::gui {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

MainWindowView::MainWindowView(TfDizevirezMain& window) : m_window(window) {}

void MainWindowView::message(const std::string& title, const std::string& text, MessageIcon icon) {
    m_window.m_boxes.message(title, text, icon);
}

bool MainWindowView::question(const std::string& title, const std::string& text) {
    return m_window.m_boxes.question(title, text);
}

bool MainWindowView::confirm(const std::string& title, const std::string& text) {
    return m_window.m_boxes.confirm(title, text);
}

void MainWindowView::status(const std::string& text) {
    m_window.Set_Status_Info(m_window.sbStatus, q(text));
}

void MainWindowView::processEvents() {
    QCoreApplication::processEvents();
}

void MainWindowView::herdPanel(const std::string& text) {
    m_window.Set_Status_Info(m_window.sbHerd, q(text));
}

void MainWindowView::progressMaximum(Bar b, int maximum) {
    m_window.bar(b)->setMaximum(maximum);
}

void MainWindowView::progressPosition(Bar b, int position) {
    // Qt ignores a value outside the bar's range, so the maximum has to be set first.
    m_window.bar(b)->setValue(position);
}

void MainWindowView::progressStep(Bar b) {
    QProgressBar* p = m_window.bar(b);
    // A bar that was reset stands one below its minimum, so the value is lifted first: from -1
    // with minimum 0 the step gives 1, not 0. At the maximum a step does nothing.
    if (p->value() < p->maximum()) p->setValue(std::max(p->value(), p->minimum()) + 1);
}

void MainWindowView::loadingLayout(bool withHerdPanel) {
    m_window.Set_SB_Panels(true, withHerdPanel);
}

void MainWindowView::idleLayout() {
    m_window.Set_SB_Panels(false, false);
}

void MainWindowView::gridsSuspended(bool suspended) {
    // Both grids of every slot are switched, hidden tabs included. Each call with true needs a
    // later one with false, so that endUpdate matches beginUpdate.
    for (int slot = 0; slot < HerdSlotCount; ++slot) {
        if (suspended) {
            m_window.m_rzGrids[static_cast<size_t>(slot)]->beginUpdate();
            m_window.m_gtGrids[static_cast<size_t>(slot)]->beginUpdate();
        } else {
            m_window.m_rzGrids[static_cast<size_t>(slot)]->endUpdate();
            m_window.m_gtGrids[static_cast<size_t>(slot)]->endUpdate();
        }
    }
}

void MainWindowView::slotTabCaption(int slot, const std::string& caption) {
    // A caption for slot 0 is ignored, so that tab keeps its text.
    if (slot > 0) m_window.cxPageControl1->setTabText(slot, q(caption));
}

void MainWindowView::slotTabVisible(int slot, bool visible) {
    m_window.cxPageControl1->setTabVisible(slot, visible);
}

void MainWindowView::activePage(Page page) {
    if (page == Page::Loaded) {
        m_window.cxPageControl1->setCurrentWidget(m_window.cxTabSheet1);
        return;
    }
    // Any page other than Loaded means the first tab, with its second inner page in front.
    m_window.cxPageControl1->setCurrentIndex(0);
    m_window.m_innerPages[0]->setCurrentIndex(1);
    m_window.m_gtGrids[0]->view()->scrollToTop();
}

void MainWindowView::loadedAppend(const std::string& text) {
    m_window.mLoaded->appendPlainText(q(text));
}

void MainWindowView::errorsAppend(const std::string& line) {
    // The line is written even while the group is hidden; errorGroupVisible shows it.
    m_window.mErrors->appendPlainText(q(line));
}

void MainWindowView::memosCleared() {
    m_window.mLoaded->clear();
    m_window.mErrors->clear();
}

void MainWindowView::errorGroupVisible(bool visible) {
    m_window.lcErrors->setVisible(visible);
}

void MainWindowView::dateFields(TDateTime stateDate, TDateTime welfareDate) {
    m_window.edStanDanychNaDzien->setValue(stateDate);
    m_window.edDizevirezNaDzien->setValue(welfareDate);
}

}  // namespace kv::gui
