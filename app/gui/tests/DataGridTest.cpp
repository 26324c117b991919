/*
 * Checks a DataGrid laid over an in-memory core::MemTable: filters, sorting, footers, row marking,
 * header layout, typed search, navigator buttons and frozen updates. A test builds the table with
 * sample(), wraps it in a grid and acts through view, model, proxy or simulated mouse and key
 * events. It then compares row numbers, footer texts or cell roles with values worked out from the
 * sample. Effects that may settle in the event loop are awaited with the QTRY macros. Popups are
 * answered by a timer queued before the call that opens them.
 */
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/gui/DataGrid.h"

using namespace kv;
using namespace kv::gui;

// The tests share no state: every one builds its own table and grid, so they can run alone or in
// any order. A slot ending in _data feeds the slot of the same name, which runs once per data row.
class DataGridTest final : public QObject {
    Q_OBJECT

    static void addRow(core::MemTable& t, const char* herd, const char* number, int age, bool marked) {
        // append() opens a new row, the setters fill it and post() stores it, so the setters must
        // stay between the two.
        t.append();
        t.setString("STADO", herd);
        t.setString("Numer", number);
        t.setInteger("Wiek", age);
        t.setBoolean("ZAZNACZONE", marked);
        t.post();
    }

    // Four rows whose values the tests rely on: ages 10, 2, 30 and empty add up to 42, herd "001"
    // has rows 0 and 2, and one number is in small letters to prove case-blind matching. Changing
    // a value here shifts expected orders and sums throughout. The caller owns the table and
    // declares it before the grid, so that the grid, which refers to it, is destroyed first.
    static std::unique_ptr<core::MemTable> sample() {
        auto t = std::make_unique<core::MemTable>(
            "mdTest", std::vector<core::FieldDef>{{"ZAZNACZONE", core::FieldType::Boolean, 0},
                                                  {"STADO", core::FieldType::Text, 20},
                                                  {"Numer", core::FieldType::Text, 20},
                                                  {"Wiek", core::FieldType::Integer, 0}});
        addRow(*t, "001", "PL0001", 10, false);
        addRow(*t, "002", "PL0002", 2, false);
        addRow(*t, "001", "pl0003", 30, true);
        t->append();
        t->setString("STADO", "002");
        t->setString("Numer", "PL0004");
        t->post();  // no age: an empty cell
        return t;
    }

    // The order equals the field order in sample(), so the numbers 0 to 3 in the tests mean the
    // same column in the table, the model and the header.
    static std::vector<GridColumn> columns() {
        return {{QStringLiteral("ZAZNACZONE"), QStringLiteral("Z"), true, true},
                {QStringLiteral("STADO"), QStringLiteral("Stado")},
                {QStringLiteral("Numer"), QStringLiteral("Numer identyfikacyjny")},
                {QStringLiteral("Wiek"), QStringLiteral("Wiek")}};
    }

  private Q_SLOTS:
    void filtersCaseBlindAndKeepsOrderOfView() {
        auto t = sample();
        DataGrid grid(*t, columns(), {}, true);
        const QStringList values = grid.proxy()->columnValues(2);
        QCOMPARE(values.size(), 4);
        // Both values differ in case from the stored "pl0003" and "PL0001", and they are given in
        // the reverse of the row order. The expected {0, 2} therefore shows that matching ignores
        // case and that the filter's own order has no effect on the rows.
        grid.proxy()->setColumnFilter(2, {QStringLiteral("PL0003"), QStringLiteral("pl0001")});
        QCOMPARE(grid.visibleRows(), (std::vector<int>{0, 2}));
        grid.proxy()->clearColumnFilter(2);
        QCOMPARE(grid.visibleRows().size(), size_t{4});
    }

    void sortsNumbersAsNumbersWithEmptyFirst() {
        auto t = sample();
        DataGrid grid(*t, columns(), {}, true);
        // The ages 10, 2, 30 and empty sort to empty, 2, 10, 30, which is rows 3, 1, 0, 2.
        // Compared as text, "10" would come before "2" and row 0 before row 1.
        grid.view()->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(grid.visibleRows(), (std::vector<int>{3, 1, 0, 2}));
        grid.view()->sortByColumn(3, Qt::DescendingOrder);
        QCOMPARE(grid.visibleRows(), (std::vector<int>{2, 0, 1, 3}));
    }

