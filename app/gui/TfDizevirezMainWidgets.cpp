// Building the main window's components: the toolbar, the two groups of fields, the error log,
// the page control with the total and herd tabs and their grids, and the status bar panels.

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/DeclaredMaximaLook.h"
#include "app/gui/ErrorMemo.h"
#include "app/gui/FlowRow.h"
#include "app/gui/TfDizevirezMain.h"
#include "framework/core/AppPaths.h"
#include "framework/gui/ProducerNumberValidator.h"
#include "framework/gui/QtText.h"
#include "framework/gui/TdmupfwStorage.h"

namespace kv::gui {
namespace {

// Pads with zeros to at least two digits, so slot 3 gives "03" and slot 12 gives "12". The object
// names of the slots' pages, inner tabs and grids end in this text, such as "tsStado03" and
// "gridRZ03".
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Puts a caption to the left of a field and returns the pair as one widget to place in a row.
// Adding the field to the box's layout makes the box its parent, whatever parent it was created
// with. The stretch of 1 gives the field all width the caption does not need.
QWidget* labelled(const QString& caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setBuddy(field);
    l->addWidget(label);
    l->addWidget(field, 1);
    return box;
}

// The picture of an ellipsis button: three dots.
QIcon ellipsisIcon() {
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels until it is filled, so without this the unpainted parts
    // could show rubbish. The two icons below start the same way.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    // The dots start 4 pixels apart and are 2.4 wide, which leaves 1.6 pixels clear between them.
    for (int x : {3, 7, 11}) painter.drawEllipse(QRectF(x, 10, 2.4, 2.4));
    return QIcon(pixmap);
}

// The picture of "Archiwum": a filing box with its drawer handle.
QIcon archiveIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(110, 76, 30));
    painter.setBrush(QColor(222, 184, 120));
    painter.drawRect(1, 2, 13, 4);
    painter.drawRect(2, 6, 11, 8);
    painter.setBrush(QColor(110, 76, 30));
    painter.drawRect(6, 8, 3, 1);
    return QIcon(pixmap);
}

// Draws a white sheet with four text lines, at y = 4, 6, 8 and 10, and a green tick. The tick
// comes last because it crosses the sheet's lower right corner and must lie on top of it.
QIcon documentsIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(60, 80, 120));
    painter.setBrush(Qt::white);
    painter.drawRect(3, 1, 10, 13);
    for (int y = 4; y <= 11; y += 2) painter.drawLine(5, y, 11, y);
    painter.setPen(QColor(40, 140, 60));
    painter.drawLine(9, 12, 10, 13);
    painter.drawLine(10, 13, 14, 9);
    return QIcon(pixmap);
}

