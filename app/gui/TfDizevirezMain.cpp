#include "app/gui/TfDizevirezMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "app/gui/ArchiveWindow.h"
#include "app/gui/DeclaredMaximaLook.h"
#include "app/gui/DocumentsWindow.h"
#include "app/runs/DocumentsRun.h"
#include "app/runs/KeptRuns.h"
#include "app/runs/ProducerRun.h"
#include "app/usage/gui/TfGET_TUKU.h"
#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "dialogs/gui/TfGET_PARAM.h"
#include "dialogs/gui/TfO_Programie.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/ProducerNumberValidator.h"
#include "framework/gui/QtText.h"
#include "framework/gui/TdmupfwStorage.h"
#include "framework/gui/WorkerCall.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/gui/TfpRapPrev_FR3.h"
#include "outputs/xls/gui/ExportCommands.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

namespace kv::gui {
namespace {

// The conversions of framework/gui/QtText.h under this file's short names.
constexpr auto& q = qs;
constexpr auto& s = us;

bool isCancel(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const registry::RegistryCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TfDizevirezMain::TfDizevirezMain(session::HerdSession& session, QWidget* parent)
    : TfbGET(parent, Qt::Window), m_boxes(this), m_session(session), m_view(*this), m_today([] {
          return QDate::currentDate();
      }) {
    setObjectName(QStringLiteral("fDizevirezMain"));
    m_title = QStringLiteral("Kolvarenta_dizevirez bydła");
    setWindowTitle(m_title);
    showArchive = [](TfDizevirezMain& w) {
        ArchiveWindowHooks hooks;
        hooks.open = [&w](const archive::Archive& archive, archive::KeptId id) { w.openKept(archive, id); };
        showArchiveWindow(&w, w.m_boxes, std::move(hooks));
    };
    buildWindow();
}

TfDizevirezMain::~TfDizevirezMain() {
    // The session and the report module outlive the window.
    registry::TdmIRZ_PLUS& registry = m_session.registry();
    registry.setCallRunner({});
    registry.setCancelFlag(nullptr);
    registry.setRetryNotice({});
    m_session.tables().mdRZ00().setAfterPost({});
    report::dmupfwDataBase_FR3().mdRaport1.setAfterPost({});
    m_session.unbind();
}

void TfDizevirezMain::FormCreate() {
    TfbGET::FormCreate();
    m_testAccount = download::readTestAccount();
    SetPanelBottom(false);
    // The shared 16-pixel pictures of the storage module.
    const std::pair<QAbstractButton*, int> pictures[] = {{cxButton1, icPobierz}, {cxButton2, icWyczysc},
                                                         {cxButton3, icZapisz},  {cxButton4, icExcel},
                                                         {cxButton5, icDrukuj},  {cxButton7, icCsv}};
    for (const auto& [button, picture] : pictures) {
        button->setIcon(TdmupfwStorage::icon(picture));
        button->setIconSize(QSize(16, 16));
    }
    cxButton6->setIcon(TdmupfwStorage::icon(icProducent));
    cxButton6->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dxBarButton3->setIcon(TdmupfwStorage::icon(icExcel));
    dxBarButton2->setIcon(TdmupfwStorage::icon(icExcel));
    dxBarButton4->setIcon(TdmupfwStorage::icon(icDrukuj));
    dxBarButton5->setIcon(TdmupfwStorage::icon(icDrukuj));
    dxBarButton6->setIcon(TdmupfwStorage::icon(icUstawienia));
    dxBarButton7->setIcon(TdmupfwStorage::icon(icInformacja));
    dxBarSubItem1->setIcon(TdmupfwStorage::icon(icUstawienia));
    dxBarSubItem1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetColorsBarMenager(dxBarManager1Bar1);
    for (QGroupBox* group : {lcLogin, lcDobrostan, lcErrors}) SetLayoutControl(group);
    registry::TdmIRZ_PLUS& registry = m_session.registry();
    registry.setCancelFlag(&m_cancel);
    registry.setCallRunner([](const std::function<void()>& work) { runOnWorker(work); });
    // The notice comes from the worker thread the call runs on; the status bar is this thread's.
    registry.setRetryNotice([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_view.status(text); }, Qt::QueuedConnection);
    });
    m_session.bind(m_view, m_testAccount);
    m_session.tables().mdRZ00().setAfterPost([this](core::MemTable&) { mdRZ00AfterPost(); });
    report::dmupfwDataBase_FR3().mdRaport1.setAfterPost([this](core::MemTable&) { mdRZ00AfterPost(); });
    buildStatusBar();
    m_session.download().ClearData(switches());
    edStanDanychNaDzien->setToday();
    edDizevirezNaDzien->setToday();
    Timer1->start();
    Timer1Timer();
    Set_SB_Panels(false, false);
    Hide_Error();
    setWindowState(windowState() | Qt::WindowMaximized);
    cxPageControl1->setCurrentWidget(cxTabSheet1);
}

void TfDizevirezMain::FormShow() {
    TfbGET::FormShow();
    totalButtonRow->setFixedHeight(cxButton3->sizeHint().height() + 2);
}

bool TfDizevirezMain::holdsData() const {
    // bound() has to be asked before download(). Rows in the table count on their own too, so data
    // left by a stopped download still brings up the question.
    return (m_session.bound() && m_session.download().dataLoaded()) ||
           m_session.tables().mdRZ00().recordCount() > 0;
}

bool TfDizevirezMain::closeAllowed() {
    // Consent is remembered, because one closing can pass through here from both closeEvent() and
    // done().
    if (m_closeAgreed || !holdsData()) return true;
    if (!m_boxes.confirm("Pytanie", "Czy zamknąć program? Pobrane dane i zaznaczenia zostaną utracone."))
        return false;
    m_closeAgreed = true;
    return true;
}

// Every way of closing (Esc, the close button, Alt+F4, a cancel) ends here or in done(). A close
// asked for during a command stops it without a question: the tables then hold only what the
// download has read so far (what they held before was given up when it started), and the window
// closes once the command has ended.
void TfDizevirezMain::closeEvent(QCloseEvent* e) {
    if (m_commandRunning) {
        // The running registry call is stopped; the window closes once the command has ended,
        // because the command still works on the tables and widgets of this window.
        m_cancel = true;
        m_closePending = true;
        m_closeAgreed = true;
        e->ignore();
        return;
    }
    if (!closeAllowed()) {
        e->ignore();
        return;
    }
    // The base class may call done() from its close event; the flag lets that call pass without a
    // second question.
    m_inCloseEvent = true;
    TfbGET::closeEvent(e);
    m_inCloseEvent = false;
    // If the close was refused after all, the consent is taken back and the next attempt asks
    // again.
    if (!e->isAccepted()) m_closeAgreed = false;
}

void TfDizevirezMain::done(int r) {
    // Nothing closes while a command runs. The request is only noted, and the end of runCommand()
    // closes the window.
    if (m_commandRunning) {
        m_cancel = true;
        m_closePending = true;
        m_closeAgreed = true;
        return;
    }
    // The close event has asked already.
    if (!m_inCloseEvent && !closeAllowed()) return;
    TfbGET::done(r);
    // A finished dialog is only hidden and may be shown again, so its next closing has to ask
    // anew.
    m_closeAgreed = false;
}

void TfDizevirezMain::setClock(std::function<QDate()> today) {
    // Nothing is refreshed here; the new clock shows from the next call of Timer1Timer().
    m_today = std::move(today);
}

bool TfDizevirezMain::slotTabShown(int slot) const {
    return cxPageControl1->isTabVisible(slot);
}

core::PracticeSwitches TfDizevirezMain::switches() const {
    core::PracticeSwitches p;
    p.dobrKrow = edDobrKrow->isChecked();
    p.dobrOpasow = edDobrOpasow->isChecked();
    p.dobrKrowMamek = edDobrKrowMamek->isChecked();
    return p;
}

download::DownloadInput TfDizevirezMain::downloadInput() const {
    download::DownloadInput in;
    in.login = s(edUser->text());
    in.password = s(edPassword->text());
    in.producer = s(edNumerProducenta->text());
    in.name = s(edNazwa->text());
    in.stateDate = edStanDanychNaDzien->value();
    in.welfareDate = edDizevirezNaDzien->value();
    in.switches = switches();
    in.today = Today();
    // These are the maxima of the producer picked in cxButton6Click(), which the download takes
    // over for its own results.
    in.maksima = m_maksima;
    return in;
}

void TfDizevirezMain::Set_Login() {
    m_login = download::Set_Login(s(edUser->text()), s(edPassword->text()), s(edNumerProducenta->text()),
                                  m_testAccount);
}

void TfDizevirezMain::setCommandsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             cxButton1, cxButton2, cxButton3, cxButton4, cxButton5, cxButton6, cxButton7, dxBarManager1Bar1,
             edUser, edPassword, edNumerProducenta, edNazwa, edStanDanychNaDzien, edDizevirezNaDzien,
             edDobrKrowMamek, edDobrOpasow, edDobrKrow})
        w->setEnabled(enabled);
    for (DataGrid* grid : m_rzGrids)
        if (grid) grid->view()->setEnabled(enabled);
}

