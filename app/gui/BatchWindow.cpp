/*
 * Downloads the producers of a list one after another while a modal progress dialog is on screen.
 * runBatchWindow asks for a folder, fills a request, shows the dialog and calls runs::runBatch,
 * which reports back through WindowBatch; that observer writes straight into the dialog's widgets.
 * In the other direction goes a single stop flag, set by the dialog and handed to the run by
 * stopRequested(). When the run returns, showOutcome turns the same dialog into a result page, and
 * the function waits until it is closed.
 */
#include "app/gui/BatchWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/runs/BatchRun.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"
#include "framework/gui/QtText.h"
#include "framework/gui/WorkerCall.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::gui {
namespace {

// Serves the batch both as its observer and, through view(), as the download view; the private
// base keeps other callers from using it as one directly. It holds a bare reference, so the dialog
// has to outlive it, which the order of the locals in runBatchWindow provides.
class WindowBatch final : public runs::BatchObserver, private download::DownloadView {
  public:
    explicit WindowBatch(TfBatchProgress& window) : m_window(window) {}

    download::DownloadView& view() override { return *this; }
    void prepareRegistry(registry::TdmIRZ_PLUS& registry) override {
        registry.setCallRunner([](const std::function<void()>& work) { kv::runOnWorker(work); });
        // The notice may come from a worker thread, and widgets may be touched from the GUI thread
        // only. The queued call copies the text and sets the label when the dialog's thread gets
        // to it.
        registry.setRetryNotice([this](const std::string& text) {
            QMetaObject::invokeMethod(
                &m_window, [this, text] { m_window.lbStatus->setText(qs(text)); }, Qt::QueuedConnection);
        });
    }
    void producerStarted(std::size_t index, std::size_t count, const runs::BatchProducer& p) override {
        // The maximum goes first because QProgressBar ignores a value outside its range. The bar
        // counts finished producers and the label the current one: index 0 of 5 gives "0 / 5"
        // beside "Kontrahent 1 z 5".
        m_window.pbProducenci->setMaximum(static_cast<int>(count));
        m_window.pbProducenci->setValue(static_cast<int>(index));
        // Name and number go into one arg() call, so a "%4" inside a name is not taken for a
        // placeholder.
        m_window.lbProducent->setText(QStringLiteral("Kontrahent %1 z %2: %3 (%4)")
                                          .arg(index + 1)
                                          .arg(count)
                                          .arg(qs(p.nazwa), qs(p.producent)));
        // Lets the dialog repaint and delivers a waiting click on "Przerwij" before the work on
        // this producer goes on.
        QCoreApplication::processEvents();
    }
    void producerDone(std::size_t index, std::size_t, const xls::SummaryRow& row) override {
        m_window.pbProducenci->setValue(static_cast<int>(index + 1));
        m_window.mKomunikaty->appendPlainText(qs(row.nazwa + " (" + row.producent + "): " + row.outcome));
    }
    bool stopRequested() override { return m_window.stopRequested(); }

  private:
    void message(const std::string& title, const std::string& text, MessageIcon) override {
        m_window.mKomunikaty->appendPlainText(qs(title + ": " + text));
    }
    bool question(const std::string&, const std::string&) override { return false; }
    void status(const std::string& text) override { m_window.lbStatus->setText(qs(text)); }
    // The producer's herd bar; the status starts empty with each command and again at the login.
    void commandStarted(Command) override { restart(); }
    void loggedIn() override { restart(); }
    void herdListed(int, const std::string&, int animals) override {
        // Zero comes before the new maximum, since Qt resets a bar whose value lies above a
        // lowered maximum. A herd of 0 animals gives the range 0 to 0, which Qt draws as a busy
        // bar.
        m_window.pbZwierzeta->setValue(0);
        m_window.pbZwierzeta->setMaximum(animals);
    }
    void herdStepsPlanned(int steps) override { m_window.pbZwierzeta->setMaximum(steps); }
    void herdStepDone() override {
        QProgressBar* p = m_window.pbZwierzeta;
        // A bar that was reset holds -1, so max() makes the first step show 1 rather than 0. Steps
        // beyond the maximum change nothing.
        if (p->value() < p->maximum()) p->setValue(std::max(p->value(), 0) + 1);
    }
    void herdRead() override { m_window.pbZwierzeta->setValue(0); }
    void stageStarted() override { m_window.pbZwierzeta->setValue(0); }

    void restart() {
        m_window.lbStatus->clear();
        m_window.pbZwierzeta->setValue(0);
    }

    TfBatchProgress& m_window;
};

}  // namespace

