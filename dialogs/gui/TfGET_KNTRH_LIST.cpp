/*
 * Shows the producer list as a table, lets the user add, edit and delete entries, and returns the
 * chosen one. The commands work on m_list, the list on disk, and a completed change is followed by
 * ReadData, which reads the file again into KntrhListModel, selects a row and updates the enabled
 * commands. Row numbers in the grid are indexes into the model's records, which current() relies
 * on. Show_GET_KNTRH_LIST runs the window modally and copies the selection into the caller's
 * KntrhWybor on acceptance.
 */
#include "dialogs/gui/TfGET_KNTRH_LIST.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/gui/TfGET_KNTRH_DET.h"
#include "framework/gui/FwLook.h"

namespace kv::dialogs {

void KntrhListModel::setRecords(std::vector<KntrhRecord> records) {
    // The reset makes the view drop its current index, and the assignment replaces the vector, so
    // pointers from current() are dead afterwards.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

// A linear search in display order; with a repeated ID the first row is returned.
int KntrhListModel::rowOfId(std::int32_t id) const {
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].ID == id) return static_cast<int>(i);
    return -1;
}

int KntrhListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int KntrhListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KntrhListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const KntrhRecord& r = m_records[static_cast<std::size_t>(index.row())];
    const core::KntrhMaksima& m = r.maksima;
    // Aligning by comparison needs the text columns to come before KrwMlcznch in the column order
    // and the counts from there on.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= KrwMlcznch ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // An entry stored before the detail dialog checked the number: the batch skips it.
    if (index.column() == Producent && !kntrh::isProducerNumber(r.PRODUCENT)) {
        // An empty number is marked as well, since one to nine digits are needed: "PL 012345678"
        // gets the icon, "012345678" does not. Other roles go on to the normal handling below.
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (role == Qt::ToolTipRole)
            return QString::fromUtf8(kntrh::ProducentNotDigits) + QStringLiteral(": popraw wpis");
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
        case Nazwa:
            return qs(r.NAZWA);
        case Login:
            return qs(r.LOGIN);
        case Producent:
            return qs(r.PRODUCENT);
        case KrwMlcznch:
            return m.DBRST_KRW_MLCZNCH;
        case PswDo150:
            return m.DBRST_PSW_DO_150;
        case Psw150_220:
            return m.DBRST_PSW_OD_150_DO_220;
        case Psw220_300:
            return m.DBRST_PSW_OD_220_DO_300;
        case Psw300_450:
            return m.DBRST_PSW_OD_300_DO_450;
        case Psw450:
            return m.DBRST_PSW_PONAD_450;
        case KrwMmk:
            return m.DBRST_KRW_MMK;
        default:
            return {};
    }
}

QVariant KntrhListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // This range check guards both arrays below. They are indexed by column, so a column added or
    // moved needs the same change in each; a forgotten last entry compiles and gives an empty
    // text.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::ToolTipRole) {
        // The headings are terse field names and weight ranges: the tooltip says what each is.
        static const char* const tips[ColumnCount] = {
            "Nazwa producenta",
            "Login do rejestru IRZplus",
            "Numer producenta (bez PL)",
            "Maksymalna liczba zwierząt – dobrostan krów mlecznych",
            "Maksymalna liczba zwierząt – dobrostan opasów, waga do 150 kg",
            "Maksymalna liczba zwierząt – dobrostan opasów, waga od 150 kg do 220 kg",
            "Maksymalna liczba zwierząt – dobrostan opasów, waga od 220 kg do 300 kg",
            "Maksymalna liczba zwierząt – dobrostan opasów, waga od 300 kg do 450 kg",
            "Maksymalna liczba zwierząt – dobrostan opasów, waga powyżej 450 kg",
            "Maksymalna liczba zwierząt – dobrostan krów mamek"};
        return QString::fromUtf8(tips[section]);
    }
    if (role != Qt::DisplayRole) return {};
    // Columns without a caption of their own are headed with their field name.
    static const char* const captions[ColumnCount] = {
        "Nazwa",        "Login",        "PRODUCENT", "DBRST_KRW_MLCZNCH", "<= 150", "> 150 <= 220",
        "> 220 <= 300", "> 300 <= 450", "> 450",     "DBRST_KRW_MMK"};
    return QString::fromUtf8(captions[section]);
}