void TfDizevirezMain::runCommand(const std::function<void()>& command) {
    // Commands let the event loop run, so a second one can be asked for before the first has
    // ended. It is dropped, not queued.
    if (m_commandRunning) return;
    // The destructor does the restoring, so it also happens when the command throws; otherwise the
    // window would stay disabled.
    struct Restore {
        TfDizevirezMain* w;
        ~Restore() {
            w->m_commandRunning = false;
            w->btPrzerwij->hide();
            w->setCommandsEnabled(true);
            if (w->m_closePending) {
                w->m_closePending = false;
                // The close is posted, so it runs after the command's frames have unwound. By then
                // m_commandRunning is false, so closeEvent() goes through, and the consent given
                // earlier spares the question.
                QTimer::singleShot(0, w, [w = w] { w->close(); });
            }
        }
    } restore{this};
    m_commandRunning = true;
    // A flag left set by the last cancel would stop the new command at its first check.
    m_cancel = false;
    m_closePending = false;
    setCommandsEnabled(false);
    btPrzerwij->setEnabled(true);
    btPrzerwij->show();
    command();
}

void TfDizevirezMain::cxButton1Click() {
    leaveKept();
    runCommand([this] {
        Set_Login();
        std::optional<download::DownloadOutcome> outcome;
        try {
            outcome = runs::download(m_session, downloadInput());
        } catch (const registry::RegistryCancelled& e) {
            // The user's own "Przerwij": no error report, a line in the error log. The tables
            // keep what was read before, as after a herd that failed.
            logCancel(e.what());
        } catch (...) {
            // What was read before the failure is kept as the command line keeps it.
            runs::keepDownload(m_session, m_view.messages(), std::nullopt, ui());
            throw;
        }
        runs::keepDownload(m_session, m_view.messages(), outcome, ui());
        showDeclared(*m_gtGrids[0], m_session.download().maksima());
    });
}

