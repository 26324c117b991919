/*
 * Lists the archive's documents in a filtered grid and updates their statuses from the registry.
 * reload() reads the archive into m_all and rebuilds the producer list, then fill() narrows m_all
 * to m_shown and draws one grid row per entry in the same order. refreshStatuses() runs the
 * registry check over the archive, reports through NotesView and ends in reload(), so the grid
 * shows what was written. A stop request travels through m_stop, which requestStop() sets and the
 * registry and the refresh request both look at.
 */
#include "app/gui/DocumentsWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <set>

#include "app/usage/UsageChange.h"
#include "framework/gui/QtText.h"
#include "framework/gui/WorkerCall.h"
#include "registry/RegistryError.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::gui {
namespace {

// The refresh's view: status into the window's label, messages into its notes.
class NotesView final : public download::DownloadView {
  public:
    explicit NotesView(TfDokumenty& window) : m_window(window) {}
    void message(const std::string& title, const std::string& text, MessageIcon) override {
        m_window.mKomunikaty->appendPlainText(qs(title + ": " + text));
    }
    // Answers no without asking, so no box opens in the middle of a refresh.
    bool question(const std::string&, const std::string&) override { return false; }
    void status(const std::string& text) override { m_window.lbStatus->setText(qs(text)); }

  private:
    TfDokumenty& m_window;
};

// A code "12" with the text "abc" gives "12 abc"; without a code the cell stays empty, even if
// there is a text.
QString statusOf(const archive::KeptDocument& d) {
    return d.statusCode.empty() ? QString() : qs(d.statusCode + " " + d.statusText);
}

}  // namespace

TfDokumenty::TfDokumenty(archive::Archive& archive, runs::LoginOf login, download::TestAccount testAccount,
                         registry::RegistrySettings settings, QWidget* parent)
    : QDialog(parent),
      m_archive(archive),
      m_login(std::move(login)),
      m_testAccount(std::move(testAccount)),
      m_registry(std::make_unique<registry::TdmIRZ_PLUS>(std::move(settings))) {
    setObjectName(QStringLiteral("TfDokumenty"));
    setWindowTitle(QStringLiteral("Dokumenty"));
    setModal(true);
    // The registry gets the flag's address, so a later requestStop() reaches it without a further
    // call.
    m_registry->setCancelFlag(&m_stop);
    // Registry work goes through runOnWorker while the window's own code stays on the GUI thread;
    // m_stop is atomic because both sides may touch it.
    m_registry->setCallRunner([](const std::function<void()>& work) { runOnWorker(work); });

    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    cbProducent = new QComboBox(this);
    cbProducent->setObjectName(QStringLiteral("cbProducent"));
    cbStatus = new QComboBox(this);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    // Each entry carries its StatusFilter value as item data. fill() reads that and not the index,
    // so the entries may be reordered freely.
    cbStatus->addItem(QStringLiteral("Wszystkie"), AllStatuses);
    cbStatus->addItem(QStringLiteral("Do sprawdzenia"), ToCheck);
    cbStatus->addItem(QStringLiteral("Ostateczne"), Final);
    cbStatus->addItem(QStringLiteral("Wynik nieznany"), Unknown);
    auto* producentLabel = new QLabel(QStringLiteral("Producent:"), this);
    producentLabel->setBuddy(cbProducent);
    auto* statusLabel = new QLabel(QStringLiteral("Status:"), this);
    statusLabel->setBuddy(cbStatus);
    filters->addWidget(producentLabel);
    filters->addWidget(cbProducent, 1);
    filters->addWidget(statusLabel);
    filters->addWidget(cbStatus, 1);
    layout->addLayout(filters);

    tbDokumenty = new QTableWidget(this);
    tbDokumenty->setObjectName(QStringLiteral("tbDokumenty"));
    tbDokumenty->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbDokumenty->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbDokumenty->verticalHeader()->hide();
    // The count must match the header labels below and both the cells array and the column loop in
    // fill().
    tbDokumenty->setColumnCount(9);
    tbDokumenty->setHorizontalHeaderLabels(
        {QStringLiteral("Producent"), QStringLiteral("Zwierzę"), QStringLiteral("Stado"),
         QStringLiteral("Kierunek"), QStringLiteral("Numer dokumentu"), QStringLiteral("Wysłano"),
         QStringLiteral("Wynik"), QStringLiteral("Status"), QStringLiteral("Odczytano")});
    layout->addWidget(tbDokumenty, 1);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    layout->addWidget(lbStatus);
    mKomunikaty = new QPlainTextEdit(this);
    mKomunikaty->setObjectName(QStringLiteral("mKomunikaty"));
    mKomunikaty->setReadOnly(true);
    mKomunikaty->setMaximumHeight(120);
    layout->addWidget(mKomunikaty);

    auto* buttons = new QHBoxLayout;
    btOdswiez = new QPushButton(QStringLiteral("Odśwież statusy"), this);
    btOdswiez->setObjectName(QStringLiteral("btOdswiez"));
    btPrzerwij = new QPushButton(QStringLiteral("Przerwij"), this);
    btPrzerwij->setObjectName(QStringLiteral("btPrzerwij"));
    btPrzerwij->setEnabled(false);
    btZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    btZamknij->setObjectName(QStringLiteral("btZamknij"));
    buttons->addWidget(btOdswiez);
    buttons->addWidget(btPrzerwij);
    buttons->addStretch(1);
    buttons->addWidget(btZamknij);
    layout->addLayout(buttons);
    resize(900, 520);

    // The filter signals are connected only after the widgets exist. The first addItem() on an
    // empty combo box moves its index from -1 to 0, which would call fill() while tbDokumenty is
    // still null.
    connect(btOdswiez, &QPushButton::clicked, this, &TfDokumenty::refreshStatuses);
    connect(btPrzerwij, &QPushButton::clicked, this, &TfDokumenty::requestStop);
    connect(btZamknij, &QPushButton::clicked, this, &QDialog::accept);
    connect(cbProducent, &QComboBox::currentIndexChanged, this, &TfDokumenty::fill);
    connect(cbStatus, &QComboBox::currentIndexChanged, this, &TfDokumenty::fill);
    reload();
}