TfGET_KNTRH_LIST::TfGET_KNTRH_LIST(KntrhList list, std::int32_t rememberedId, QWidget* parent)
    : TfbGET(parent), m_list(std::move(list)), m_rememberedId(rememberedId), m_ui(this) {
    setObjectName(QStringLiteral("fGET_KNTRH_LIST"));
    setWindowTitle(QStringLiteral("Lista kontrahentów"));
    // Both the new and the edit command open the dialog through this member, so another function
    // can stand in for it.
    showDetail = [](QWidget* p, KntrhDane& d) { return Show_GET_KNTRH_DET(p, d); };

    auto* layout = new QVBoxLayout(contentArea());
    barTabela = new QToolBar(contentArea());
    barTabela->setObjectName(QStringLiteral("barTabela"));
    barTabela->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto makeAction = [this](const char* name, const char* caption, const char* hint, QKeySequence key) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setStatusTip(QString::fromUtf8(hint));
        a->setProperty("category", QStringLiteral("Tabela"));
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        barTabela->addAction(a);
        return a;
    };
    acdbNowy = makeAction("acdbNowy", "Nowy", "Dodaj nowy rekord", QKeySequence(Qt::Key_Insert));
    acdbEdycja_Edycja = makeAction("acdbEdycja_Edycja", "Edycja", "Edycja danych", QKeySequence());
    acdbUsun = makeAction("acdbUsun", "Usuń", "Usuń bieżący rekord", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acPobierzWszystkich = new QAction(QStringLiteral("Pobierz wszystkich"), this);
    acPobierzWszystkich->setObjectName(QStringLiteral("acPobierzWszystkich"));
    acPobierzWszystkich->setToolTip(
        QStringLiteral("Pobiera dane wszystkich kontrahentów z listy i zapisuje zestawienie"));
    acPobierzWszystkich->setVisible(false);
    barTabela->addSeparator();
    barTabela->addAction(acPobierzWszystkich);
    connect(acPobierzWszystkich, &QAction::triggered, this, [this] {
        if (m_runAll) m_runAll(this, m_list);
    });
    layout->addWidget(barTabela);

    mdList = new KntrhListModel(this);
    cxGrid1 = new QTableView(contentArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(mdList);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows must stay in the model's order, because current() takes the view's row as an index into
    // the records.
    cxGrid1->setSortingEnabled(false);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Comes after the call for all sections, which would otherwise overwrite this mode.
    cxGrid1->horizontalHeader()->setSectionResizeMode(KntrhListModel::Nazwa, QHeaderView::Stretch);
    layout->addWidget(cxGrid1);

    connect(acdbNowy, &QAction::triggered, this, &TfGET_KNTRH_LIST::acdbNowyExecute);
    connect(acdbEdycja_Edycja, &QAction::triggered, this, &TfGET_KNTRH_LIST::acdbEdycja_EdycjaExecute);
    connect(acdbUsun, &QAction::triggered, this, &TfGET_KNTRH_LIST::acdbUsunExecute);
    connect(cxGrid1, &QTableView::doubleClicked, this, [this] {
        if (current()) acdbZapiszIZamknij->trigger();
    });
}

void TfGET_KNTRH_LIST::FormCreate() {
    TfbGET::FormCreate();
    ReadData(m_rememberedId);
}

void TfGET_KNTRH_LIST::FormShow() {
    // Wide enough for every column at its contents and "Nazwa" with room to spare, as far as
    // the screen allows; a size the user chose before is restored over it.
    constexpr int NazwaRoom = 260;
    // With a frame of 1 pixel this starts at 260 + 2 + 40 = 302; the loop then adds the other
    // columns, each at the wider of heading and contents.
    int needed = NazwaRoom + 2 * cxGrid1->frameWidth() + 40;
    const QAbstractItemView* view = cxGrid1;  // the table view keeps the column size hint protected
    for (int c = 0; c < KntrhListModel::ColumnCount; ++c)
        if (c != KntrhListModel::Nazwa)
            needed += std::max(cxGrid1->horizontalHeader()->sectionSizeHint(c), view->sizeHintForColumn(c));
    if (const QScreen* screen = this->screen())
        needed = std::min(needed, screen->availableGeometry().width());
    // Widens, never narrows, and precedes the base call so that a restored size has the last word.
    if (width() < needed) resize(needed, height());
    TfbGET::FormShow();
    cxGrid1->setFocus();
}

void TfGET_KNTRH_LIST::ReadData(std::int32_t id) {
    mdList->setRecords(m_list.ReadData(m_ui));
    // 0 stands for no entry, as nextId() starts at 1. An ID that is gone, such as one just
    // deleted, falls back to the first row; an empty list leaves no current row.
    int row = id != 0 ? mdList->rowOfId(id) : -1;
    if (row < 0 && mdList->rowCount() > 0) row = 0;
    if (row >= 0) cxGrid1->setCurrentIndex(mdList->index(row, KntrhListModel::Nazwa));
    updateCommands();
}

// The result points into the model's records and is valid until the next ReadData; copy what is
// needed beyond that.
const KntrhRecord* TfGET_KNTRH_LIST::current() const {
    const QModelIndex index = cxGrid1->currentIndex();
    if (!index.isValid() || index.row() >= mdList->rowCount()) return nullptr;
    return &mdList->records()[static_cast<std::size_t>(index.row())];
}

// Without a current row the defaults are returned; otherwise KntrhList::dane unscrambles the
// password, so the result carries it in plain text.
KntrhWybor TfGET_KNTRH_LIST::wybor() const {
    KntrhWybor w;
    if (const KntrhRecord* r = current()) {
        const KntrhDane d = m_list.dane(*r);
        w.ID = r->ID;
        w.NAZWA = qs(d.NAZWA);
        w.LOGIN = qs(d.LOGIN);
        w.HASLO = qs(d.HASLO);
        w.PRODUCENT = qs(d.PRODUCENT);
        w.maksima = d.maksima;
    }
    return w;
}

void TfGET_KNTRH_LIST::updateCommands() {
    const bool any = mdList->rowCount() > 0;
    acdbEdycja_Edycja->setEnabled(any);
    acdbUsun->setEnabled(any);
    acPobierzWszystkich->setEnabled(any);
    SetCanSaveClose(any);
}

void TfGET_KNTRH_LIST::setRunAll(KntrhRunAll runAll) {
    m_runAll = std::move(runAll);
    // An empty function hides the command again.
    acPobierzWszystkich->setVisible(static_cast<bool>(m_runAll));
}

void TfGET_KNTRH_LIST::acdbNowyExecute() {
    KntrhDane d;
    if (showDetail(this, d) != QDialog::Accepted) return;
    const std::int32_t id = m_list.add(d, m_ui);
    // add returns 0 when the user declined to rewrite a damaged file; the entry current until then
    // stays selected. Its ID is taken before ReadData replaces the records.
    ReadData(id != 0 ? id : (current() ? current()->ID : 0));
}

void TfGET_KNTRH_LIST::acdbEdycja_EdycjaExecute() {
    const KntrhRecord* r = current();
    if (!r) return;
    const std::int32_t id = r->ID;
    KntrhDane d = m_list.dane(*r);
    if (showDetail(this, d) != QDialog::Accepted) return;
    // The result is not needed: the list is read again either way, so an entry that another
    // process removed meanwhile disappears from the view.
    m_list.edit(id, d, m_ui);
    ReadData(id);
}

void TfGET_KNTRH_LIST::acdbUsunExecute() {
    const KntrhRecord* r = current();
    if (!r) return;
    // A copy keeps the entry independent of the model while remove shows its questions and works.
    const KntrhRecord entry = *r;
    if (m_list.remove(entry, m_ui)) ReadData(entry.ID);
}

void TfGET_KNTRH_LIST::Do_ZapiszIZamknij() {
    // Closing with OK promises a chosen entry, so without a current row nothing happens.
    if (!current()) return;
    TfbGET::Do_ZapiszIZamknij();
}

int Show_GET_KNTRH_LIST(QWidget* parent, KntrhWybor& wybor, KntrhRunAll runAll) {
    return Show_GET_KNTRH_LIST(parent, wybor, KntrhList::fromSettings(), std::move(runAll));
}

// The incoming wybor.ID selects the row at the start, and wybor is overwritten on acceptance
// alone; a cancelled window leaves the earlier choice in place.
int Show_GET_KNTRH_LIST(QWidget* parent, KntrhWybor& wybor, const KntrhList& list, KntrhRunAll runAll) {
    TfGET_KNTRH_LIST window(list, wybor.ID, parent);
    window.setRunAll(std::move(runAll));
    const int result = window.exec();
    if (result == QDialog::Accepted) wybor = window.wybor();
    return result;
}

}  // namespace kv::dialogs
