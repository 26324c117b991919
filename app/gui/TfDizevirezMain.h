#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "app/archive/Archive.h"
#include "app/download/DownloadView.h"
#include "app/download/HerdDownload.h"
#include "app/gui/BatchWindow.h"
#include "app/gui/DataGrid.h"
#include "app/gui/DateField.h"
#include "app/gui/MainWindowView.h"
#include "app/session/HerdSession.h"
#include "app/usage/UsageChange.h"
#include "framework/gui/TfbGET.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/xls/Exports.h"

namespace kv::gui {

class TfDokumenty;

// The program's main window: login fields, the two dates and the practice switches, the
// download and clear commands, the total and herd tabs with their grids, the exports, prints,
// usage change, parameters, producer list and about box. Commands run the core; registry
// calls run on a worker thread while this window keeps painting and serves "Przerwij".
// The window binds to a herd session that its creator keeps beyond the window's life. Its
// components are found by their object names.
class TfDizevirezMain final : public TfbGET {
    Q_OBJECT
  public:
    explicit TfDizevirezMain(session::HerdSession& session, QWidget* parent = nullptr);
    ~TfDizevirezMain() override;

    // The read-out grid of a slot; a herd tab's grid exists once a download has shown the tab.
    DataGrid* readOutGrid(int slot) const { return m_rzGrids.at(static_cast<size_t>(slot)); }
    bool slotTabShown(int slot) const;
    bool commandRunning() const { return m_commandRunning; }

    // The current login values as Set_Login copies them.
    const download::Credentials& login() const { return m_login; }
    // The list entry accepted last in the producer list (0 at start).
    int kntrhId() const { return m_kntrhId; }
    // The maxima of that entry, until the producer number is edited by hand.
    const core::KntrhMaksima& maksima() const { return m_maksima; }
    // How "Pobierz wszystkich" of the producer list asks for its folder; tests replace it.
    BatchWindowHooks& batchHooks() { return m_batchHooks; }

    // Commands (also reached from the buttons and the toolbar).
    void cxButton1Click();     // "Pobieranie danych"
    void cxButton2Click();     // "Czyszczenie danych"
    void cxButton3Click();     // "Zmiana kierunku użytkowania"
    void cxButton4Click();     // "Export XLS"
    void cxButton5Click();     // "Wydruk"
    void cxButton6Click();     // "Wybór producenta"
    void cxButton7Click();     // "Export CSV"
    void dxBarButton2Click();  // "Export grup technologicznych"
    void dxBarButton3Click();  // "Export rozczytanych zwierząt"
    void dxBarButton4Click();  // "Wydruk rozczytanych zwierząt"
    void dxBarButton5Click();  // "Wydruk grup technologicznych"
    void dxBarButton6Click();  // "Parametry"
    void dxBarButton7Click();  // "O programie"

    // "Archiwum"
    void dxBarArchiwumClick();

    // Shows a kept download as after a download: the tables, the tabs, the fields, the error log,
    // and "Archiwum z <dd.mm.yyyy hh:nn>" in the title and the status bar until the next download
    // or "Czyszczenie danych". False when the user kept the data in hand or it failed.
    bool openKept(const archive::Archive& archive, archive::KeptId id);
    // The download shown is a kept one.
    bool showsKept() const { return !m_keptCaption.isEmpty(); }
    // How "Archiwum" shows its window; tests replace it.
    std::function<void(TfDizevirezMain& window)> showArchive;

    // "Dokumenty": the usage-change documents kept in the archive.
    void dxBarDokumentyClick();
    // Called with the window "Dokumenty" once it shows; tests close it from here.
    std::function<void(TfDokumenty&)>& documentsShown() { return m_documentsShown; }

    void Set_Login();
    void Set_SB_Panels(bool loading, bool withHerdPanel);
    void Set_Status_Info(QLabel* panel, const QString& text);
    void Hide_Error();

    // The raising of the cancel flag by "Przerwij".
    void requestCancel() { m_cancel = true; }

    // Today's date for the date panel; tests put a clock of their own.
    void setClock(std::function<QDate()> today);
    // A close asked for while a command ran; the window closes when the command has ended.
    bool closePending() const { return m_closePending; }
    // The tables hold downloaded data (closing then asks first).
    bool holdsData() const;

  protected:
    void FormCreate() override;
    void FormShow() override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

  private:
    // The core's view of this window.
    friend class MainWindowView;

