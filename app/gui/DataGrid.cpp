/*
 * Shows a MemTable as a grid with totals below it and navigation buttons. Data runs from the table
 * through MemTableModel and ColumnFilterProxy to the view, so a row number in the view is a proxy
 * row and must be mapped to the source before it serves as a record number. Changes reported by
 * the proxy start a zero-length timer, which recomputes totals and row heights once per burst.
 * FilterHeader draws the filter buttons and reports clicks; DataGrid opens the popup and hands the
 * choice to the proxy. Bulk changes of the table belong between beginUpdate and endUpdate.
 */
#include "app/gui/DataGrid.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::gui {

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // A header made by hand is not clickable by default, unlike the one QTableView makes for
    // itself; without this a click would not sort.
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
}

void FilterHeader::setFilteredColumns(std::vector<int> columns) {
    m_filtered = std::move(columns);
    viewport()->update();
}

namespace {
constexpr int kButtonSize = 12;
constexpr int kButtonRoom = kButtonSize + 6;  // the button and its gaps, kept free of the caption

// The navigator's pictures are the same in every grid: each is made and read from its file once
// per style, not once per grid.
QIcon navigatorIcon(const QStyle& style, QStyle::StandardPixmap which) {
    // Keyed by style name as well as picture, so a change of style does not bring back the old
    // style's icons. The hash has no lock and belongs to the GUI thread.
    static QHash<QPair<QString, int>, QIcon> made;
    const QPair<QString, int> key(style.name(), static_cast<int>(which));
    auto it = made.constFind(key);
    if (it == made.constEnd()) it = made.insert(key, style.standardIcon(which));
    return *it;
}
}  // namespace

bool FilterHeader::isFiltered(int section) const {
    return std::find(m_filtered.begin(), m_filtered.end(), section) != m_filtered.end();
}

// Painting and mouse handling both use this, so the click area follows the picture. A section from
// x 0, 100 wide and 24 high, has right() 99 and center().y() 11, which puts the button at x 85 to
// 96 and y 5 to 16.
QRect FilterHeader::buttonRect(const QRect& section) const {
    return QRect(section.right() - kButtonSize - 2, section.center().y() - kButtonSize / 2, kButtonSize,
                 kButtonSize);
}

QSize FilterHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (m_filterable) size.rwidth() += kButtonRoom;
    return size;
}

void FilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The button and its gaps take 18 pixels, so a section under 30 would leave fewer than 12 for
    // the caption; it is drawn the plain way.
    if (!m_filterable || rect.width() < 30) {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    const bool active = isFiltered(logicalIndex);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    // Comes after the init calls, because they put the whole header's rectangle into the option.
    opt.rect = rect;
    if (active) {
        // A filtered column is told by its header: a tinted section and a bold caption.
        opt.palette.setColor(QPalette::Button, QColor(255, 222, 120));
        opt.palette.setColor(QPalette::Window, QColor(255, 222, 120));
    }
    painter->save();
    if (active) {
        QFont f = painter->font();
        f.setBold(true);
        painter->setFont(f);
        // The option carries its own metrics; with the regular ones the bold caption would be
        // measured too short below.
        opt.fontMetrics = QFontMetrics(f);
    }
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // The caption and the sort arrow keep to the left of the filter button.
    QStyleOptionHeader label = opt;
    label.rect = rect.adjusted(0, 0, -kButtonRoom, 0);
    QStyleOptionHeader sub = label;
    sub.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &label, this);
    // A caption that does not fit ends in an ellipsis rather than losing both ends.
    sub.text = opt.fontMetrics.elidedText(sub.text, Qt::ElideRight, sub.rect.width() - 4);
    if (sub.rect.isValid()) style()->drawControl(QStyle::CE_HeaderLabel, &sub, painter, this);
    if (label.sortIndicator != QStyleOptionHeader::None) {
        sub.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &label, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &sub, painter, this);
    }
    painter->restore();

    const QRect b = buttonRect(rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? QColor(0, 90, 200) : QColor(110, 110, 110));
    // A funnel, which the sort arrow beside it is not mistaken for.
    const qreal mid = b.center().x() + 0.5;
    // The mouth spans nearly the button's width and the stem is 2.4 pixels wide, its left edge
    // ending 1.5 pixels higher than the right for a slanted tip. The half pixel in `mid` is the
    // fraction that center() drops for an even width.
    const QPointF funnel[6] = {QPointF(b.left() + 1, b.top() + 2),   QPointF(b.right(), b.top() + 2),
                               QPointF(mid + 1.2, b.top() + 6.5),    QPointF(mid + 1.2, b.bottom() - 1),
                               QPointF(mid - 1.2, b.bottom() - 2.5), QPointF(mid - 1.2, b.top() + 6.5)};
    painter->drawPolygon(funnel, 6);
    painter->restore();
}