TfBatchProgress::TfBatchProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfBatchProgress"));
    setWindowTitle(QStringLiteral("Pobierz wszystkich"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lbProducent = new QLabel(this);
    lbProducent->setObjectName(QStringLiteral("lbProducent"));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    pbProducenci = new QProgressBar(this);
    pbProducenci->setObjectName(QStringLiteral("pbProducenci"));
    pbProducenci->setFormat(QStringLiteral("%v / %m"));
    pbZwierzeta = new QProgressBar(this);
    pbZwierzeta->setObjectName(QStringLiteral("pbZwierzeta"));
    mKomunikaty = new QPlainTextEdit(this);
    mKomunikaty->setObjectName(QStringLiteral("mKomunikaty"));
    mKomunikaty->setReadOnly(true);
    tbWyniki = new QTableWidget(this);
    tbWyniki->setObjectName(QStringLiteral("tbWyniki"));
    tbWyniki->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbWyniki->verticalHeader()->hide();
    tbWyniki->hide();
    btPrzerwij = new QPushButton(QStringLiteral("Przerwij"), this);
    btPrzerwij->setObjectName(QStringLiteral("btPrzerwij"));
    btOtworzFolder = new QPushButton(QStringLiteral("Otwórz folder"), this);
    btOtworzFolder->setObjectName(QStringLiteral("btOtworzFolder"));
    btOtworzFolder->hide();
    btZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    btZamknij->setObjectName(QStringLiteral("btZamknij"));
    btZamknij->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{lbProducent, pbProducenci, lbStatus, pbZwierzeta,
                                                      tbWyniki, mKomunikaty})
        layout->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btPrzerwij);
    buttons->addWidget(btOtworzFolder);
    buttons->addWidget(btZamknij);
    layout->addLayout(buttons);
    resize(640, 420);
    connect(btPrzerwij, &QPushButton::clicked, this, &TfBatchProgress::requestStop);
    connect(btZamknij, &QPushButton::clicked, this, &QDialog::accept);
}

void TfBatchProgress::showOutcome(const std::vector<std::vector<std::string>>& table,
                                  const QString& summary) {
    // Set first, as reject() closes the dialog only once this is true.
    m_finished = true;
    btPrzerwij->hide();
    pbZwierzeta->hide();
    lbStatus->setText(summary);
    // The first row of `table` is the header: 4 rows give 3 result rows. The empty case is tested
    // apart because size() - 1 on an unsigned 0 would wrap around.
    tbWyniki->setRowCount(table.empty() ? 0 : static_cast<int>(table.size() - 1));
    tbWyniki->setColumnCount(table.empty() ? 0 : static_cast<int>(table[0].size()));
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            if (r == 0)
                tbWyniki->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(qs(table[r][c])));
            else
                tbWyniki->setItem(static_cast<int>(r - 1), static_cast<int>(c),
                                  new QTableWidgetItem(qs(table[r][c])));
        }
    tbWyniki->resizeColumnsToContents();
    tbWyniki->horizontalHeader()->setStretchLastSection(true);
    tbWyniki->show();
    btOtworzFolder->show();
    btZamknij->show();
    btZamknij->setDefault(true);
    btZamknij->setFocus();
}

// Just raises the flag and updates the button; the run itself ends where it next asks
// stopRequested(). A second call changes nothing.
void TfBatchProgress::requestStop() {
    m_stop = true;
    btPrzerwij->setEnabled(false);
    btPrzerwij->setText(QStringLiteral("Przerywanie po bieżącym kontrahencie..."));
}

// Qt sends Esc and the close button here. Leaving out the base call keeps the dialog open, which
// the run needs because its observer still writes to these widgets.
void TfBatchProgress::reject() {
    if (m_finished)
        QDialog::reject();
    else
        requestStop();
}

std::string runBatchWindow(QWidget* parent, const dialogs::KntrhList& list, const BatchWindowInput& in,
                           UserInterface& notices, const BatchWindowHooks& hooks) {
    const QString folder = hooks.chooseFolder
                               ? hooks.chooseFolder(parent)
                               : QFileDialog::getExistingDirectory(
                                     parent, QStringLiteral("Folder na wyniki pobierania"), qs(Path_EXPORT));
    if (folder.isEmpty()) return {};

    runs::BatchRequest input;
    input.stateDate = in.stateDate;
    input.welfareDate = in.welfareDate;
    input.today = Today();
    input.switches = in.switches;
    input.folder = pathFromUtf8(us(folder));
    // Each producer's result and group workbook beside the summary.
    input.outputs.exportGroups = true;
    input.producers = runs::batchProducers(list, {}, notices);

    TfBatchProgress window(parent);
    // show() rather than exec(), which would not return until the dialog closed and so would hold
    // back the run below.
    window.show();
    if (hooks.shown) hooks.shown(window);
    WindowBatch observer(window);
    const runs::BatchResult result = runs::runBatch(input, observer);
    // The window stays with every producer's outcome until the user has read it.
    const QString where = result.summary.empty()
                              ? qs("Nie zapisano zestawienia w folderze: " + utf8FromPath(input.folder))
                              : qs("Zapisano do: " + utf8FromPath(result.summary));
    window.showOutcome(runs::outcomeTable(result), where);
    QObject::connect(window.btOtworzFolder, &QPushButton::clicked, &window, [&hooks, folder] {
        if (hooks.openFolder)
            hooks.openFolder(folder);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    if (hooks.finished) hooks.finished(window);
    // The `finished` hook may have closed the dialog already, and exec() would show it again.
    if (window.isVisible()) window.exec();
    return result.summary.empty() ? std::string() : utf8FromPath(result.summary);
}

}  // namespace kv::gui
