/*
 * Prints messages as lines and shows download progress on a single line that is redrawn in place.
 * The progress calls change the herd, status and counter fields and then call redraw, which does
 * nothing unless the output is a terminal. message and confirm first remove the progress line, so
 * that their text does not run into it.
 */
#include "app/cli/ConsoleView.h"

#include "app/cli/TerminalText.h"

namespace kv::cli {

ConsoleView::ConsoleView(std::FILE* out) : ConsoleView(out, isTerminal(out)) {}

ConsoleView::ConsoleView(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

// Removes a progress line left on the screen; the stream is not closed, it belongs to the caller.
ConsoleView::~ConsoleView() {
    clearLine();
}

void ConsoleView::message(const std::string& title, const std::string& text, MessageIcon icon) {
    clearLine();
    // What came from the registry must not steer the terminal; a file gets it unchanged.
    const std::string shown = m_terminal ? terminalText(text, true) : text;
    std::fprintf(m_out, "%s: %s\n", title.c_str(), shown.c_str());
    std::fflush(m_out);
    // The record keeps the text as it came, not the form filtered for the terminal.
    m_messages.push_back({title, text, icon});
}

// Nobody is asked: the question is printed and the answer is No.
bool ConsoleView::question(const std::string& title, const std::string& text) {
    message(title, text, MessageIcon::Question);
    return false;
}

bool ConsoleView::confirm(const std::string& title, const std::string& text) {
    // Without a confirm function set, this falls back to question and so means No.
    if (!m_confirm) return question(title, text);
    clearLine();
    return m_confirm(title, text);
}

void ConsoleView::status(const std::string& text) {
    m_status = text;
    redraw();
}

void ConsoleView::commandStarted(Command) {
    restart();
}

void ConsoleView::loggedIn() {
    restart();
}

void ConsoleView::commandFinished(Command) {
    m_herd.clear();
    m_status.clear();
    // The maximum is reset too, which restart does not do. The line is then removed and not
    // redrawn, as redraw would mark an empty line as shown.
    m_herdPosition = m_herdMaximum = 0;
    clearLine();
}

void ConsoleView::stageStarted() {
    herdPosition(0);
}

void ConsoleView::herdCleared(int, const std::string& formerCode) {
    herdShown(formerCode);
}

void ConsoleView::herdStarted(const std::string& herdCode) {
    herdShown(herdCode);
}

void ConsoleView::herdListed(int, const std::string&, int animals) {
    m_herdPosition = 0;
    m_herdMaximum = animals;
    redraw();
}

// Changes the maximum only; the steps already counted stay.
void ConsoleView::herdStepsPlanned(int steps) {
    m_herdMaximum = steps;
    redraw();
}

void ConsoleView::herdStepDone() {
    // Like the window's bar, it stops at its maximum.
    if (m_herdPosition >= m_herdMaximum) return;
    ++m_herdPosition;
    redraw();
}

void ConsoleView::herdRead() {
    herdPosition(0);
}

void ConsoleView::restart() {
    m_herd.clear();
    m_status.clear();
    m_herdPosition = 0;
    redraw();
}

void ConsoleView::herdShown(const std::string& herdCode) {
    m_herd = download::herdCaption(herdCode);
    redraw();
}

void ConsoleView::herdPosition(int position) {
    m_herdPosition = position;
    redraw();
}

// Joins the parts that are present: herd "A", status "reading" and step 3 of 12 give "A  reading
// (3/12)". The counter is left out while the maximum is 0.
void ConsoleView::redraw() {
    if (!m_terminal) return;
    std::string line = m_herd;
    if (!m_status.empty()) line += (line.empty() ? "" : "  ") + m_status;
    if (m_herdMaximum > 0)
        line += "  (" + std::to_string(m_herdPosition) + "/" + std::to_string(m_herdMaximum) + ")";
    // Carriage return and erase-to-end keep the line in place however long the last one was.
    std::fprintf(m_out, "\r\033[K%s", terminalText(line).c_str());
    std::fflush(m_out);
    m_lineShown = true;
}

void ConsoleView::clearLine() {
    // The flag is set by redraw only, so a file never receives the erase sequence.
    if (!m_lineShown) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_lineShown = false;
}

}  // namespace kv::cli