void FilterHeader::mousePressEvent(QMouseEvent* event) {
    if (m_filterable && event->button() == Qt::LeftButton) {
        const int section = logicalIndexAt(event->position().toPoint());
        if (section >= 0) {
            const QRect rect(sectionViewportPosition(section), 0, sectionSize(section), height());
            // The target is larger than the picture: 16 by 20 pixels around a button of 12 by 12.
            if (buttonRect(rect).adjusted(-2, -4, 2, 4).contains(event->position().toPoint())) {
                Q_EMIT filterButtonClicked(section, mapToGlobal(rect.bottomLeft()));
                // The base class must not see this press, or the click would also sort the column.
                return;
            }
        }
    }
    QHeaderView::mousePressEvent(event);
}

// `table` is kept by reference and must outlive the grid. `filterAndSort` switches the filter
// buttons and sorting together.
DataGrid::DataGrid(core::MemTable& table, std::vector<GridColumn> columns, std::vector<GridSummary> summaries,
                   bool filterAndSort, QWidget* parent)
    : QWidget(parent), m_table(table), m_summaries(std::move(summaries)) {
    m_model = new MemTableModel(table, std::move(columns), this);
    m_proxy = new ColumnFilterProxy(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(filterAndSort);

    m_view = new QTableView(this);
    m_header = new FilterHeader(m_view);
    m_header->setFilterable(filterAndSort);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_proxy);
    m_view->setSortingEnabled(filterAndSort);
    // Enabling sorting sorts at once by the header's current column; column -1 puts the rows back
    // into the table's own order.
    if (filterAndSort) m_view->sortByColumn(-1, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->installEventFilter(this);
    m_view->verticalHeader()->setVisible(false);
    // One line per row unless a cell wraps (fitRows); the heights are set, not measured by the
    // view, which keeps grids of thousands of rows fast.
    const int line = m_view->fontMetrics().lineSpacing();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setDefaultSectionSize(line + 6);
    // The widest text column takes the free width, so that short numbers stay by their labels.
    // No column is narrower than its caption with the filter button and the sort arrow: the
    // caption would be cut at both ends.
    const int arrowRoom = filterAndSort
                              ? m_header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, m_header) +
                                    m_header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header)
                              : 0;
    // Finds the widest column without a check box. Just a strictly wider one replaces the choice,
    // so widths 60, 200, 200 pick the second; with nothing but check boxes it stays -1 and no
    // column stretches.
    int stretch = -1;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn& col = m_model->columns()[static_cast<size_t>(c)];
        if (col.width > 0)
            m_header->resizeSection(c, std::max(col.width, m_header->sectionSizeHint(c) + arrowRoom));
        if (!col.checkBox &&
            (stretch < 0 || col.width > m_model->columns()[static_cast<size_t>(stretch)].width))
            stretch = c;
    }
    m_header->setStretchLastSection(false);
    if (stretch >= 0) m_header->setSectionResizeMode(stretch, QHeaderView::Stretch);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);

    // Hiding columns through the header's context menu.
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            QAction* a = menu.addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            a->setCheckable(true);
            a->setChecked(!m_view->isColumnHidden(c));
            // Connected after setChecked, so filling the menu does not itself hide or show
            // columns.
            connect(a, &QAction::toggled, this, [this, c](bool on) {
                m_view->setColumnHidden(c, !on);
                layoutFooter();
            });
        }
        menu.exec(m_header->mapToGlobal(pos));
    });
    connect(m_header, &FilterHeader::filterButtonClicked, this, &DataGrid::showFilterPopup);

    m_footer = new QWidget(this);
    m_footer->setFixedHeight(line + 8);
    // There is a label for each column, hidden ones too, so the column number is the index. No
    // layout manages them; layoutFooter places them by hand.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        auto* label = new QLabel(m_footer);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFrameShape(QFrame::StyledPanel);
        m_footerLabels.push_back(label);
    }

    auto* nav = new QWidget(this);
    auto* navLayout = new QHBoxLayout(nav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(1);
    // `step` is the code navigate() switches on: -2 a page back, -1 and 1 one row, 3 the last row.
    // 0 stands for refresh and is handled in the click handler below.
    struct NavButton {
        const char* name;
        QStyle::StandardPixmap icon;
        const char* hint;
        int step;
    };
    const NavButton buttons[] = {
        {"btPriorPage", QStyle::SP_MediaSeekBackward, "Poprzednia strona", -2},
        {"btPrior", QStyle::SP_ArrowLeft, "Poprzedni", -1},
        {"btNext", QStyle::SP_ArrowRight, "Następny", 1},
        {"btLast", QStyle::SP_MediaSkipForward, "Ostatni", 3},
        {"btRefresh", QStyle::SP_BrowserReload, "Odśwież", 0},
    };
    for (const auto& b : buttons) {
        auto* tb = new QToolButton(nav);
        tb->setObjectName(QString::fromLatin1(b.name));
        m_pendingPictures.emplace_back(tb, b.icon);
        tb->setToolTip(QString::fromUtf8(b.hint));
        tb->setAutoRaise(true);
        const int step = b.step;
        connect(tb, &QToolButton::clicked, this, [this, step] { step == 0 ? refresh() : navigate(step); });
        navLayout->addWidget(tb);
    }
    navLayout->addStretch(1);
    m_filterLabel = new QLabel(nav);
    m_filterLabel->setObjectName(QStringLiteral("lbFiltr"));
    {
        QFont f = m_filterLabel->font();
        f.setBold(true);
        m_filterLabel->setFont(f);
    }
    m_filterLabel->hide();
    navLayout->addWidget(m_filterLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(nav);

    // Fires once when control returns to the event loop, so a load that raises many signals costs
    // one pass over the rows.
    m_footerTimer.setSingleShot(true);
    m_footerTimer.setInterval(0);
    connect(&m_footerTimer, &QTimer::timeout, this, [this] {
        updateFooter();
        fitRows();
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DataGrid::scheduleFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &DataGrid::scheduleFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &DataGrid::scheduleFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &DataGrid::scheduleFooter);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, &DataGrid::scheduleFooter);
    connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::layoutFooter);
    // Row heights depend on column widths, because a narrower cell may wrap; layoutFooter above
    // just moves the labels.
    connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::scheduleFooter);
    connect(m_header, &QHeaderView::geometriesChanged, this, &DataGrid::layoutFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::layoutFooter);
    updateFooter();
    fitRows();
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    // Space ticks the row's check box from whichever column the cursor is in; in the check box's
    // own column the view does it already.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        const QModelIndex current = m_view->currentIndex();
        const int tick = checkBoxColumn();
        // Without a check box column, or within it, the key goes on to the view.
        if (current.isValid() && tick >= 0 && current.column() != tick) {
            const QModelIndex cell = m_proxy->index(current.row(), tick);
            if (cell.flags() & Qt::ItemIsUserCheckable) {
                const bool on = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                m_proxy->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int DataGrid::checkBoxColumn() const {
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->columns()[static_cast<size_t>(c)].checkBox) return c;
    return -1;
}

void DataGrid::showEvent(QShowEvent* event) {
    for (const auto& [button, picture] : m_pendingPictures) button->setIcon(navigatorIcon(*style(), picture));
    m_pendingPictures.clear();
    QWidget::showEvent(event);
}

DataGrid::~DataGrid() {
    // The base destructor hides the children of a shown grid, and the header reports that to
    // the footer layout, whose members are gone by then.
    m_header->disconnect(this);
    m_view->horizontalScrollBar()->disconnect(this);
    m_proxy->disconnect(this);
}

QString DataGrid::footerText(int column) const {
    return m_footerLabels.at(static_cast<size_t>(column))->text();
}

// Returns the record number in the table, not the row on screen: with sorting on, the top row may
// be record 7. -1 means no row has the focus.
int DataGrid::focusedRow() const {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) return -1;
    return m_proxy->mapToSource(current).row();
}

