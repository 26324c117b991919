#pragma once

#include <string>

#include "app/download/DownloadView.h"

namespace kv::gui {

class TfDizevirezMain;

// What the download, the clearing and the usage change show of the main window: message boxes,
// the status bar with its panels and bars, the tabs, the memos and the date fields.
class MainWindowView final : public download::DownloadView {
  public:
    explicit MainWindowView(TfDizevirezMain& window);

    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool question(const std::string& title, const std::string& text) override;
    bool confirm(const std::string& title, const std::string& text) override;
    void status(const std::string& text) override;
    void processEvents() override;
    void herdPanel(const std::string& text) override;
    void progressMaximum(Bar bar, int maximum) override;
    void progressPosition(Bar bar, int position) override;
    void progressStep(Bar bar) override;
    void loadingLayout(bool withHerdPanel) override;
    void idleLayout() override;
    void gridsSuspended(bool suspended) override;
    void slotTabCaption(int slot, const std::string& caption) override;
    void slotTabVisible(int slot, bool visible) override;
    void activePage(Page page) override;
    void loadedAppend(const std::string& text) override;
    void errorsAppend(const std::string& line) override;
    void memosCleared() override;
    void errorGroupVisible(bool visible) override;
    void dateFields(TDateTime stateDate, TDateTime welfareDate) override;

  private:
    TfDizevirezMain& m_window;
};

}  // namespace kv::gui