void TfDizevirezMain::cxButton2Click() {
    // The button stands beside "Pobieranie danych": a slip of the mouse must not lose a download
    // and its ticks. No is the default, as in the question before closing.
    if (holdsData() && !m_boxes.confirm("Pytanie", "Wyczyścić pobrane dane i zaznaczenia?")) return;
    runCommand([this] {
        m_session.download().ClearData(switches());
        leaveKept();
    });
}

void TfDizevirezMain::dxBarArchiwumClick() {
    if (m_commandRunning) return;
    showArchive(*this);
}

bool TfDizevirezMain::openKept(const archive::Archive& archive, archive::KeptId id) {
    if (m_commandRunning) return false;
    // What is in hand may hold ticks that no archive has: the same question as before clearing.
    if (holdsData() &&
        !m_boxes.confirm("Pytanie", "Wyczyścić pobrane dane i zaznaczenia i pokazać pobranie z archiwum?"))
        return false;
    bool opened = false;
    runCommand([&] {
        std::optional<archive::KeptRun> run;
        {
            struct Resume {
                TfDizevirezMain* w;
                ~Resume() { w->setGridsSuspended(false); }
            } resume{this};
            setGridsSuspended(true);
            try {
                run = runs::openKept(m_session, archive, id);
            } catch (const KvError& e) {
                // No half-filled tables: they are cleared as the button would.
                m_session.download().ClearData(switches());
                leaveKept();
                m_boxes.message("Archiwum",
                                std::string("Nie udało się otworzyć pobrania z archiwum: ") + e.what(),
                                MessageIcon::Error);
            }
        }
        if (!run) return;
        showKeptRun(*run);
        opened = true;
    });
    return opened;
}

