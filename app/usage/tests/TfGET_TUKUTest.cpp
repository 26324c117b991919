// The direction dialog: its look when it opens and what Show_GET_TUKU gives back.

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/usage/gui/TfGET_TUKU.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"

using namespace kv;
using kv::usage::chooseDirectionDialog;
using kv::usage::Show_GET_TUKU;
using kv::usage::TfGET_TUKU;
using kv::usage::waitPainted;

namespace {

// Users click the indicator or the caption; the rest of the row does not belong to the button.
void choose(QRadioButton* rb) {
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(6, rb->height() / 2));
}

// Runs `action` on the modal dialog as soon as the event loop of exec() shows it.
void onModal(std::function<void(TfGET_TUKU*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* d = qobject_cast<TfGET_TUKU*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
}

}  // namespace

class TfGET_TUKU_Test : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

  private Q_SLOTS:
    // Window placements go to a store of the test's own, never the user's.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        SetUserStoreFile(m_dir.filePath(QStringLiteral("store.ini")).toStdString());
    }

    void opensWithTheFiveDirectionsUnchecked() {
        onModal([](TfGET_TUKU* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Wybór"));
            QCOMPARE(d->gbKierunki->title(), QStringLiteral("Kierunki użytkowania"));
            const QStringList captions{QStringLiteral("Do opasu"), QStringLiteral("Mięsny"),
                                       QStringLiteral("Mięsny do opasu"), QStringLiteral("Mleczny"),
                                       QStringLiteral("Mleczny do opasu")};
            const auto buttons = d->gbKierunki->findChildren<QRadioButton*>();
            QCOMPARE(buttons.size(), 5);
            int previousTop = -1;
            for (int i = 0; i < 5; ++i) {
                QRadioButton* rb = d->rbKierunki[i];
                QCOMPARE(rb->text(), captions[i]);
                QVERIFY(!rb->isChecked());
                QVERIFY(rb->isVisible());
                // Shown top to bottom in the table's order.
                QVERIFY(rb->geometry().top() > previousTop);
                previousTop = rb->geometry().top();
            }
            QVERIFY(d->pnlBottom->isVisible());
            QVERIFY(d->btnAccept->isVisible() && d->btnAccept->isEnabled());
            QVERIFY(d->btnCancel->isVisible());
            // Sized for its five captions, not for the base windows' design size.
            QVERIFY(d->width() < 500);
            d->btnCancel->click();
        });
        std::string direction;
        Show_GET_TUKU(nullptr, direction);
    }

    void returnsTheChosenCode_data() {
        QTest::addColumn<int>("button");  // -1: none
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("direction");
        QTest::newRow("Do opasu") << 0 << true << int(QDialog::Accepted) << "OP";
        QTest::newRow("Mięsny do opasu") << 2 << true << int(QDialog::Accepted) << "MIOP";
        QTest::newRow("Mleczny do opasu") << 4 << true << int(QDialog::Accepted) << "MLOP";
        QTest::newRow("cancel after a choice") << 3 << false << int(QDialog::Rejected) << "";
    }
    void returnsTheChosenCode() {
        QFETCH(int, button);
        QFETCH(bool, accept);
        QFETCH(int, result);
        QFETCH(QString, direction);
        onModal([=](TfGET_TUKU* d) {
            if (button >= 0) choose(d->rbKierunki[button]);
            (accept ? d->btnAccept : d->btnCancel)->click();
        });
        // Whatever the text held before is gone.
        std::string chosen = "ML";
        QCOMPARE(Show_GET_TUKU(nullptr, chosen), result);
        QCOMPARE(QString::fromStdString(chosen), direction);
    }

    // "Akceptuj" with no direction chosen asks for one; the dialog stays open for the choice or
    // the cancel that follows.
    void acceptWithoutAChoiceAsksForOne_data() {
        QTest::addColumn<int>("then");  // the button chosen next; -1: cancel
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("direction");
        QTest::newRow("then a choice") << 1 << int(QDialog::Accepted) << "MI";
        QTest::newRow("then cancel") << -1 << int(QDialog::Rejected) << "";
    }
    void acceptWithoutAChoiceAsksForOne() {
        QFETCH(int, then);
        QFETCH(int, result);
        QFETCH(QString, direction);
        QStringList shown;
        const MessageBoxHook before =
            setMessageBoxHook([&](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons) {
                shown << title + QStringLiteral(": ") + text;
                return QMessageBox::Ok;
            });
        bool stayedOpen = false;
        onModal([&, then](TfGET_TUKU* d) {
            d->btnAccept->click();
            stayedOpen = d->isVisible();
            if (then >= 0) {
                choose(d->rbKierunki[then]);
                d->btnAccept->click();
            } else {
                d->btnCancel->click();
            }
        });
        std::string chosen;
        QCOMPARE(Show_GET_TUKU(nullptr, chosen), result);
        setMessageBoxHook(before);
        QVERIFY(stayedOpen);
        QCOMPARE(shown, QStringList{QStringLiteral("Informacja: Wybierz kierunek użytkowania")});
        QCOMPARE(QString::fromStdString(chosen), direction);
    }

    void escapeCancelsTheChoice() {
        onModal([](TfGET_TUKU* d) {
            choose(d->rbKierunki[1]);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        std::string chosen;
        QCOMPARE(chooseDirectionDialog(nullptr)(chosen), usage::DialogResult::Cancel);
        QVERIFY(chosen.empty());

        onModal([](TfGET_TUKU* d) {
            choose(d->rbKierunki[1]);
            d->btnAccept->click();
        });
        QCOMPARE(chooseDirectionDialog(nullptr)(chosen), usage::DialogResult::Ok);
        QCOMPARE(chosen, std::string("MI"));
    }

    // A plain sleep would stop the clock and the repainting for the five seconds. The clock
    // ticks every millisecond, so that even a busy machine lets it tick several times.
    void waitKeepsTimersRunning() {
        int ticks = 0;
        QTimer clock;
        clock.setTimerType(Qt::PreciseTimer);
        connect(&clock, &QTimer::timeout, [&] { ++ticks; });
        clock.start(1);
        QElapsedTimer elapsed;
        elapsed.start();
        waitPainted(200);
        QVERIFY(elapsed.elapsed() >= 200);
        QVERIFY(ticks >= 5);
    }
};

QTEST_MAIN(TfGET_TUKU_Test)
#include "TfGET_TUKUTest.moc"