    void footerCountsAndSumsVisibleRows() {
        auto t = sample();
        DataGrid grid(
            *t, columns(),
            {{QStringLiteral("Numer"), GridSummary::Count}, {QStringLiteral("Wiek"), GridSummary::Sum}},
            true);
        QCOMPARE(grid.footerText(2), QStringLiteral("4"));
        QCOMPARE(grid.footerText(3), QStringLiteral("42"));
        grid.proxy()->setColumnFilter(1, {QStringLiteral("001")});
        // Herd "001" leaves ages 10 and 30, hence 40 from two rows. The footer may be recomputed a
        // little after the filter changes, so the first comparison retries; once the sum is right,
        // the count is read directly.
        QTRY_COMPARE(grid.footerText(3), QStringLiteral("40"));
        QCOMPARE(grid.footerText(2), QStringLiteral("2"));
    }

    void tickingMarksRowRedBoldItalicAndBack() {
        auto t = sample();
        int posts = 0;
        // The hook is set after sample() has posted its rows, so the counter starts from zero and
        // counts just the posts caused by ticking.
        t->setAfterPost([&posts](core::MemTable&) { ++posts; });
        DataGrid grid(*t, columns(), {}, true);
        grid.model()->setMarkField(QStringLiteral("ZAZNACZONE"));
        // This cell lies in the number column while the tick goes into column 0, so a changed font
        // here proves that the whole row is marked and not merely the ticked cell.
        const QModelIndex cell = grid.model()->index(0, 2);
        QVERIFY(!cell.data(Qt::FontRole).value<QFont>().bold());
        // Ticking through the model must reach the table at once: one post, and the field already
        // true when setData returns.
        QVERIFY(grid.model()->setData(grid.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(posts, 1);
        QCOMPARE(std::get<bool>(t->cell(0, 0)), true);
        const QFont f = cell.data(Qt::FontRole).value<QFont>();
        QVERIFY(f.bold() && f.italic());
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(grid.model()->setData(grid.model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!cell.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    }

    // The header click sorts only a grid that offers sorting; the herd and group grids keep
    // the table's order.
    void headerClickSortsOnlyWhereOffered_data() {
        QTest::addColumn<bool>("filterAndSort");
        QTest::addColumn<std::vector<int>>("order");
        // The expected order is the ascending one by age, with the empty age of row 3 first; the
        // other case keeps the table's order 0 to 3.
        QTest::newRow("total grid") << true << std::vector<int>{3, 1, 0, 2};
        QTest::newRow("herd or group grid") << false << std::vector<int>{0, 1, 2, 3};
    }
    void headerClickSortsOnlyWhereOffered() {
        QFETCH(bool, filterAndSort);
        QFETCH(std::vector<int>, order);
        auto t = sample();
        DataGrid grid(*t, columns(), {}, filterAndSort);
        grid.resize(600, 300);
        grid.show();
        // Section positions are dependable and clicks arrive once the window is really shown, so
        // the test waits before measuring the header.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.view()->horizontalHeader();
        // Ten pixels in from the left edge hits the caption. The right end of a section must be
        // avoided, because a click there opens the filter popup instead of sorting.
        const QPoint middle(header->sectionViewportPosition(3) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
        QCOMPARE(grid.visibleRows(), order);
    }

    // The filter button of a header opens the column's values, one entry per value whatever
    // its letter case; choosing one filters the grid.
    void filterPopupListsValuesCaseBlind() {
        auto t = sample();
        // With these two the table has six rows, and "Abc" and "ABC" must share one popup entry,
        // shown in the spelling of the row that came first.
        addRow(*t, "Abc", "PL0005", 1, false);
        addRow(*t, "ABC", "PL0006", 1, false);
        DataGrid grid(*t, columns(), {{QStringLiteral("Numer"), GridSummary::Count}}, true);
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QStringList shown;
        // The click below does not return until the popup has closed, so the answer is queued
        // beforehand and runs inside the popup's own event loop. The locals captured by reference
        // are still alive then, because this function is waiting in the click.
        QTimer::singleShot(0, &grid, [&] {
            auto* popup = grid.findChild<QDialog*>(QStringLiteral("filterPopup"));
            QVERIFY(popup);
            auto* list = popup->findChild<QListWidget*>();
            for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
            // Entry 0 is "(Wszystkie)", so the values start at 1. Ticking the entry has to be
            // followed by accept(), which closes the popup with the choice.
            list->item(1)->setCheckState(Qt::Checked);  // "001"
            popup->accept();
        });
        QHeaderView* header = grid.view()->horizontalHeader();
        // Eight pixels in from the right edge of the section falls on its filter button.
        const int x = header->sectionViewportPosition(1) + header->sectionSize(1) - 8;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(shown, (QStringList{QStringLiteral("(Wszystkie)"), QStringLiteral("001"),
                                     QStringLiteral("002"), QStringLiteral("Abc")}));
        // Herd "001" stands in rows 0 and 2, two of the six, which is also what the footer count
        // and "Filtr: 2 z 6" must say.
        QCOMPARE(grid.visibleRows(), (std::vector<int>{0, 2}));
        QTRY_COMPARE(grid.footerText(2), QStringLiteral("2"));
        // The filtered column says so in its header, the footer how many rows are left.
        auto* filterHeader = qobject_cast<FilterHeader*>(header);
        QVERIFY(filterHeader->isFiltered(1));
        QVERIFY(!filterHeader->isFiltered(2));
        QCOMPARE(grid.filterText(), QStringLiteral("Filtr: 2 z 6"));
        grid.proxy()->clearColumnFilter(1);
        // Without a filter the text is empty rather than "Filtr: 6 z 6".
        QTRY_COMPARE(grid.filterText(), QString());
        QVERIFY(!filterHeader->isFiltered(1));
    }

    // The filter button sits beside the caption, not on it: a section sized to its contents
    // has room for both.
    void headerCaptionKeepsClearOfTheFilterButton() {
        auto t = sample();
        DataGrid filtered(*t, columns(), {}, true);
        DataGrid plain(*t, columns(), {}, false);
        // The two grids differ in the last constructor argument alone, so the difference between
        // their size hints is the room kept for the filter button, at least 12 pixels.
        for (DataGrid* g : {&filtered, &plain})
            g->view()->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        QVERIFY(filtered.view()->horizontalHeader()->sectionSizeHint(2) >=
                plain.view()->horizontalHeader()->sectionSizeHint(2) + 12);
    }

    // A column given too little width still shows its whole caption beside the filter button
    // and the sort arrow.
    void headerCaptionsAreNotCut_data() {
        QTest::addColumn<bool>("filterAndSort");
        QTest::newRow("filters and sorting") << true;
        QTest::newRow("plain") << false;
    }
    void headerCaptionsAreNotCut() {
        QFETCH(bool, filterAndSort);
        auto t = sample();
        // The last number of a column is its width in pixels. Widths such as 30 for "Czy matka"
        // are meant to be too small for the caption, so the header has to widen the section
        // itself.
        std::vector<GridColumn> narrow = {
            {QStringLiteral("ZAZNACZONE"), QStringLiteral("Z"), true, true, 20},
            {QStringLiteral("STADO"), QStringLiteral("Kierunek użytkowania"), false, false, 60},
            {QStringLiteral("Numer"), QStringLiteral("Numer identyfikacyjny"), false, false, 150},
            {QStringLiteral("Wiek"), QStringLiteral("Czy matka"), false, false, 30}};
        DataGrid grid(*t, narrow, {}, filterAndSort);
        grid.resize(900, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.view()->horizontalHeader();
        const QFontMetrics metrics(header->font());
        // A grid with filters needs 18 pixels beyond the caption's text; a plain one needs just
        // the text.
        const int buttonRoom = filterAndSort ? 18 : 0;
        // Starts at 1 because the narrow tick column is not part of this check.
        for (int c = 1; c < 4; ++c) {
            const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(caption) + buttonRoom,
                     qPrintable(caption));
        }
    }

    // Typing in the grid moves to the first row whose text in the focused column starts so.
    void incrementalSearchFindsTheTypedRow() {
        auto t = sample();
        DataGrid grid(*t, columns(), {}, false);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.view()->setFocus();
        // The current cell decides which column is searched, here the number column, and the
        // search starts from row 0.
        grid.view()->setCurrentIndex(grid.proxy()->index(0, 2));
        // The first five characters "PL000" fit all four rows, so the final "3" decides. The
        // stored text is "pl0003", so the search has to ignore case as well.
        QTest::keyClicks(grid.view(), QStringLiteral("PL0003"));
        QCOMPARE(grid.focusedRow(), 2);
    }

    // Each case lists the object names of the buttons to press in turn and the row to end on. With
    // rows 0 to 3, "btLast" gives 3 and a following "btPrior" gives 2.
    void navigatorMovesTheFocusedRow_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("row");
        // A shown grid stands on its first row.
        QTest::newRow("next") << QStringList{QStringLiteral("btNext")} << 1;
        QTest::newRow("next twice") << QStringList{QStringLiteral("btNext"), QStringLiteral("btNext")} << 2;
        QTest::newRow("last") << QStringList{QStringLiteral("btLast")} << 3;
        QTest::newRow("last, prior") << QStringList{QStringLiteral("btLast"), QStringLiteral("btPrior")} << 2;
        QTest::newRow("last, prior page stops at the first")
            << QStringList{QStringLiteral("btLast"), QStringLiteral("btPriorPage")} << 0;
        QTest::newRow("prior at the first")
            << QStringList{QStringLiteral("btNext"), QStringLiteral("btPrior")} << 0;
        QTest::newRow("refresh keeps the row")
            << QStringList{QStringLiteral("btLast"), QStringLiteral("btPrior"), QStringLiteral("btRefresh")}
            << 2;
    }
    void navigatorMovesTheFocusedRow() {
        QFETCH(QStringList, buttons);
        QFETCH(int, row);
        auto t = sample();
        DataGrid grid(*t, columns(), {}, false);
        grid.resize(600, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        for (const QString& name : buttons) {
            // Buttons are looked up by object name, so renaming one in the grid breaks this test.
            // The icon is checked too, since a missing image would otherwise go unnoticed.
            auto* b = grid.findChild<QToolButton*>(name);
            QVERIFY2(b, qPrintable(name));
            QVERIFY2(!b->icon().isNull(), qPrintable(name));
            b->click();
        }
        QCOMPARE(grid.focusedRow(), row);
    }

    // A row is one line high unless a cell's text wraps, then two, ending with an ellipsis; the
    // widest text column takes the free width; a column hidden from the header's menu takes its
    // footer with it.
    void rowsFitTheirCellsAndHiddenColumns() {
        auto t = sample();
        // An existing row is changed by moving to it, then edit(), the setter and post(). The long
        // herd text cannot fit the 60 pixels given to column 1 below, so row 1 has to wrap.
        t->moveTo(1);
        t->edit();
        t->setString("STADO", "wspólne 001 i 002");
        t->post();
        auto cols = columns();
        cols[1].width = 60;
        cols[2].width = 120;
        DataGrid grid(
            *t, cols,
            {{QStringLiteral("Numer"), GridSummary::Count}, {QStringLiteral("Wiek"), GridSummary::Sum}},
            true);
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.view()->horizontalHeader();
        // Column 2 has the largest width given, 120, and so is the one that stretches; the last
        // section must not stretch as well.
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Stretch);
        QVERIFY(!header->stretchLastSection());
        const int line = grid.view()->fontMetrics().lineSpacing();
        // Heights are measured in line spacings of the view's font, which keeps the test
        // independent of font and style. At least two but under three means two lines plus
        // padding. The retry allows for row heights being fitted after the window is shown.
        QTRY_VERIFY(grid.view()->rowHeight(1) >= 2 * line);
        QVERIFY(grid.view()->rowHeight(1) < 3 * line);
        for (int r : {0, 2, 3}) {
            QVERIFY2(grid.view()->rowHeight(r) >= line && grid.view()->rowHeight(r) < 2 * line,
                     qPrintable(QString::number(grid.view()->rowHeight(r))));
        }
        QVERIFY(grid.view()->wordWrap());
        QCOMPARE(grid.view()->textElideMode(), Qt::ElideRight);
        // Wide enough, the long text fits one line again.
        header->resizeSection(1, 300);
        QTRY_VERIFY(grid.view()->rowHeight(1) < 2 * line);

        QLabel* sumLabel = nullptr;
        // The footer label is found by its text: 42 is the sum of the ages 10, 2 and 30, which the
        // edit of row 1 left alone.
        for (auto* l : grid.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("42")) sumLabel = l;
        QVERIFY(sumLabel && sumLabel->isVisible());
        // Queued first because the menu blocks inside the signal emitted below; the timer fires
        // while it is open, unticks the entry for column 3 and closes it.
        QTimer::singleShot(0, &grid, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().at(3)->setChecked(false);  // "Wiek"
            menu->close();
        });
        Q_EMIT header->customContextMenuRequested(QPoint(10, 5));
        QVERIFY(grid.view()->isColumnHidden(3));
        QVERIFY(!sumLabel->isVisible());
    }

    void frozenGridFollowsTableOnceResumed() {
        auto t = sample();
        DataGrid grid(*t, columns(), {{QStringLiteral("Numer"), GridSummary::Count}}, true);
        // Between beginUpdate() and endUpdate() the grid shows no rows, even the four it had.
        // Afterwards it must show them all, 4 + 100 = 104, with the footer already up to date when
        // endUpdate() returns.
        grid.beginUpdate();
        for (int i = 0; i < 100; ++i) addRow(*t, "003", "PLX", i, false);
        QCOMPARE(grid.proxy()->rowCount(), 0);
        grid.endUpdate();
        QCOMPARE(grid.proxy()->rowCount(), 104);
        QCOMPARE(grid.footerText(2), QStringLiteral("104"));
    }
};

QTEST_MAIN(DataGridTest)
#include "DataGridTest.moc"