void TfDizevirezMain::showKeptRun(const archive::KeptRun& run) {
    const archive::KeptSummary& kept = run.summary;
    const core::ResultTables& tables = m_session.tables();
    edNumerProducenta->setText(q(kept.producer));
    // After the number: its change clears the name.
    edNazwa->setText(q(kept.name));
    m_maksima = kept.maksima;
    edStanDanychNaDzien->setValue(kept.stateDate);
    edDizevirezNaDzien->setValue(kept.welfareDate);
    edDobrKrow->setChecked(kept.switches.dobrKrow);
    edDobrOpasow->setChecked(kept.switches.dobrOpasow);
    edDobrKrowMamek->setChecked(kept.switches.dobrKrowMamek);

    cxPageControl1->setTabVisible(0, true);
    for (int slot = 1; slot < core::HerdSlotCount; ++slot) {
        const std::string& code = tables.slot(slot).kod;
        const bool used = slot <= tables.slotsInUse() && !code.empty();
        if (used) {
            ensureHerdTabs(slot);
            cxPageControl1->setTabText(slot, q(code));
        }
        cxPageControl1->setTabVisible(slot, used);
    }

    mLoaded->clear();
    mErrors->clear();
    for (const std::string& line : run.errorLog) mErrors->appendPlainText(q(line));
    lcErrors->setVisible(!run.errorLog.empty());
    showDeclared(*m_gtGrids[0], m_session.download().maksima());
    m_view.resultReady();

    m_keptCaption = QStringLiteral("Archiwum z ") + archiveMoment(kept.downloadedAt);
    setWindowTitle(m_title + QStringLiteral(" – ") + m_keptCaption);
    sbSpacer->setText(m_keptCaption);
}

void TfDizevirezMain::leaveKept() {
    if (m_keptCaption.isEmpty()) return;
    m_keptCaption.clear();
    setWindowTitle(m_title);
    sbSpacer->clear();
}

void TfDizevirezMain::cxButton3Click() {
    // A kept download is the registry's state of that day: a change sent from it could rest on
    // directions the registry no longer has.
    if (showsKept()) {
        m_boxes.message("Informacja",
                        "Pokazane dane pochodzą z archiwum. Zmiana kierunku użytkowania wymaga aktualnych "
                        "danych: pobierz dane producenta ponownie (\"Pobieranie danych\").",
                        MessageIcon::Information);
        return;
    }
    runCommand([this] {
        usage::UsageRun run;
        run.gridRows = readOutGrid(0)->visibleRows();
        run.fields = {s(edUser->text()), s(edPassword->text()), s(edNumerProducenta->text())};
        run.testAccount = m_testAccount;
        run.chooseDirection = usage::chooseDirectionDialog(this);
        // The wait for the registry keeps the window painted; every command is disabled meanwhile
        // and "Przerwij" ends the wait too.
        run.wait = [this](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            QTimer poll;
            connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
                if (m_cancel) loop.quit();
            });
            poll.start(50);
            loop.exec();
        };
        report::PreviewWindowOutput preview(this);
        run.printConfirmation =
            report::tukuConfirmation(report::dmupfwDataBase_FR3(), m_session.tables(), ui(), preview);
        run.today = Today();
        const auto documents = runs::ArchiveDocumentLog::fromProgramSettings(ui());
        run.documentLog = documents.get();
        // However the run ends, what the registry accepted shows in the grids.
        struct ShowAccepted {
            usage::UsageChange& change;
            ~ShowAccepted() {
                try {
                    change.showAcceptedDirections();
                } catch (const std::exception&) {
                    // Only the grids' view of the direction is at stake; the run's own error matters.
                }
            }
        } showAccepted{m_session.usage()};
        try {
            m_session.usage().submit(run);
        } catch (const usage::UsageSubmissionError& e) {
            // A failed submission is an error report; the user's own cancel is not.
            if (!isCancel(e.original())) throw;
            logCancel(e.what());
        } catch (const registry::RegistryCancelled& e) {
            logCancel(e.what());
        }
    });
}
void TfDizevirezMain::dxBarDokumentyClick() {
    if (m_commandRunning) return;
    std::unique_ptr<archive::Archive> kept;
    try {
        const archive::ArchiveSettings settings = archive::ArchiveSettings::fromProgramIni();
        if (!settings.enabled) {
            ui().message("Archiwum", "Archiwum jest wyłączone w ustawieniach (\"Archiwum\", \"Wlaczone\")",
                         MessageIcon::Information);
            return;
        }
        kept = archive::Archive::open(archive::defaultArchivePath(), ui(), settings);
    } catch (const std::exception& e) {
        ui().message("Archiwum", e.what(), MessageIcon::Error);
        return;
    }
    // The producer in the fields logs in with them, as the usage change does; the others with
    // their entry of the producer list.
    const download::Credentials fields{s(edUser->text()), s(edPassword->text()),
                                       s(edNumerProducenta->text())};
    runs::LoginOf fromList;
    try {
        fromList = runs::loginFromProducerList(dialogs::KntrhList::fromSettings(), ui());
    } catch (const std::exception&) {
        // No list: only the fields' producer can be asked about.
    }
    auto login = [fields, fromList, test = m_testAccount.enabled](
                     const std::string& producer) -> std::optional<download::Credentials> {
        // Empty fields take the test account when it is on (Set_Login), else the list's entry.
        if (producer == fields.producer && (!fields.login.empty() || test)) return fields;
        return fromList ? fromList(producer) : std::nullopt;
    };
    TfDokumenty window(*kept, login, m_testAccount, registry::RegistrySettings::fromProgramIni(), this);
    if (m_documentsShown) QTimer::singleShot(0, &window, [this, &window] { m_documentsShown(window); });
    window.exec();
}