QFrame* separator(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// The columns of the total's grid of animals, in the order shown. The field names are also the
// keys by which herdColumns picks its columns, and "ZAZNACZONE" is named again as the mark field
// in buildSlotContents, so a renamed field has to change in those places as well.
std::vector<GridColumn> totalColumns() {
    return {
        {QStringLiteral("ZAZNACZONE"), QStringLiteral("Z"), true, true, 40},
        {QStringLiteral("STADO"), QStringLiteral("Stado"), false, false, 70},
        {QStringLiteral("NumerIdentyfikacyjny"), QStringLiteral("Numer identyfikacyjny"), false, false, 150},
        {QStringLiteral("Plec"), QStringLiteral("Plec"), false, false, 80},
        {QStringLiteral("DataUrodzenia"), QStringLiteral("Data urodzenia"), false, false, 110},
        {QStringLiteral("Wiek"), QStringLiteral("Wiek"), false, false, 60},
        {QStringLiteral("TypUzytkowy"), QStringLiteral("Typ uzytkowy"), false, false, 120},
        {QStringLiteral("KierunekUzytkowania"), QStringLiteral("Kierunek uzytkowania"), false, false, 140},
        {QStringLiteral("Rozpatrzono"), QStringLiteral("Rozpatrzono"), false, false, 90},
        {QStringLiteral("GdzieRozpatrzono"), QStringLiteral("Gdzie rozpatrzono"), false, false, 260},
        {QStringLiteral("CzyMatka"), QStringLiteral("Czy matka"), false, false, 80}};
}

// The herd grids show the total's columns without "Z" and "Stado", "Czy matka" before
// "Gdzie rozpatrzono".
std::vector<GridColumn> herdColumns() {
    std::vector<GridColumn> all = totalColumns();
    // Finds a column by its exact field name and returns a copy. A name that totalColumns does not
    // have gives a default-constructed column, not an error, so a misspelling would show only in
    // the finished grid.
    auto take = [&all](const char* field) {
        for (const GridColumn& c : all)
            if (c.field == QLatin1String(field)) return c;
        return GridColumn{};
    };
    std::vector<GridColumn> out;
    // The order of this list is the order of the herd grid's columns. Captions and widths come
    // from totalColumns, so a change there reaches the herd grids too.
    for (const char* f : {"NumerIdentyfikacyjny", "Plec", "DataUrodzenia", "Wiek", "TypUzytkowy",
                          "KierunekUzytkowania", "Rozpatrzono", "CzyMatka", "GdzieRozpatrzono"})
        out.push_back(take(f));
    return out;
}

// The columns that the group grids of the total and of the herds have in common. For slot 0
// buildSlotContents appends one more, so this list must stay valid for the herds as well.
std::vector<GridColumn> groupColumns() {
    return {{QStringLiteral("GT"), QStringLiteral("GT"), false, false, 320},
            {QStringLiteral("ZakresWieku"), QStringLiteral("ZakresWieku"), false, false, 160},
            {QStringLiteral("Ilosc"), QStringLiteral("Ilosc"), false, false, 80},
            {QStringLiteral("IloscPom"), QStringLiteral("Inf. dod."), false, false, 80}};
}

// Enter in a login field starts the download, as the button beside the fields would. The key is
// taken before the line edit, whose validator would drop Enter on a number not yet whole.
class EnterStartsDownload final : public QObject {
  public:
    // The filter does not own the button; the parent owns the filter. It does nothing until it is
    // installed on a field, and one filter can serve several fields.
    EnterStartsDownload(QPushButton* button, QObject* parent) : QObject(parent), m_button(button) {}

  protected:
    // Returning true ends the key's journey here, so the field never sees it. Every other event
    // goes to the base class, which lets it through. On a disabled button click() does nothing,
    // yet the key is still taken, so Enter has no effect then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so
            // both are tested.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPushButton* m_button;
};

// Counts the animals and sums the mothers' column. One list serves the total's and the herds'
// grids, so its fields must be present in both totalColumns and herdColumns.
const std::vector<GridSummary> kReadOutSummaries = {
    {QStringLiteral("NumerIdentyfikacyjny"), GridSummary::Count},
    {QStringLiteral("CzyMatka"), GridSummary::Sum}};
const std::vector<GridSummary> kGroupSummaries = {{QStringLiteral("GT"), GridSummary::Count},
                                                  {QStringLiteral("Ilosc"), GridSummary::Sum}};

}  // namespace