// Has to be followed by endUpdate, or the view stays without painting.
void DataGrid::beginUpdate() {
    m_model->freeze();
    m_view->setUpdatesEnabled(false);
}

void DataGrid::endUpdate() {
    // Thawed before the totals and heights are worked out, as both read the rows through the
    // model. They are computed directly and not left to the timer, so they are current when this
    // returns.
    m_model->thaw();
    m_view->setUpdatesEnabled(true);
    updateFooter();
    fitRows();
    // New contents are read from their first row.
    m_view->scrollToTop();
}

void DataGrid::refresh() {
    // Kept as a record number, since the view row may change with the sorting. The row is not
    // focused again when the table has become too short or the filter does not let the record
    // through.
    const int row = focusedRow();
    m_model->freeze();
    m_model->thaw();
    if (row >= 0 && row < m_table.recordCount()) {
        const QModelIndex idx = m_proxy->mapFromSource(m_model->index(row, 0));
        if (idx.isValid()) m_view->setCurrentIndex(idx);
    }
    updateFooter();
}

void DataGrid::navigate(int step) {
    const int rows = m_proxy->rowCount();
    // An empty grid has no row to go to, and std::clamp with an upper bound of -1 would be
    // undefined.
    if (rows == 0) return;
    // Without a focused row, "next" starts at the first row rather than skipping it.
    int r = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    // A viewport of 300 pixels and rows of 20 make a page of 15. The inner max() prevents a
    // division by zero, the outer one a page of no rows; two-line rows count as one-line ones.
    const int page = std::max(
        1, m_view->viewport()->height() / std::max(1, m_view->verticalHeader()->defaultSectionSize()));
    switch (step) {
        case -2:
            r -= page;
            break;
        case -1:
            r -= 1;
            break;
        case 1:
            r += 1;
            break;
        case 3:
            r = rows - 1;
            break;
    }
    // Stops at both ends: "prior" without a focused row gives -2, which becomes 0.
    r = std::clamp(r, 0, rows - 1);
    const int col = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : 0;
    m_view->setCurrentIndex(m_proxy->index(r, col));
}