// Defaulted here because the header only declares TdmIRZ_PLUS, and unique_ptr needs the complete
// type to delete it.
TfDokumenty::~TfDokumenty() = default;

void TfDokumenty::reload() {
    try {
        m_all = m_archive.documents();
    } catch (const std::exception& e) {
        // A failed read leaves an empty grid and a note, not rows from an earlier read.
        m_all.clear();
        mKomunikaty->appendPlainText(QStringLiteral("Archiwum: ") + qs(e.what()));
    }
    // The producers offered are those with documents; the choice made stays when it still can.
    const QString chosen = cbProducent->currentData().toString();
    // The set drops duplicates and sorts the names by their bytes, not by Polish collation.
    std::set<std::string> producers;
    for (const auto& d : m_all) producers.insert(d.producer);
    {
        // Without the blocker, clearing and refilling the box would run fill() on half-built
        // lists. The single fill() after this block does the work once.
        const QSignalBlocker quiet(cbProducent);
        cbProducent->clear();
        // This entry's empty data is what fill() and refreshStatuses() take as no producer chosen.
        cbProducent->addItem(QStringLiteral("Wszyscy"), QString());
        for (const auto& p : producers) cbProducent->addItem(qs(p), qs(p));
        // findData() gives -1 when the chosen producer has no documents left; the choice then
        // falls back to entry 0, "Wszyscy".
        const int again = cbProducent->findData(chosen);
        cbProducent->setCurrentIndex(again < 0 ? 0 : again);
    }
    fill();
}

// Works from m_all alone, so changing a filter does not read the archive. A document must pass
// both filters to be shown.
void TfDokumenty::fill() {
    const std::string producer = us(cbProducent->currentData().toString());
    const auto status = static_cast<StatusFilter>(cbStatus->currentData().toInt());
    m_shown.clear();
    for (const auto& d : m_all) {
        if (!producer.empty() && d.producer != producer) continue;
        const bool toCheck = runs::needsRefresh(d);
        // Each test applies to one filter value only, so AllStatuses passes all three.
        if (status == ToCheck && !toCheck) continue;
        if (status == Final && !archive::documentStatusFinal(d)) continue;
        if (status == Unknown && d.outcome != usage::wynik::Nieznany) continue;
        // A copy, so m_shown stays valid when reload() replaces m_all.
        m_shown.push_back(d);
    }
    tbDokumenty->setRowCount(static_cast<int>(m_shown.size()));
    for (int r = 0; r < static_cast<int>(m_shown.size()); ++r) {
        const auto& d = m_shown[static_cast<std::size_t>(r)];
        const QString cells[] = {
            qs(d.producer),    qs(d.animal),
            qs(d.herd),        qs(d.oldDirection + " → " + usage::kierunekCaption(d.newDirection)),
            qs(d.number),      qs(d.sentAt),
            qs(d.outcome),     statusOf(d),
            qs(d.statusReadAt)};
        // setItem() takes ownership of the new item and deletes the one it replaces, so refilling
        // the grid leaks nothing.
        for (int c = 0; c < 9; ++c) tbDokumenty->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    tbDokumenty->resizeColumnsToContents();
}

void TfDokumenty::refreshStatuses() {
    // The method is public, so disabling the button alone would not keep out a second call during
    // a refresh.
    if (m_refreshing) return;
    m_refreshing = true;
    // A stop left over from the last run would otherwise make stopRequested answer true from the
    // start.
    m_stop = false;
    btOdswiez->setEnabled(false);
    btZamknij->setEnabled(false);
    btPrzerwij->setEnabled(true);
    NotesView view(*this);
    runs::RefreshRequest request;
    // Only the producer choice limits the refresh; the "Status" filter affects the grid but is not
    // passed on.
    request.producer = us(cbProducent->currentData().toString());
    request.login = m_login;
    request.testAccount = m_testAccount;
    request.stopRequested = [this] { return m_stop.load(); };
    try {
        const runs::RefreshResult result = runs::refreshStatuses(m_archive, *m_registry, view, request);
        for (const auto& line : result.lines) mKomunikaty->appendPlainText(qs(line));
        // The summary replaces the last progress text that NotesView wrote to the same label.
        lbStatus->setText(qs(result.text()));
    } catch (const std::exception& e) {
        // The archive failed under the refresh; what was written before stays.
        mKomunikaty->appendPlainText(QStringLiteral("Archiwum: ") + qs(e.what()));
        // Removes the progress text, which would otherwise look as if the refresh were still going
        // on.
        lbStatus->clear();
    }
    // Reached after success and after a caught exception alike, so the buttons return to their
    // idle state before the grid is read again.
    m_refreshing = false;
    btOdswiez->setEnabled(true);
    btZamknij->setEnabled(true);
    btPrzerwij->setEnabled(false);
    reload();
}

// The window has to stay open after the stop request, because refreshStatuses() still uses its
// widgets. Closing takes another try once m_refreshing is false.
void TfDokumenty::reject() {
    if (m_refreshing) {
        requestStop();
        return;
    }
    QDialog::reject();
}

}  // namespace kv::gui
