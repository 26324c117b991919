// Under an English system locale the program's windows show no English text of Qt's own: every
// message box and every button box it opens reads Polish, and dates and numbers are Polish.

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/usage/gui/TfGET_TUKU.h"
#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/TfGET_KNTRH_DET.h"
#include "dialogs/gui/TfGET_KNTRH_LIST.h"
#include "dialogs/gui/TfGET_PARAM.h"
#include "dialogs/gui/TfO_Programie.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/PolishLocale.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

using namespace kv;
using kv::usage::TfGET_TUKU;

namespace {

// The labels of Qt's standard buttons as an English system shows them, mnemonics left out.
// "OK" is no such label: Polish systems and Qt's Polish texts say "OK" too.
const QStringList kEnglish{QStringLiteral("Cancel"),
                           QStringLiteral("Yes"),
                           QStringLiteral("No"),
                           QStringLiteral("Yes to All"),
                           QStringLiteral("No to All"),
                           QStringLiteral("Apply"),
                           QStringLiteral("Close"),
                           QStringLiteral("Save"),
                           QStringLiteral("Save All"),
                           QStringLiteral("Discard"),
                           QStringLiteral("Don't Save"),
                           QStringLiteral("Open"),
                           QStringLiteral("Help"),
                           QStringLiteral("Reset"),
                           QStringLiteral("Restore Defaults"),
                           QStringLiteral("Abort"),
                           QStringLiteral("Retry"),
                           QStringLiteral("Ignore"),
                           QStringLiteral("Choose"),
                           QStringLiteral("Back"),
                           QStringLiteral("Forward"),
                           QStringLiteral("Parent Directory")};

// The English labels among the buttons of `w`, with the button's class for the failure text.
QStringList englishButtons(const QWidget& w) {
    QStringList found;
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(u'&');
        if (kEnglish.contains(text.trimmed()))
            found << QString::fromLatin1(w.metaObject()->className()) + QStringLiteral(": ") + b->text();
    }
    return found;
}

// Runs `open` and, once a modal box is up, hands it to `inspect` and closes it.
void whileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&seen, timer, inspect] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            seen = true;
            inspect(w);
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->done(QMessageBox::No);
            else
                w->close();
        }
    });
    timer->start();
    open();
    QVERIFY(seen);
}

}  // namespace

class PolishTextsTest final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static void verifyPolish(QWidget& w) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList english = englishButtons(w);
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const std::string root = m_dir.path().toStdString() + "/";
        Path_DATA = root + "data/";
        Path_EXPORT = root + "EXPORT/";
        Path_DB = root + "db/";
        for (const std::string& p : {Path_DATA, Path_EXPORT, Path_DB}) std::filesystem::create_directories(p);
        SetUserStoreFile(root + "store.ini");
        setMessageBoxHook({});
    }

    // The system said English; the program's start-up made it Polish.
    void localeIsPolish() {
        QCOMPARE(QLocale::system().language(), QLocale::C);
        QCOMPARE(QLocale().language(), QLocale::Polish);
        QCOMPARE(QLocale().territory(), QLocale::Poland);
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QCOMPARE(QLocale().toString(12345.5, 'f', 1), QStringLiteral("12\u00a0345,5"));
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().standaloneMonthName(1), QStringLiteral("styczeń"));
    }

    // Every kind of box the program opens through the framework, with its buttons in Polish;
    // the questions before a step that cannot be taken back default to No.
    void messageBoxes() {
        WindowUserInterface ui;
        whileModal([&] { ui.message("Błąd...", "tekst", MessageIcon::Error); },
                   [](QWidget* w) {
                       auto* box = qobject_cast<QMessageBox*>(w);
                       QVERIFY(box);
                       QCOMPARE(englishButtons(*box), QStringList{});
                   });
        whileModal([&] { ui.question("Pytanie", "Czy kontynuować?"); },
                   [](QWidget* w) {
                       auto* box = qobject_cast<QMessageBox*>(w);
                       QVERIFY(box);
                       QCOMPARE(englishButtons(*box), QStringList{});
                       QCOMPARE(box->button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Tak"));
                       QCOMPARE(box->button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Nie"));
                   });
        whileModal([&] { ui.confirm("Pytanie", "Czy zamknąć program?"); },
                   [](QWidget* w) {
                       auto* box = qobject_cast<QMessageBox*>(w);
                       QVERIFY(box);
                       QCOMPARE(englishButtons(*box), QStringList{});
                       QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
                   });
        for (auto buttons : {QMessageBox::Ok | QMessageBox::Cancel,
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel}) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"), QStringLiteral("tekst"),
                            buttons);
            verifyPolish(box);
        }
        QDialogButtonBox buttonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                                   QDialogButtonBox::Close);
        verifyPolish(buttonBox);
    }

    // Qt's print dialog, its options shown: every caption Polish, the ones Qt's translation
    // lacks included.
    void printDialog() {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own print dialog, in the system's language");
#endif
        QPrinter printer;
        QPrintDialog d(&printer);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text().remove(u'&').startsWith(QStringLiteral("Opcje"))) b->click();
        QStringList english;
        for (QWidget* w : d.findChildren<QWidget*>()) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            for (const char* word : {"Pages", "Double Sided", "binding", "Off", "Print", "Copies", "Options"})
                if (text.remove(u'&').contains(QLatin1String(word))) english << text;
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
    }

    void dialogsOfTheProgram() {
        {
            dialogs::TfGET_PARAM d(nullptr, ProgramIni(), Path_EXPORT);
            verifyPolish(d);
        }
        {
            dialogs::KntrhList list(Path_DB, "Kx7#qZ");
            dialogs::TfGET_KNTRH_LIST d(list, 0);
            verifyPolish(d);
        }
        {
            dialogs::TfGET_KNTRH_DET d;
            verifyPolish(d);
        }
        {
            TfGET_TUKU d;
            verifyPolish(d);
        }
        {
            xls::TfGET_CO_EXP_WYDR d;
            verifyPolish(d);
        }
        {
            dialogs::TfO_Programie d;
            verifyPolish(d);
        }
        {
            // The exports and prints ask for their files through Qt's own file dialog where the
            // platform has none.
            QFileDialog d;
            d.setOption(QFileDialog::DontUseNativeDialog);
            d.setAcceptMode(QFileDialog::AcceptSave);
            verifyPolish(d);
        }
    }
};

int main(int argc, char** argv) {
    // An English system: no Polish from the environment.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    const QString loaded = installPolish(app);
    if (loaded.isEmpty()) {
        std::fprintf(stderr, "Brak %s w: %s\n", QtPolishTranslation,
                     qPrintable(polishTranslationFolders().join(QStringLiteral(", "))));
        return 1;
    }
    PolishTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PolishTextsTest.moc"
