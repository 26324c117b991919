#include "app/gui/BatchWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>

#include "app/batch/BatchDownload.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/WorkerCall.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::gui {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

class WindowBatch final : public batch::BatchObserver, private download::DownloadView {
  public:
    explicit WindowBatch(TfBatchProgress& window) : m_window(window) {}

    download::DownloadView& view() override { return *this; }
    void prepareRegistry(TdmIRZ_PLUS& registry) override {
        registry.setCallRunner([](const std::function<void()>& work) { kv::runOnWorker(work); });
        registry.setRetryNotice([this](const std::string& text) {
            QMetaObject::invokeMethod(
                &m_window, [this, text] { m_window.lbStatus->setText(q(text)); }, Qt::QueuedConnection);
        });
    }
    void producerStarted(std::size_t index, std::size_t count, const batch::BatchProducer& p) override {
        m_window.pbProducenci->setMaximum(static_cast<int>(count));
        m_window.pbProducenci->setValue(static_cast<int>(index));
        m_window.lbProducent->setText(QStringLiteral("Kontrahent %1 z %2: %3 (%4)")
                                          .arg(index + 1)
                                          .arg(count)
                                          .arg(q(p.nazwa), q(p.producent)));
        QCoreApplication::processEvents();
    }
    void producerDone(std::size_t index, std::size_t, const SummaryRow& row) override {
        m_window.pbProducenci->setValue(static_cast<int>(index + 1));
        m_window.mKomunikaty->appendPlainText(q(row.nazwa + " (" + row.producent + "): " + row.outcome));
    }
    bool stopRequested() override { return m_window.stopRequested(); }

  private:
    void message(const std::string& title, const std::string& text, MessageIcon) override {
        m_window.mKomunikaty->appendPlainText(q(title + ": " + text));
    }
    bool question(const std::string&, const std::string&) override { return false; }
    void status(const std::string& text) override { m_window.lbStatus->setText(q(text)); }
    // The producer's herd bar; the status starts empty with each command and again at the login.
    void commandStarted(Command) override { restart(); }
    void loggedIn() override { restart(); }
    void herdListed(int, const std::string&, int animals) override {
        m_window.pbZwierzeta->setValue(0);
        m_window.pbZwierzeta->setMaximum(animals);
    }
    void herdStepsPlanned(int steps) override { m_window.pbZwierzeta->setMaximum(steps); }
    void herdStepDone() override {
        QProgressBar* p = m_window.pbZwierzeta;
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
    btPrzerwij = new QPushButton(QStringLiteral("Przerwij"), this);
    btPrzerwij->setObjectName(QStringLiteral("btPrzerwij"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbProducent, pbProducenci, lbStatus, pbZwierzeta, mKomunikaty})
        layout->addWidget(w);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btPrzerwij);
    layout->addLayout(buttons);
    resize(560, 320);
    connect(btPrzerwij, &QPushButton::clicked, this, &TfBatchProgress::requestStop);
}

void TfBatchProgress::requestStop() {
    m_stop = true;
    btPrzerwij->setEnabled(false);
    btPrzerwij->setText(QStringLiteral("Przerywanie po bieżącym kontrahencie..."));
}

void TfBatchProgress::reject() {
    requestStop();
}

std::string runBatchWindow(QWidget* parent, const KntrhList& list, const BatchWindowInput& in,
                           UserInterface& notices, const BatchWindowHooks& hooks) {
    const QString folder = hooks.chooseFolder
                               ? hooks.chooseFolder(parent)
                               : QFileDialog::getExistingDirectory(
                                     parent, QStringLiteral("Folder na wyniki pobierania"), q(Path_EXPORT));
    if (folder.isEmpty()) return {};

    batch::BatchInput input;
    input.stateDate = in.stateDate;
    input.welfareDate = in.welfareDate;
    input.today = Today();
    input.switches = in.switches;
    input.folder = folder.toStdString();
    // Each producer's result and group workbook beside the summary.
    input.outputs.exportGroups = true;
    input.producers = batch::batchProducers(list, {}, notices);

    TfBatchProgress window(parent);
    window.show();
    if (hooks.shown) hooks.shown(window);
    WindowBatch observer(window);
    const batch::BatchResult result = batch::runBatch(input, observer);
    window.hide();
    if (result.summary.empty()) {
        notices.message("Błąd...", "Nie zapisano zestawienia w folderze: " + input.folder.string(),
                        MessageIcon::Error);
        return {};
    }
    notices.message("Informacja", "Zapisano do: " + result.summary.string(), MessageIcon::Information);
    return result.summary.string();
}

}  // namespace kv::gui