void TfDizevirezMain::cxButton5Click() {
    runCommand([this] {
        report::PreviewWindowOutput preview(this);
        report::printFiltered(report::dmupfwDataBase_FR3(), report::printTablesOf(m_session.tables()),
                              readOutGrid(0)->visibleRows(), ui(), preview);
    });
}

bool TfDizevirezMain::askHerdChoice(std::string& choice) {
    // With no animal there is nothing to choose from: the print says so (or that its template
    // is missing) at once, without the dialog first.
    if (m_session.tables().mdRZ00().recordCount() == 0) {
        choice = "ALL";
        return true;
    }
    return xls::Show_GET_CO_EXP_WYDR(this, choice) == QDialog::Accepted;
}

void TfDizevirezMain::dxBarButton4Click() {
    std::string choice;
    if (!askHerdChoice(choice)) return;
    runCommand([this, &choice] {
        report::PreviewWindowOutput preview(this);
        report::printReadOut(report::dmupfwDataBase_FR3(), report::printTablesOf(m_session.tables()), choice,
                             ui(), preview);
    });
}

void TfDizevirezMain::dxBarButton5Click() {
    std::string choice;
    if (!askHerdChoice(choice)) return;
    runCommand([this, &choice] {
        report::PreviewWindowOutput preview(this);
        report::PrintTables tables = report::printTablesOf(m_session.tables());
        tables.maksima = m_session.download().maksima();
        report::printGroups(report::dmupfwDataBase_FR3(), tables, choice, ui(), preview);
    });
}

xls::ExportOptions TfDizevirezMain::exportOptions() const {
    xls::ExportOptions o;
    o.producer = m_session.tables().downloadedProducer();
    // The welfare date of the last download; before any download, the field's.
    o.welfareDate = isNoDate(m_session.download().welfareDate()) ? edDizevirezNaDzien->value()
                                                                 : m_session.download().welfareDate();
    o.openFile = xls::openWithDesktop;
    o.maksima = m_session.download().maksima();
    return o;
}

UserInterface& TfDizevirezMain::ui() {
    // The object that serves the download also serves prints and exports, so their messages use
    // the same boxes and status bar.
    return m_view;
}

void TfDizevirezMain::cxButton4Click() {
    runCommand([this] {
        xls::SavedFileNoticeUi notice(ui(), this);
        xls::exportFilteredWorkbook(m_session.tables(), readOutGrid(0)->visibleRows(), exportOptions(),
                                    notice);
    });
}

void TfDizevirezMain::cxButton7Click() {
    runCommand([this] {
        xls::SavedFileNoticeUi notice(ui(), this);
        xls::exportFilteredCsv(m_session.tables(), readOutGrid(0)->visibleRows(), exportOptions(), notice);
    });
}

