/*
 * Shows one error report and passes it on, to the clipboard or as a mail. The caller constructs
 * the dialog, fills it with setReport and may set screenshotFile before running it; showing it
 * then decides whether BSend is enabled. Both send buttons and a plain Enter lead to composeMail,
 * which reads the widgets at that moment, so text typed into Memo1 is included. The control
 * supplies the recipients and optional replacements for the mail client and the connection test;
 * with a null control the system defaults are used.
 */
#include "framework/gui/TFExceptionDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "framework/core/AppPaths.h"
#include "framework/core/Connectivity.h"
#include "framework/core/Utils.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/KvApplication.h"
#include "framework/gui/TMyExceptionControl.h"

namespace kv {

namespace {
const QString kSendHint =
    QStringLiteral("Wysyła pocztą elektroniczną informację o błędzie\ndo producenta programu.");

// The parent owns the label. A default-constructed colour is invalid and leaves the palette's text
// colour alone, so only tinted labels need to pass one.
QLabel* makeLabel(const QString& text, QWidget* parent, QColor colour = {}, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (colour.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
}  // namespace

// The child widgets are freed with the dialog. BSend gets its caption and enabled state in
// showEvent, so it has no text until then.
TFExceptionDlg::TFExceptionDlg(TMyExceptionControl* control, QWidget* parent)
    : QDialog(parent), m_control(control) {
    setObjectName(QStringLiteral("FExceptionDlg"));
    setWindowTitle(QStringLiteral("Obsługa błędów"));
    setMinimumSize(400, 230);
    resize(600, 520);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    lblHeading = makeLabel(
        QStringLiteral("W programie wystąpił poważny błąd.\nProszę przekazać tę informację do producenta:"),
        this, QColor(215, 0, 0), true);
    lblHeading->setAlignment(Qt::AlignCenter);
    root->addWidget(lblHeading);

    MDescription = new QPlainTextEdit(this);
    MDescription->setObjectName(QStringLiteral("MDescription"));
    MDescription->setReadOnly(true);
    MDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines scroll sideways instead of wrapping, which keeps each call stack entry on one
    // line.
    MDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
    root->addWidget(MDescription, 3);

    root->addWidget(makeLabel(QStringLiteral("Dodatkowe informacje:"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    root->addWidget(Memo1, 1);

    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(makeLabel(QStringLiteral("Twój adres e-mail:"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    mailRow->addWidget(Edit1, 1);
    root->addLayout(mailRow);
    root->addWidget(
        makeLabel(QStringLiteral("Wysyłając raport, podaj swój adres e-mail do kontaktu – bez niego nie "
                                 "będziemy mogli odpowiedzieć."),
                  this, QColor(128, 0, 0)));
    root->addWidget(makeLabel(QStringLiteral("Nie akceptujemy załącznikow mail-i w formacie MS Office"), this,
                              QColor(255, 0, 0)));

    auto* buttons = new QHBoxLayout;
    BSend = new QPushButton(this);
    BSend->setObjectName(QStringLiteral("BSend"));
    BSend->setToolTip(kSendHint);
    BCopy = new QPushButton(QStringLiteral("&Kopiuj"), this);
    BCopy->setObjectName(QStringLiteral("BCopy"));
    BCopy->setToolTip(QStringLiteral("Kopiuje do schowka informację o błędzie."));
    BClose = new QPushButton(QStringLiteral("&Zamknij"), this);
    BClose->setObjectName(QStringLiteral("BClose"));
    BClose->setToolTip(QStringLiteral("Zamyka to okno..."));
    Button1 = new QPushButton(QStringLiteral("Wyślij O&utlookiem"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(kSendHint);
    // A focused auto-default button clicks itself on Enter. With that off, the key travels on to
    // keyPressEvent, so Enter on BClose sends instead of closing.
    for (QPushButton* b : {BSend, BCopy, BClose, Button1}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(BSend, &QPushButton::clicked, this, &TFExceptionDlg::BSendClick);
    connect(BCopy, &QPushButton::clicked, this, &TFExceptionDlg::BCopyClick);
    connect(BClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TFExceptionDlg::Button1Click);

    // The window sees keys first: a plain Enter sends from the free-text field too, where
    // Shift+Enter still starts a new line.
    Memo1->installEventFilter(this);

    setTabOrder(Edit1, Memo1);
    Edit1->setFocus();
}

namespace {
// Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before the test.
// Shift, Ctrl or Alt leave a bit set and give false.
bool isPlainEnter(const QKeyEvent* e) {
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
           (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}  // namespace

// Memo1 would consume Enter as a line break and keyPressEvent would not see it. Returning true
// keeps the key from the editor; other keys go on unchanged.
bool TFExceptionDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Memo1 && e->type() == QEvent::KeyPress && isPlainEnter(static_cast<QKeyEvent*>(e))) {
        e->accept();
        BSendClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TFExceptionDlg::setReport(const QStringList& report) {
    MDescription->setPlainText(report.join(QLatin1Char('\n')));
}

// Reads back from the widget, so copying and mailing use exactly the text on display.
QString TFExceptionDlg::reportText() const {
    return MDescription->toPlainText();
}

void TFExceptionDlg::showEvent(QShowEvent* e) {
    BSend->setText(QStringLiteral("Wyślij programem: '") + qs(ProgramDisplayName) + QStringLiteral("'"));
    // The control's own test wins when it has one; the system is asked only when the control or
    // its function is missing.
    const bool online = m_control && m_control->internetConnected ? m_control->internetConnected()
                                                                  : systemHasInternetConnection();
    BSend->setEnabled(online);
    if (QWidget* p = parentWidget()) {
        // The offset is half the dialog's size, which puts its centre on the parent's. With the
        // parent's centre at (500,400) and a dialog of 600 x 520, rect().center() is (299,259) and
        // the dialog moves to (201,141).
        const QRect pg = p->window()->frameGeometry();
        move(pg.center() - rect().center());
    }
    QDialog::showEvent(e);
    Edit1->setFocus();
}

void TFExceptionDlg::keyPressEvent(QKeyEvent* e) {
    // Enter sends even when the send button is disabled.
    if (isPlainEnter(e)) {
        e->accept();
        BSendClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Does nothing without a control or a configured address. Button1Click has no such test and
// composes the mail even then, with an empty recipient list.
void TFExceptionDlg::BSendClick() {
    if (m_control && !m_control->EmailAddress.isEmpty()) composeMail();
}

void TFExceptionDlg::Button1Click() {
    composeMail();
}

// Only the report is copied; what the user typed into Memo1 stays out.
void TFExceptionDlg::BCopyClick() {
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(reportText());
}

// Failures derived from std::exception end here in an error box, so an unreachable mail client
// does not escape the click handler and open a second report over this one.
void TFExceptionDlg::composeMail() {
    HourglassCursor busy;
    const ErrorMail mail = TMyExceptionControl::composeMail(
        m_control ? m_control->EmailAddress : QString(), Memo1->toPlainText(), reportText(), screenshotFile);
    // A mail client that cannot be reached is told once, with what to do instead; it is no
    // second fault of the program.
    try {
        if (m_control && m_control->sendMail)
            m_control->sendMail(mail);
        else
            TMyExceptionControl::sendMailWithSystemClient(mail, this);
    } catch (const std::exception& e) {
        // Trimming makes an address of blanks count as empty, so the message then names the
        // producer in general instead of ending in a blank address.
        const QString address = m_control ? m_control->EmailAddress.trimmed() : QString();
        QString text = QStringLiteral(
            "Nie udało się otworzyć programu pocztowego, więc raportu nie wysłano. "
            "Skopiuj raport przyciskiem „Kopiuj” i wyślij go ");
        text += address.isEmpty() ? QStringLiteral("do producenta programu.")
                                  : QStringLiteral("na adres: ") + address + QLatin1Char('.');
        text += QStringLiteral("\nSzczegóły: ") + QString::fromUtf8(e.what());
        TMyExceptionControl::showErrorBox(text);
    }
    // Lets pending events run while `busy` still holds the hourglass, as it is released only when
    // the function returns.
    QCoreApplication::processEvents();
}

}  // namespace kv