// Builds the content from top to bottom, and the order matters beyond the layout. The date fields
// must exist before cxDateEdit1 copies their format, and the toolbar, the download button and the
// total's buttons before buildShortcuts uses them. The status bar's panels are made separately, in
// buildStatusBar.
void TfDizevirezMain::buildWindow() {
    QWidget* content = contentArea();
    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Toolbar alone on its row.
    dxBarManager1Bar1 = new QToolBar(content);
    dxBarManager1Bar1->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    dxBarManager1Bar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Creates a named action owned by the window and connects it, but places it nowhere: it
    // appears only once it is added to the toolbar or the menu. Within this function the lambda
    // hides QWidget::addAction, which buildShortcuts uses under the same name.
    auto addAction = [this](const char* name, const QString& caption, void (TfDizevirezMain::*slot)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    dxBarButton3 = addAction("dxBarButton3", QStringLiteral("Export rozczytanych zwierząt"),
                             &TfDizevirezMain::dxBarButton3Click);
    dxBarButton2 = addAction("dxBarButton2", QStringLiteral("Export grup technologicznych"),
                             &TfDizevirezMain::dxBarButton2Click);
    dxBarButton4 = addAction("dxBarButton4", QStringLiteral("Wydruk rozczytanych zwierząt"),
                             &TfDizevirezMain::dxBarButton4Click);
    dxBarButton5 = addAction("dxBarButton5", QStringLiteral("Wydruk grup technologicznych"),
                             &TfDizevirezMain::dxBarButton5Click);
    dxBarButton6 =
        addAction("dxBarButton6", QStringLiteral("Parametry"), &TfDizevirezMain::dxBarButton6Click);
    dxBarButton7 =
        addAction("dxBarButton7", QStringLiteral("O programie"), &TfDizevirezMain::dxBarButton7Click);
    dxBarManager1Bar1->addAction(dxBarButton3);
    dxBarManager1Bar1->addAction(dxBarButton2);
    dxBarManager1Bar1->addAction(dxBarButton4);
    dxBarManager1Bar1->addAction(dxBarButton5);
    dxBarSubItem1 = new QToolButton(dxBarManager1Bar1);
    dxBarSubItem1->setObjectName(QStringLiteral("dxBarSubItem1"));
    dxBarSubItem1->setText(QStringLiteral("Ustawienia"));
    // InstantPopup opens the menu on a plain press, since this button has no command of its own.
    // "Parametry" and "O programie" are reached on the toolbar only through this menu.
    dxBarSubItem1->setPopupMode(QToolButton::InstantPopup);
    auto* settingsMenu = new QMenu(dxBarSubItem1);
    settingsMenu->addAction(dxBarButton6);
    settingsMenu->addSeparator();
    settingsMenu->addAction(dxBarButton7);
    dxBarSubItem1->setMenu(settingsMenu);
    dxBarManager1Bar1->addWidget(dxBarSubItem1);
    dxBarArchiwum =
        addAction("dxBarArchiwum", QStringLiteral("Archiwum"), &TfDizevirezMain::dxBarArchiwumClick);
    dxBarArchiwum->setIcon(archiveIcon());
    dxBarManager1Bar1->addAction(dxBarArchiwum);
    dxBarDokumenty =
        addAction("dxBarDokumenty", QStringLiteral("Dokumenty"), &TfDizevirezMain::dxBarDokumentyClick);
    dxBarDokumenty->setIcon(documentsIcon());
    dxBarManager1Bar1->addAction(dxBarDokumenty);
    root->addWidget(dxBarManager1Bar1);

    // "Dane do logowania"
    auto* loginGroup = new QGroupBox(QStringLiteral("Dane do logowania"), content);
    loginGroup->setObjectName(QStringLiteral("lcLogin"));
    lcLogin = loginGroup;
    auto* lg = new QHBoxLayout(loginGroup);
    cxButton6 = new QToolButton(loginGroup);
    cxButton6->setObjectName(QStringLiteral("cxButton6"));
    cxButton6->setText(QStringLiteral("Wybór producenta"));
    connect(cxButton6, &QToolButton::clicked, this, &TfDizevirezMain::cxButton6Click);
    edUser = new QLineEdit(loginGroup);
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword = new QLineEdit(loginGroup);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the desktop style would draw.
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edPasswordButton = edPassword->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
    edPasswordButton->setObjectName(QStringLiteral("edPasswordButton"));
    edPasswordButton->setText(QStringLiteral("…"));
    connect(edPasswordButton, &QAction::triggered, this, [this] {
        // cxButtonEdit1PropertiesButtonClick: masked and plain in turn.
        edPassword->setEchoMode(edPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
    });
    edNumerProducenta = new QLineEdit(loginGroup);
    edNumerProducenta->setObjectName(QStringLiteral("edNumerProducenta"));
    // Nine digits; no maximum length of the field, which would cut a pasted "PL 012345678" before
    // the validator drops its "PL" and blanks.
    edNumerProducenta->setValidator(new ProducerNumberValidator(edNumerProducenta));
    // edNumerProducentaPropertiesChange: another producer, so the name no longer applies.
    connect(edNumerProducenta, &QLineEdit::textChanged, this, [this] {
        // textChanged also fires when the program sets the text, so code that fills in both fields
        // must set the number first, or the name is wiped again. The textEdited handler below
        // fires only for the user's own editing, so maxima kept for a picked producer survive the
        // number being set by the program.
        edNazwa->clear();
        // The exports and prints go on naming the downloaded producer; the user sees which.
        const std::string downloaded = m_session.tables().downloadedProducer();
        // This runs at each change of the text, so an unfinished number already counts as a
        // different producer. With data held for 012345678, deleting the last digit brings up the
        // message. Without a downloaded producer, or with the same number, the status is left as
        // it is.
        if (!downloaded.empty() && downloaded != us(edNumerProducenta->text()))
            Set_Status_Info(sbStatus, QStringLiteral("Dane dotyczą producenta ") + qs(downloaded));
    });
    // Maxima declared for the producer picked from the list are not those of one typed in.
    connect(edNumerProducenta, &QLineEdit::textEdited, this, [this] { m_maksima = {}; });
    edNazwa = new QLineEdit(loginGroup);
    edNazwa->setObjectName(QStringLiteral("edNazwa"));
    lg->addWidget(cxButton6);
    lg->addWidget(labelled(QStringLiteral("Login"), edUser, loginGroup));
    lg->addWidget(labelled(QStringLiteral("Hasło"), edPassword, loginGroup));
    lg->addWidget(labelled(QStringLiteral("Nr producenta (bez PL)"), edNumerProducenta, loginGroup));
    // Only the name has a stretch in this row, so spare width goes to it and the short fields keep
    // their natural size.
    lg->addWidget(labelled(QStringLiteral("Nazwa"), edNazwa, loginGroup), 1);
    root->addWidget(loginGroup);

    // "Dane do dobrostanu"
    auto* welfareGroup = new QGroupBox(QStringLiteral("Dane do dobrostanu"), content);
    welfareGroup->setObjectName(QStringLiteral("lcDobrostan"));
    lcDobrostan = welfareGroup;
    // On a narrow screen the controls go on in a second row instead of widening the window.
    auto* wg = new FlowRow(welfareGroup);
    edStanDanychNaDzien = new DateField(welfareGroup);
    edStanDanychNaDzien->setObjectName(QStringLiteral("edStanDanychNaDzien"));
    edDizevirezNaDzien = new DateField(welfareGroup);
    edDizevirezNaDzien->setObjectName(QStringLiteral("edDizevirezNaDzien"));
    edDobrKrowMamek = new QCheckBox(QStringLiteral("krów mamek"), welfareGroup);
    edDobrKrowMamek->setObjectName(QStringLiteral("edDobrKrowMamek"));
    edDobrOpasow = new QCheckBox(QStringLiteral("opasów"), welfareGroup);
    edDobrOpasow->setObjectName(QStringLiteral("edDobrOpasow"));
    edDobrKrow = new QCheckBox(QStringLiteral("krów mlecznych"), welfareGroup);
    edDobrKrow->setObjectName(QStringLiteral("edDobrKrow"));
    cxButton1 = new QPushButton(QStringLiteral("Pobieranie danych"), welfareGroup);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    connect(cxButton1, &QPushButton::clicked, this, &TfDizevirezMain::cxButton1Click);
    cxButton2 = new QPushButton(QStringLiteral("Czyszczenie danych"), welfareGroup);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    connect(cxButton2, &QPushButton::clicked, this, &TfDizevirezMain::cxButton2Click);
    wg->addWidget(labelled(QStringLiteral("Stan zwierząt na dzień"), edStanDanychNaDzien, welfareGroup));
    wg->addWidget(labelled(QStringLiteral("Dizevirez na dzień"), edDizevirezNaDzien, welfareGroup));
    wg->addWidget(separator(welfareGroup));
    wg->addWidget(edDobrKrowMamek);
    wg->addWidget(edDobrOpasow);
    wg->addWidget(edDobrKrow);
    wg->addWidget(separator(welfareGroup));
    wg->addWidget(cxButton1);
    wg->addWidget(cxButton2);
    root->addWidget(welfareGroup);

    // "Błąd"
    lcErrors = new QGroupBox(QStringLiteral("Błąd"), content);
    lcErrors->setObjectName(QStringLiteral("lcErrors"));
    auto* eg = new QVBoxLayout(lcErrors);
    eg->setContentsMargins(6, 2, 6, 4);
    mErrors = new ErrorMemo(lcErrors);
    mErrors->setObjectName(QStringLiteral("mErrors"));
    mErrors->setReadOnly(true);
    mErrors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eg->addWidget(mErrors);
    root->addWidget(lcErrors);

    // Page control: "Ogółem", twenty herds, "Pobrane dane".
    cxPageControl1 = new QTabWidget(content);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    // Pages are added in slot order, so a slot's tab index equals its number: 0 is the total and 1
    // upwards are herds. The herd pages are empty and untitled here; ensureHerdTabs fills them
    // when they are needed. "Pobrane dane" is added afterwards and so comes last.
    for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
        QWidget* page = buildSlotPage(slot);
        cxPageControl1->addTab(page, slot == 0 ? QStringLiteral("Ogółem") : QString());
    }
    // The total is the only slot filled at once. This call also creates cxButton3, cxButton4,
    // cxButton5 and cxButton7, whose pointers buildShortcuts uses below.
    buildSlotContents(0);
    cxTabSheet1 = new QWidget(cxPageControl1);
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* ll = new QVBoxLayout(cxTabSheet1);
    mLoaded = new QPlainTextEdit(cxTabSheet1);
    mLoaded->setObjectName(QStringLiteral("mLoaded"));
    mLoaded->setReadOnly(true);
    mLoaded->setLineWrapMode(QPlainTextEdit::NoWrap);
    ll->addWidget(mLoaded);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("Pobrane dane"));
    root->addWidget(cxPageControl1, 1);

    // Only used to write today's date as the date fields show it.
    cxDateEdit1 = new QDateEdit(content);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    // The format is taken from the visible date field, so both write a date alike even if that
    // field's format changes. This widget is in no layout and stays hidden.
    cxDateEdit1->setDisplayFormat(edStanDanychNaDzien->editor()->displayFormat());
    cxDateEdit1->hide();

    // Must follow all the buttons and toolbar actions: it reads their object names and captions,
    // not only their pointers.
    buildShortcuts();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer ticks once a second when running, but it is only prepared here, not started.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfDizevirezMain::Timer1Timer);
}

