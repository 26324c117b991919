// The mail client and the program that opens a file, as the program starts them on Linux: fake
// xdg-email and xdg-open scripts on PATH stand in for the desktop's, so that each outcome can be
// made to happen.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "framework/core/Errors.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/OpenWithSystem.h"
#include "framework/gui/TMyExceptionControl.h"

using namespace kv;

class TestSystemCalls : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_bin;
    QByteArray m_path;

    // A script named `name` in the fake bin folder: it writes its arguments, one per line, to
    // `name`.args, prints `stderrText` and ends with `status`.
    void fake(const QString& name, int status, const QString& stderrText = {}) {
        const QString file = m_bin.filePath(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.args'\n"
                               "printf '%s\\n' '%2' >&2\nexit %3\n")
                    .arg(file, stderrText)
                    .arg(status)
                    .toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QByteArray argsOf(const QString& name) {
        QFile f(m_bin.filePath(name) + QStringLiteral(".args"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_bin.isValid());
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }
    void cleanup() {
        for (const QString& n : QDir(m_bin.path()).entryList(QDir::Files)) QFile::remove(m_bin.filePath(n));
    }

    // xdg-email makes each line end of the body a CR LF of the mailto: address itself.
    void mailBodyReachesXdgEmailWithLineFeeds() {
        fake(QStringLiteral("xdg-email"), 0);
        ErrorMail mail{{QStringLiteral("pomoc@zilk.pl")},
                       QStringLiteral("Temat"),
                       QStringLiteral("Witam\r\n   dla: \r\nZ poważaniem\r\n"),
                       {}};
        TMyExceptionControl::sendMailWithXdgEmail(mail);
        const QByteArray args = argsOf(QStringLiteral("xdg-email"));
        QVERIFY2(!args.contains('\r'), args.constData());
        QVERIFY2(args.contains(QStringLiteral("--body\nWitam\n   dla: \nZ poważaniem\n").toUtf8()),
                 args.constData());
        QVERIFY2(args.endsWith("pomoc@zilk.pl\n"), args.constData());
    }

    void mailWithoutAMailClientFails() {
        const ErrorMail mail{{}, QStringLiteral(" "), QStringLiteral("x"), {}};
        // xdg-email finds no client ...
        fake(QStringLiteral("xdg-email"), 3, QStringLiteral("xdg-email: no method available"));
        QVERIFY_THROWS_EXCEPTION(KvError, TMyExceptionControl::sendMailWithXdgEmail(mail));
        // ... or is not there at all.
        QFile::remove(m_bin.filePath(QStringLiteral("xdg-email")));
        QVERIFY_THROWS_EXCEPTION(KvError, TMyExceptionControl::sendMailWithXdgEmail(mail));
    }

    void fileWithoutAProgramIsToldByName() {
        const QString file = QStringLiteral("/tmp/Wydruk zwierząt.xls");
        QStringList told;
        // No program associated: xdg-open ends with status 3.
        fake(QStringLiteral("xdg-open"), 3, QStringLiteral("xdg-open: no method available for opening"));
        openWithAssociatedProgram(file, [&](const QString& m) { told << m; });
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told[0],
                 QStringLiteral("Nie można otworzyć pliku /tmp/Wydruk zwierząt.xls: w systemie nie ma "
                                "programu przypisanego do plików tego rodzaju. Plik jest zapisany; "
                                "otwórz go innym programem.\n"
                                "Szczegóły: xdg-open: no method available for opening"));
        QCOMPARE(argsOf(QStringLiteral("xdg-open")), (file + u'\n').toUtf8());

        // No xdg-open at all.
        QFile::remove(m_bin.filePath(QStringLiteral("xdg-open")));
        openWithAssociatedProgram(file, [&](const QString& m) { told << m; });
        QTRY_COMPARE(told.size(), 2);
        QVERIFY2(told[1].startsWith(QStringLiteral("Nie można otworzyć pliku /tmp/Wydruk zwierząt.xls: ")),
                 qPrintable(told[1]));
    }
};

int main(int argc, char** argv) {
    KvApplication app(argc, argv);
    TestSystemCalls t;
    return QTest::qExec(&t, argc, argv);
}

#include "SystemCallsTest.moc"