    xls::ExportOptions exportOptions() const;
    // The herd choice of the toolbar's prints ("Zakres dat"); false when it was cancelled.
    bool askHerdChoice(std::string& choice);
    UserInterface& ui();
    void buildWindow();
    void buildStatusBar();
    // Enter in the login fields, and the keys of the main commands (shown in their tooltips).
    void buildShortcuts();
    // The page of a slot's tab; its inner tabs and grids come with buildSlotContents.
    QWidget* buildSlotPage(int slot);
    void buildSlotContents(int slot);
    // The herd tabs 1 to `count` get their inner tabs and grids; the pages of all twenty exist
    // from the start, hidden, but a herd's grids are built only when a download shows its tab.
    void ensureHerdTabs(int count);
    // Grids stop following their tables while a download writes them; grids built meanwhile
    // start stopped too.
    void setGridsSuspended(bool suspended);
    void Timer1Timer();
    // A line in the error log for the user's own "Przerwij", instead of an error report.
    void logCancel(const std::string& line);
    void mdRZ00AfterPost();
    core::PracticeSwitches switches() const;
    download::DownloadInput downloadInput() const;
    // Runs one command with every other command disabled and "Przerwij" offered; an error
    // escaping the command reaches the exception dialog after the window is restored.
    void runCommand(const std::function<void()>& command);
    // Whether a close may go on: with downloaded data in the tables the user is asked first.
    bool closeAllowed();
    void setCommandsEnabled(bool enabled);
    void showKeptRun(const archive::KeptRun& run);
    // Back to the window's own title and status bar when the kept download is given up.
    void leaveKept();

    WindowUserInterface m_boxes;
    session::HerdSession& m_session;
    MainWindowView m_view;
    download::TestAccount m_testAccount;
    download::Credentials m_login;
    int m_kntrhId = 0;
    core::KntrhMaksima m_maksima;
    BatchWindowHooks m_batchHooks;
    QAction* dxBarDokumenty = nullptr;
    std::function<void(TfDokumenty&)> m_documentsShown;
    bool m_commandRunning = false;
    bool m_closePending = false;
    // The close under way needs no question (asked already, or asked for during a command).
    bool m_closeAgreed = false;
    bool m_inCloseEvent = false;
    std::function<QDate()> m_today;
    QString m_title;
    // "Archiwum z ..." while a kept download is shown, empty otherwise.
    QString m_keptCaption;
    std::atomic<bool> m_cancel{false};

    // Components, named as the window's documents name them.
    QToolButton* cxButton6 = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QAction* edPasswordButton = nullptr;
    QLineEdit* edNumerProducenta = nullptr;
    QLineEdit* edNazwa = nullptr;
    DateField* edStanDanychNaDzien = nullptr;
    DateField* edDizevirezNaDzien = nullptr;
    QCheckBox* edDobrKrowMamek = nullptr;
    QCheckBox* edDobrOpasow = nullptr;
    QCheckBox* edDobrKrow = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;
    QPushButton* cxButton3 = nullptr;
    QPushButton* cxButton4 = nullptr;
    QPushButton* cxButton5 = nullptr;
    QPushButton* cxButton7 = nullptr;
    QGroupBox* lcErrors = nullptr;
    QPlainTextEdit* mErrors = nullptr;
    QPlainTextEdit* mLoaded = nullptr;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* totalButtonRow = nullptr;
    QGroupBox* lcLogin = nullptr;
    QGroupBox* lcDobrostan = nullptr;
    QToolBar* dxBarManager1Bar1 = nullptr;
    QToolButton* dxBarSubItem1 = nullptr;
    QAction* dxBarButton2 = nullptr;
    QAction* dxBarButton3 = nullptr;
    QAction* dxBarButton4 = nullptr;
    QAction* dxBarButton5 = nullptr;
    QAction* dxBarButton6 = nullptr;
    QAction* dxBarButton7 = nullptr;
    QAction* dxBarArchiwum = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QTimer* Timer1 = nullptr;
    // Status bar panels.
    QLabel* sbSpacer = nullptr;
    QLabel* sbHerd = nullptr;
    QLabel* sbStatus = nullptr;
    QWidget* sbOverall = nullptr;
    QWidget* sbHerdProgress = nullptr;
    QLabel* sbVersion = nullptr;
    QLabel* sbDate = nullptr;
    QToolButton* btPrzerwij = nullptr;

    QProgressBar* m_overall = nullptr;
    QProgressBar* m_herdProgress = nullptr;
    QHBoxLayout* m_sbLayout = nullptr;
    bool m_gridsSuspended = false;
    // Herd tabs 1 to this one have their contents.
    int m_herdTabsBuilt = 0;
    std::array<QWidget*, core::HerdSlotCount> m_slotPages{};
    std::array<QTabWidget*, core::HerdSlotCount> m_innerPages{};
    std::array<DataGrid*, core::HerdSlotCount> m_rzGrids{};
    std::array<DataGrid*, core::HerdSlotCount> m_gtGrids{};
};

}  // namespace kv::gui