void DataGrid::showFilterPopup(int column, QPoint globalPos) {
    const QStringList values = m_proxy->columnValues(column);
    const QStringList current = m_proxy->columnFilter(column);
    QDialog popup(this, Qt::Popup);
    popup.setObjectName(QStringLiteral("filterPopup"));
    auto* list = new QListWidget(&popup);
    auto* all = new QListWidgetItem(QStringLiteral("(Wszystkie)"), list);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // A column without a filter starts with this item ticked and the values unticked. It stays
    // item 0, which is why the loops over the values start at 1.
    all->setCheckState(current.isEmpty() ? Qt::Checked : Qt::Unchecked);
    for (const QString& v : values) {
        auto* item = new QListWidgetItem(v.isEmpty() ? QStringLiteral("(Puste)") : v, list);
        item->setData(Qt::UserRole, v);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The proxy keeps its accepted texts case-folded, so the value is folded before it is
        // looked up.
        item->setCheckState(!current.isEmpty() && current.contains(v.toCaseFolded()) ? Qt::Checked
                                                                                     : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, &popup, [list, all](QListWidgetItem* item) {
        // setCheckState in here would emit itemChanged again and re-enter this handler. Ticking
        // "(Wszystkie)" clears the values, and ticking a value clears "(Wszystkie)".
        QSignalBlocker block(list);
        if (item == all) {
            if (all->checkState() == Qt::Checked)
                for (int i = 1; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        } else if (item->checkState() == Qt::Checked) {
            all->setCheckState(Qt::Unchecked);
        }
    });
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &popup);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(box, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    auto* layout = new QVBoxLayout(&popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list);
    layout->addWidget(box);
    popup.move(globalPos);
    popup.resize(220, 260);
    if (popup.exec() != QDialog::Accepted) return;
    QStringList chosen;
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen << list->item(i)->data(Qt::UserRole).toString();
    // Nothing ticked means no filter rather than a filter that lets nothing through.
    if (all->checkState() == Qt::Checked || chosen.isEmpty())
        m_proxy->clearColumnFilter(column);
    else
        m_proxy->setColumnFilter(column, chosen);
    // A filter that lets the same rows through may bring no signal from the proxy, yet the header
    // tint and the "Filtr" label still have to change.
    updateFooter();
}

QString DataGrid::filterText() const {
    // isHidden() tells whether the label itself was hidden; isVisible() would be false also while
    // the grid is not on screen.
    return m_filterLabel->isHidden() ? QString() : m_filterLabel->text();
}

// Gives two lines to a row with a cell whose text does not fit, and one line to the rest. It may
// read each text cell of the rows that pass the filter, which is costly on a large table. A longer
// text still gets two lines at most.
void DataGrid::fitRows() {
    QHeaderView* rows = m_view->verticalHeader();
    const int count = m_proxy->rowCount();
    const int line = m_view->fontMetrics().lineSpacing();
    const int one = line + 6;
    const int two = 2 * line + 6;
    for (int r : m_tallRows)
        if (r < count) rows->resizeSection(r, one);
    m_tallRows.clear();
    // The text of a cell wraps at a blank when it is wider than the cell less the style's margins.
    const int margin =
        2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 2;
    std::vector<int> textColumns;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_view->isColumnHidden(c) && !m_model->columns()[static_cast<size_t>(c)].checkBox)
            textColumns.push_back(c);
    const QFont base = m_view->font();
    for (int r = 0; r < count; ++r) {
        // A marked row is drawn bold and italic, which is wider.
        const QVariant font = m_proxy->index(r, 0).data(Qt::FontRole);
        const QFontMetrics fm(font.isValid() ? font.value<QFont>() : base);
        for (int c : textColumns) {
            const QString text = m_proxy->index(r, c).data(Qt::DisplayRole).toString();
            // A text without a blank has nowhere to wrap, and skipping it saves the measuring.
            if (text.size() < 4 || !text.contains(QLatin1Char(' '))) continue;
            // With a margin of 8, a column 120 wide holds 112 pixels, so a text of 115 makes the
            // row tall. One such cell settles the row, hence the break.
            if (fm.horizontalAdvance(text) > m_header->sectionSize(c) - margin) {
                rows->resizeSection(r, two);
                m_tallRows.push_back(r);
                break;
            }
        }
    }
}

void DataGrid::scheduleFooter() {
    if (!m_footerTimer.isActive()) m_footerTimer.start();
}

void DataGrid::updateFooter() {
    for (auto* l : m_footerLabels) l->clear();
    const int rows = m_proxy->rowCount();
    std::vector<int> filtered;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_proxy->hasColumnFilter(c)) filtered.push_back(c);
    m_filterLabel->setText(QStringLiteral("Filtr: %1 z %2").arg(rows).arg(m_model->rowCount()));
    m_filterLabel->setVisible(!filtered.empty());
    m_header->setFilteredColumns(std::move(filtered));
    for (const GridSummary& s : m_summaries) {
        const int column = m_model->columnOfField(s.field);
        if (column < 0) continue;
        if (s.kind == GridSummary::Count) {
            m_footerLabels[static_cast<size_t>(column)]->setText(QString::number(rows));
            continue;
        }
        const int field = m_model->fieldOfColumn(column);
        // Adds up just the rows the filters let through, each mapped to its record because m_table
        // knows nothing of the view's order. Integers and doubles add their value and a true
        // boolean adds 1; another kind of value adds nothing.
        double sum = 0;
        for (int r = 0; r < rows; ++r) {
            const core::FieldValue& v = m_table.cell(m_proxy->mapToSource(m_proxy->index(r, 0)).row(), field);
            if (const int* i = std::get_if<int>(&v))
                sum += *i;
            else if (const bool* b = std::get_if<bool>(&v))
                sum += *b ? 1 : 0;
            else if (const double* d = std::get_if<double>(&v))
                sum += *d;
        }
        m_footerLabels[static_cast<size_t>(column)]->setText(QString::number(sum, 'f', 0));
    }
    layoutFooter();
}

void DataGrid::layoutFooter() {
    // The view's frame, and a row header if visible, shift its sections to the right of the
    // footer's edge. The section position already allows for scrolling: a column at 120 with the
    // view scrolled by 50 is placed at 70 plus this offset.
    const int offset = m_view->frameWidth() +
                       (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    for (int c = 0; c < static_cast<int>(m_footerLabels.size()); ++c) {
        QLabel* l = m_footerLabels[static_cast<size_t>(c)];
        if (m_view->isColumnHidden(c)) {
            l->hide();
            continue;
        }
        l->setGeometry(offset + m_header->sectionViewportPosition(c), 0, m_header->sectionSize(c),
                       m_footer->height());
        l->show();
    }
}

}  // namespace kv::gui