// Gives the commands their keys and writes each key into the tooltip. Every shortcut becomes a
// separate window action that passes the press on to the button or toolbar action, so the handler
// connected there stays the single way into the command.
void TfDizevirezMain::buildShortcuts() {
    // One filter watches both fields. edUser is not among them, so Enter there does not start a
    // download.
    auto* enter = new EnterStartsDownload(cxButton1, this);
    edPassword->installEventFilter(enter);
    edNumerProducenta->installEventFilter(enter);

    // The window's own actions, not the buttons' shortcuts: the buttons under "Ogółem" are
    // hidden while another tab is shown, and a hidden button's shortcut does not fire. A
    // command that is disabled (another one runs) ignores its key as its button would.
    const auto keyText = [](const QKeySequence& key) { return key.toString(QKeySequence::NativeText); };
    // A key may stand only once in this table and the toolbar's table together. Qt treats a
    // shortcut shared by two enabled actions of a window as ambiguous and triggers neither.
    const std::pair<QAbstractButton*, QKeySequence> buttons[] = {
        {cxButton1, QKeySequence(Qt::Key_F5)},
        {cxButton6, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {cxButton3, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {cxButton4, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {cxButton7, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {cxButton5, QKeySequence(Qt::CTRL | Qt::Key_P)},
    };
    for (const auto& [button, key] : buttons) {
        auto* a = new QAction(this);
        // The name is built from the button's, for example "accxButton1", which is why the button
        // must be named already.
        a->setObjectName(QStringLiteral("ac") + button->objectName());
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // m_commandRunning is read when the key is pressed, not when the connection is made. The
        // button is copied into b because C++17 does not let a lambda capture a structured binding
        // directly. As the connection's context, the button also ends the connection when it is
        // destroyed.
        connect(a, &QAction::triggered, button, [this, b = button] {
            if (!m_commandRunning) b->click();
        });
        // This is QWidget::addAction on the window. A shortcut works only while its action belongs
        // to a widget; being a child object of the window is not enough.
        addAction(a);
        // Gives, for example, "Pobieranie danych (F5)", with the key written as the platform
        // writes it.
        button->setToolTip(button->text() + QStringLiteral(" (") + keyText(key) + QLatin1Char(')'));
    }
    const std::pair<QAction*, QKeySequence> toolbar[] = {
        {dxBarButton3, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {dxBarButton2, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {dxBarButton4, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {dxBarButton5, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {dxBarButton7, QKeySequence(Qt::Key_F1)},
        {dxBarArchiwum, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {dxBarDokumenty, QKeySequence(Qt::CTRL | Qt::Key_D)},
    };
    for (const auto& [action, key] : toolbar) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("ac") + action->objectName());
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, action, [this, target = action] {
            // Disabling a toolbar disables its widgets but not the actions behind them, so
            // trigger() would still run the command. The toolbar's state therefore has to be asked
            // for explicitly.
            if (!m_commandRunning && dxBarManager1Bar1->isEnabled()) target->trigger();
        });
        addAction(a);
        action->setToolTip(action->text() + QStringLiteral(" (") + keyText(key) + QLatin1Char(')'));
    }
}

// Makes only the shell of a slot: a named page with an empty layout, recorded in m_slotPages.
// buildSlotContents later adds to that layout, so this must have run for the slot first.
QWidget* TfDizevirezMain::buildSlotPage(int slot) {
    auto* page = new QWidget(cxPageControl1);
    page->setObjectName(QStringLiteral("tsStado") + twoDigits(slot));
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    m_slotPages[static_cast<size_t>(slot)] = page;
    return page;
}

// Fills herd pages until at least count of them are ready. Pages are never taken down: with two
// built, a count of 5 builds slots 3, 4 and 5, and a later count of 3 does nothing. The cap is one
// below the number of slots because slot 0 is the total.
void TfDizevirezMain::ensureHerdTabs(int count) {
    count = std::min(count, core::HerdSlotCount - 1);
    while (m_herdTabsBuilt < count) {
        // Incrementing first makes the first herd slot 1, leaving slot 0 to the total.
        const int slot = ++m_herdTabsBuilt;
        buildSlotContents(slot);
        QWidget& page = *m_slotPages[static_cast<size_t>(slot)];
        // The window's controls got their looks when it was shown; these come later.
        applyControlLooks(page);
        // The keyboard goes through the tab's controls after those of the tab before, as if
        // they had been built with the window, not after the status bar.
        std::vector<QWidget*> focusable;
        QWidget* previous = nullptr;
        // The focus chain is a ring, so starting after the window and stopping on reaching it
        // again visits each widget once. The pass collects the new page's Tab stops in their
        // present order and keeps the last one of the page before, which for slot 1 is the
        // total's. Nothing is moved during the walk, since setTabOrder changes the very chain
        // being followed.
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus)) continue;
            if (page.isAncestorOf(w))
                focusable.push_back(w);
            else if (m_slotPages[static_cast<size_t>(slot - 1)]->isAncestorOf(w))
                previous = w;
        }
        // Each widget is put directly behind the one before it, which keeps their order. If the
        // preceding page has no Tab stop, the first widget stays where it is and the others follow
        // it.
        for (QWidget* w : focusable) {
            if (previous) setTabOrder(previous, w);
            previous = w;
        }
    }
}

// Holds back or resumes the updates of all grids built so far. The flag is kept so that a grid
// built in the meantime can join in: buildSlotContents calls beginUpdate on it, and the endUpdate
// made here later then has its counterpart.
void TfDizevirezMain::setGridsSuspended(bool suspended) {
    m_gridsSuspended = suspended;
    for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
        for (DataGrid* grid : {m_rzGrids[static_cast<size_t>(slot)], m_gtGrids[static_cast<size_t>(slot)]}) {
            // Herd slots not filled yet have no grids, and their entries are null.
            if (!grid) continue;
            if (suspended)
                grid->beginUpdate();
            else
                grid->endUpdate();
        }
    }
}

// Fills a slot's page with two inner tabs, the animals and the technological groups, each with a
// grid over the session's table for that slot. Call it once for a slot, after buildSlotPage. Slot
// 0 also gets the button row, the mark column, the declared maxima and the marking of exceeded
// rows.
void TfDizevirezMain::buildSlotContents(int slot) {
    QWidget* page = m_slotPages[static_cast<size_t>(slot)];
    auto* inner = new QTabWidget(page);
    inner->setObjectName(QStringLiteral("pcStado") + twoDigits(slot));

    auto* readOut = new QWidget(inner);
    readOut->setObjectName(QStringLiteral("tsRZ") + twoDigits(slot));
    auto* rl = new QVBoxLayout(readOut);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    core::MemTable& rz = m_session.tables().mdRZ(slot);
    auto* rzGrid =
        new DataGrid(rz, slot == 0 ? totalColumns() : herdColumns(), kReadOutSummaries, slot == 0, readOut);
    rzGrid->setObjectName(QStringLiteral("gridRZ") + twoDigits(slot));
    if (slot == 0) {
        rzGrid->view()->setObjectName(QStringLiteral("dbBandView"));
        rzGrid->model()->setMarkField(QStringLiteral("ZAZNACZONE"));
        totalButtonRow = new QWidget(readOut);
        totalButtonRow->setObjectName(QStringLiteral("pnlTotalButtons"));
        auto* bl = new QHBoxLayout(totalButtonRow);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(0);
        // The lambda reads the member totalButtonRow for the parent, so the row must be created
        // before the first button.
        auto makeButton = [this](const char* name, const QString& caption,
                                 void (TfDizevirezMain::*slotFn)()) {
            auto* b = new QPushButton(caption, totalButtonRow);
            b->setObjectName(QString::fromLatin1(name));
            connect(b, &QPushButton::clicked, this, slotFn);
            return b;
        };
        cxButton3 = makeButton("cxButton3", QStringLiteral("Zmiana kierunku użytkowania"),
                               &TfDizevirezMain::cxButton3Click);
        cxButton4 = makeButton("cxButton4", QStringLiteral("Export XLS"), &TfDizevirezMain::cxButton4Click);
        cxButton7 = makeButton("cxButton7", QStringLiteral("Export CSV"), &TfDizevirezMain::cxButton7Click);
        cxButton5 = makeButton("cxButton5", QStringLiteral("Wydruk"), &TfDizevirezMain::cxButton5Click);
        // Each directly to the right of the previous one.
        for (auto* b : {cxButton3, cxButton4, cxButton7, cxButton5}) bl->addWidget(b);
        // The stretch at the end takes the spare width, so the buttons stay together at the left.
        bl->addStretch(1);
        // Added before the grid, so the row stands above it. The grid's stretch of 1 then gives it
        // all the remaining height.
        rl->addWidget(totalButtonRow);
    }
    rl->addWidget(rzGrid, 1);
    inner->addTab(readOut, QStringLiteral("Rozczytane zwierzęta"));

    auto* groupPage = new QWidget(inner);
    groupPage->setObjectName(QStringLiteral("tsGT") + twoDigits(slot));
    auto* gl = new QVBoxLayout(groupPage);
    gl->setContentsMargins(0, 0, 0, 0);
    std::vector<GridColumn> gtColumns = groupColumns();
    // The maxima of the last download stand beside the total's groups.
    const MaximaSource maksima = [this]() -> const core::KntrhMaksima& {
        // The source returns a reference, so the fallback must outlive the call; a static object
        // does, a local one would not. The session is asked at each call, so the maxima of a later
        // download are found without rebuilding the grid.
        static const core::KntrhMaksima none;
        return m_session.bound() ? m_session.download().maksima() : none;
    };
    // Appended after the four common columns, and only for the total, so it stands at the right
    // end.
    if (slot == 0) gtColumns.push_back(declaredColumn(m_session.tables().mdGT(slot), maksima));
    auto* gtGrid = new DataGrid(m_session.tables().mdGT(slot), gtColumns, kGroupSummaries, false, groupPage);
    if (slot == 0) {
        markExceededRows(*gtGrid, maksima);
        showDeclared(*gtGrid, {});
    }
    gtGrid->setObjectName(QStringLiteral("gridGT") + twoDigits(slot));
    gl->addWidget(gtGrid);
    inner->addTab(groupPage, QStringLiteral("Grupy technologiczne"));
    page->layout()->addWidget(inner);

    // A grid built while a command runs is disabled like the others, and one built during a
    // download waits for its end like the others.
    rzGrid->view()->setEnabled(!m_commandRunning);
    if (m_gridsSuspended) {
        rzGrid->beginUpdate();
        gtGrid->beginUpdate();
    }
    // From here on setGridsSuspended reaches these grids. Any suspension already in force was
    // applied just above, so begin and end calls stay matched.
    m_innerPages[static_cast<size_t>(slot)] = inner;
    m_rzGrids[static_cast<size_t>(slot)] = rzGrid;
    m_gtGrids[static_cast<size_t>(slot)] = gtGrid;
}

// Replaces the base window's panels with one holder that carries this window's own, from left to
// right. Without a status bar it returns at once, and none of the panels, progress bars or the
// cancel button is created here.
void TfDizevirezMain::buildStatusBar() {
    QStatusBar* bar = ribbonStatusBar();
    if (!bar) return;
    // The seven panels replace the base window's own.
    for (int i = 0; i < 3; ++i)
        if (QLabel* old = statusPanel(i)) {
            // removeWidget takes the label out of the bar but does not delete it, so the base
            // window's pointer to it stays valid.
            bar->removeWidget(old);
            old->hide();
        }
    if (BarMainStatusBar) {
        bar->removeWidget(BarMainStatusBar);
        BarMainStatusBar->hide();
    }
    auto* holder = new QWidget(bar);
    holder->setObjectName(QStringLiteral("sbPanels"));
    m_sbLayout = new QHBoxLayout(holder);
    m_sbLayout->setContentsMargins(0, 0, 0, 0);
    m_sbLayout->setSpacing(2);
    auto panel = [holder](const char* name, int width) {
        auto* l = new QLabel(holder);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(width);
        return l;
    };
    // Wraps a progress bar in a named panel and hands the bar back through the reference, so
    // m_overall and m_herdProgress are set when the call returns and can be named on the next
    // line. The range is 0 to 2 until changed, so a value of 1 fills half the bar.
    auto container = [holder](const char* name, int width, QProgressBar*& progress) {
        auto* w = new QWidget(holder);
        w->setObjectName(QString::fromLatin1(name));
        w->setMinimumWidth(width);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        progress = new QProgressBar(w);
        progress->setTextVisible(false);
        progress->setMaximum(2);
        l->addWidget(progress);
        return w;
    };
    sbSpacer = panel("sbSpacer", 100);
    // The herd code and an animal's number are never cut: these two grow with their texts.
    sbHerd = panel("sbHerd", 60);
    // With the Minimum policy the size hint is the lower limit, and a label's hint follows its
    // text, so the layout cannot squeeze the text.
    sbHerd->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    sbStatus = panel("sbStatus", 220);
    sbStatus->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    sbOverall = container("sbOverall", 100, m_overall);
    m_overall->setObjectName(QStringLiteral("pbOverall"));
    sbHerdProgress = container("sbHerdProgress", 100, m_herdProgress);
    m_herdProgress->setObjectName(QStringLiteral("pbHerd"));
    btPrzerwij = new QToolButton(holder);
    btPrzerwij->setObjectName(QStringLiteral("btPrzerwij"));
    btPrzerwij->setText(QStringLiteral("Przerwij"));
    btPrzerwij->setIcon(TdmupfwStorage::icon(icPrzerwij));
    btPrzerwij->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btPrzerwij->setToolTip(QStringLiteral("Przerwij bieżące połączenie z rejestrem"));
    // A layout reserves no room for a hidden widget, so the neighbouring panels close up until the
    // button is shown.
    btPrzerwij->hide();
    connect(btPrzerwij, &QToolButton::clicked, this, &TfDizevirezMain::requestCancel);
    sbVersion = panel("sbVersion", 80);
    // The fixed width replaces the minimum given to panel(), so this panel neither grows nor
    // shrinks with the window. The date's panel is fixed in the same way.
    sbVersion->setFixedWidth(80);
    sbVersion->setText(QStringLiteral("Ver.: ") + QString::fromStdString(Get_MAIN_Version_Full()));
    sbDate = panel("sbDate", 110);
    sbDate->setFixedWidth(110);
    // This list sets the order from left to right. Its type is spelled out because the pointers
    // are of different classes, from which a plain braced list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{sbSpacer, sbHerd, sbStatus, sbOverall, sbHerdProgress,
                                                      btPrzerwij, sbVersion, sbDate})
        m_sbLayout->addWidget(w);
    // The stretch of 1 lets the holder take the width of the bar, which its layout then shares
    // among the panels.
    bar->addWidget(holder, 1);
}

}  // namespace kv::gui