void TfDizevirezMain::dxBarButton3Click() {
    runCommand([this] { xls::runAnimalWorkbookExport(this, m_session.tables(), exportOptions(), ui()); });
}

void TfDizevirezMain::dxBarButton2Click() {
    runCommand([this] { xls::runGroupWorkbookExport(this, m_session.tables(), exportOptions(), ui()); });
}

void TfDizevirezMain::cxButton6Click() {
    dialogs::KntrhWybor chosen;
    chosen.ID = m_kntrhId;
    const auto runAll = [this](QWidget* listWindow, const dialogs::KntrhList& list) {
        BatchWindowInput in;
        in.stateDate = edStanDanychNaDzien->value();
        in.welfareDate = edDizevirezNaDzien->value();
        in.switches = switches();
        WindowUserInterface notices(listWindow);
        runBatchWindow(listWindow, list, in, notices, m_batchHooks);
    };
    if (dialogs::Show_GET_KNTRH_LIST(this, chosen, runAll) != QDialog::Accepted) return;
    m_kntrhId = chosen.ID;
    edUser->setText(chosen.LOGIN);
    edPassword->setText(chosen.HASLO);
    edNumerProducenta->setText(chosen.PRODUCENT);
    // Last: a change of the producer number clears the name.
    edNazwa->setText(chosen.NAZWA);
    m_maksima = chosen.maksima;
}

void TfDizevirezMain::dxBarButton6Click() {
    dialogs::Show_GET_PARAM(this);
}

void TfDizevirezMain::dxBarButton7Click() {
    dialogs::Show_O_Programie(this);
}

void TfDizevirezMain::logCancel(const std::string& line) {
    mErrors->appendPlainText(q(line));
    // FormCreate() hides the group, so a line alone would go unseen.
    lcErrors->show();
}

void TfDizevirezMain::Timer1Timer() {
    // The clock is read on every tick, so a window left open past midnight shows the new day.
    cxDateEdit1->setDate(m_today());
    if (sbDate) sbDate->setText(cxDateEdit1->text());
}

void TfDizevirezMain::mdRZ00AfterPost() {
    // A download posts many rows, and repainting for each of them would only slow it down.
    if (m_session.bound() && m_session.download().busy()) return;
    // The model re-reads the posted row itself (the table notifies it) and the footer follows;
    // here the grid is only repainted, so the focused row and the scroll position stay.
    m_rzGrids[0]->view()->viewport()->update();
}

void TfDizevirezMain::Set_Status_Info(QLabel* panel, const QString& text) {
    panel->setText(text);
    // Lets the text appear while a command keeps this thread busy. Clicks are delivered as well,
    // which is why runCommand() has to refuse a second command.
    QCoreApplication::processEvents();
}

void TfDizevirezMain::Set_SB_Panels(bool loading, bool withHerdPanel) {
    if (!m_sbLayout) return;
    if (loading) {
        sbSpacer->hide();
        sbStatus->show();
        sbOverall->show();
        sbHerdProgress->show();
        if (withHerdPanel) sbHerd->show();
        // The stretch moves from the spacer to the two bars, which then share the free width
        // equally; the idle branch gives it back.
        m_sbLayout->setStretchFactor(sbSpacer, 0);
        m_sbLayout->setStretchFactor(sbOverall, 1);
        m_sbLayout->setStretchFactor(sbHerdProgress, 1);
        sbHerd->clear();
        sbStatus->clear();
        m_overall->setMaximum(2);
        m_overall->setValue(0);
        m_herdProgress->setValue(0);
    } else {
        sbSpacer->show();
        sbHerd->hide();
        sbStatus->hide();
        sbOverall->hide();
        sbHerdProgress->hide();
        m_sbLayout->setStretchFactor(sbSpacer, 1);
        m_sbLayout->setStretchFactor(sbOverall, 0);
        m_sbLayout->setStretchFactor(sbHerdProgress, 0);
    }
    // The bar is drawn at once, since a command that follows may not return to the event loop for
    // a while.
    ribbonStatusBar()->repaint();
    QCoreApplication::processEvents();
}

void TfDizevirezMain::Hide_Error() {
    lcErrors->hide();
}

}  // namespace kv::gui
