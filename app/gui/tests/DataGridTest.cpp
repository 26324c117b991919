#include <QFont>
#include <QTest>

#include "DataGrid.h"

using namespace kv;
using namespace kv::gui;

class DataGridTest final : public QObject {
    Q_OBJECT

    static void addRow(MemTable& t, const char* herd, const char* number, int age, bool marked) {
        t.append();
        t.setString("STADO", herd);
        t.setString("Numer", number);
        t.setInteger("Wiek", age);
        t.setBoolean("ZAZNACZONE", marked);
        t.post();
    }

    static std::unique_ptr<MemTable> sample() {
        auto t =
            std::make_unique<MemTable>("mdTest", std::vector<FieldDef>{{"ZAZNACZONE", FieldType::Boolean, 0},
                                                                       {"STADO", FieldType::Text, 5},
                                                                       {"Numer", FieldType::Text, 20},
                                                                       {"Wiek", FieldType::Integer, 0}});
        addRow(*t, "001", "PL0001", 10, false);
        addRow(*t, "002", "PL0002", 2, false);
        addRow(*t, "001", "pl0003", 30, true);
        t->append();
        t->setString("STADO", "002");
        t->setString("Numer", "PL0004");
        t->post();  // no age: an empty cell
        return t;
    }

    static std::vector<GridColumn> columns() {
        return {{"ZAZNACZONE", "Z", true, true},
                {"STADO", "Stado"},
                {"Numer", "Numer identyfikacyjny"},
                {"Wiek", "Wiek"}};
    }

  private Q_SLOTS:
    void filtersCaseBlindAndKeepsOrderOfView() {
        auto t = sample();
        DataGrid grid(*t, columns(), {}, true);
        const QStringList values = grid.proxy()->columnValues(2);
        QCOMPARE(values.size(), 4);
        grid.proxy()->setColumnFilter(2, {"PL0003", "pl0001"});
        QCOMPARE(grid.visibleRows(), (std::vector<int>{0, 2}));
        grid.proxy()->clearColumnFilter(2);
        QCOMPARE(grid.visibleRows().size(), size_t{4});
    }

    void sortsNumbersAsNumbersWithEmptyFirst() {
        auto t = sample();
        DataGrid grid(*t, columns(), {}, true);
        grid.view()->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(grid.visibleRows(), (std::vector<int>{3, 1, 0, 2}));
        grid.view()->sortByColumn(3, Qt::DescendingOrder);
        QCOMPARE(grid.visibleRows(), (std::vector<int>{2, 0, 1, 3}));
    }

    void footerCountsAndSumsVisibleRows() {
        auto t = sample();
        DataGrid grid(*t, columns(), {{"Numer", GridSummary::Count}, {"Wiek", GridSummary::Sum}}, true);
        QCOMPARE(grid.footerText(2), QString("4"));
        QCOMPARE(grid.footerText(3), QString("42"));
        grid.proxy()->setColumnFilter(1, {"001"});
        QTRY_COMPARE(grid.footerText(3), QString("40"));
        QCOMPARE(grid.footerText(2), QString("2"));
    }

    void tickingMarksRowRedBoldItalicAndBack() {
        auto t = sample();
        int posts = 0;
        t->setAfterPost([&posts](MemTable&) { ++posts; });
        DataGrid grid(*t, columns(), {}, true);
        grid.model()->setMarkField("ZAZNACZONE");
        const QModelIndex cell = grid.model()->index(0, 2);
        QVERIFY(!cell.data(Qt::FontRole).value<QFont>().bold());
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

    void frozenGridFollowsTableOnceResumed() {
        auto t = sample();
        DataGrid grid(*t, columns(), {{"Numer", GridSummary::Count}}, true);
        grid.beginUpdate();
        for (int i = 0; i < 100; ++i) addRow(*t, "003", "PLX", i, false);
        QCOMPARE(grid.proxy()->rowCount(), 0);
        grid.endUpdate();
        QCOMPARE(grid.proxy()->rowCount(), 104);
        QCOMPARE(grid.footerText(2), QString("104"));
    }
};

QTEST_MAIN(DataGridTest)
#include "DataGridTest.moc"
