/*
 * Lets the user edit age limits and a CSV folder that live in a settings file. The constructor
 * lays out the widgets from the paramRows() table and puts the editors into limitEdits, FormCreate
 * fills them through ReadParam, and values() gathers them again for WriteParam. Typing in a field
 * changes no file: Show_GET_PARAM stores the fields after the dialog was accepted. Restoring the
 * defaults is different, as it works on the file at once.
 */
#include "dialogs/gui/TfGET_PARAM.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/gui/FwLook.h"

namespace kv::dialogs {

namespace {

QLineEdit* fixedField(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEnabled(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// An empty path means the program's own file or export folder. Values are not loaded here but in
// FormCreate, so limitEdits has to be complete when the constructor ends.
TfGET_PARAM::TfGET_PARAM(QWidget* parent, std::string iniPath, std::string exportFolder)
    : TfbGET(parent),
      m_iniPath(iniPath.empty() ? ProgramIni() : std::move(iniPath)),
      m_exportFolder(exportFolder.empty() ? Path_EXPORT : std::move(exportFolder)) {
    setObjectName(QStringLiteral("fGET_PARAM"));
    setWindowTitle(QStringLiteral("Parametry"));

    chooseFolder = [](QWidget* p, const QString& start) {
        return QFileDialog::getExistingDirectory(p, QStringLiteral("Ścieżka dla pliku CSV"), start);
    };

    auto* layout = new QVBoxLayout(contentArea());
    btnDomyslne = new QPushButton(QStringLiteral("Przywrócenie wartości domyślnych"), contentArea());
    btnDomyslne->setObjectName(QStringLiteral("btnDomyslne"));
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(btnDomyslne);
    topRow->addStretch();
    layout->addLayout(topRow);

    // The table scrolls when the screen is lower than the dialog (a laptop's 768 pixels).
    scrPrzedzialy = new QScrollArea(contentArea());
    scrPrzedzialy->setObjectName(QStringLiteral("scrPrzedzialy"));
    scrPrzedzialy->setFrameShape(QFrame::NoFrame);
    scrPrzedzialy->setWidgetResizable(true);
    scrPrzedzialy->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* group = new QGroupBox(QStringLiteral("Przedziały wiekowe"));
    group->setObjectName(QStringLiteral("grpPrzedzialy"));
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Grupa technologiczna"), group), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Wiek od (>)"), group), row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wiek do (<=)"), group), row, 2);
    ++row;

    // A separator goes in where the block number changes, so rows of block 0 at the head get none
    // above them.
    int block = 0;
    for (const ParamRow& r : paramRows()) {
        if (r.block != block) {
            grid->addWidget(separator(group), row++, 0, 1, 3);
            block = r.block;
        }
        auto* text = new QLineEdit(QString::fromUtf8(r.text), group);
        text->setReadOnly(true);
        text->setFocusPolicy(Qt::NoFocus);
        text->setCursorPosition(0);
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(text->text()) + 16);
        grid->addWidget(text, row, 0);
        int column = 1;
        // A value of zero or more is an index into wiekLimits(); the negative ones choose between
        // a read-only and a disabled field.
        for (int field : {r.lower, r.upper}) {
            QWidget* w = nullptr;
            if (field >= 0) {
                auto* edit = new NumberEdit(group);
                edit->setObjectName(QString::fromUtf8(wiekLimits()[static_cast<std::size_t>(field)].key));
                // ReadParam and values() go through the whole array without a null check, so
                // paramRows() has to name each index from 0 to WiekLimitCount - 1 once.
                limitEdits[static_cast<std::size_t>(field)] = edit;
                w = edit;
            } else if (field == ParamRow::ReadOnly) {
                auto* e = new QLineEdit(group);
                e->setObjectName(QStringLiteral("edMamkiOpasyDo300_Do"));
                e->setReadOnly(true);
                e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                w = e;
            } else {
                w = fixedField(group);
            }
            w->setFixedWidth(90);
            grid->addWidget(w, row, column++);
        }
        ++row;
    }
    grid->addWidget(separator(group), row++, 0, 1, 3);
    lblUwaga = new QLabel(QStringLiteral("Wartości pojawią sie od następnego pobrania danych"), group);
    lblUwaga->setObjectName(QStringLiteral("lblUwaga"));
    QPalette red = lblUwaga->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblUwaga->setPalette(red);
    lblUwaga->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(lblUwaga, row++, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    scrPrzedzialy->setWidget(group);
    // The horizontal bar is off, so the width of the vertical one is added; otherwise its
    // appearance would cut off part of the last column.
    scrPrzedzialy->setMinimumWidth(group->sizeHint().width() +
                                   scrPrzedzialy->verticalScrollBar()->sizeHint().width());
    layout->addWidget(scrPrzedzialy, 1);

    auto* csvRow = new QHBoxLayout;
    csvRow->addWidget(new QLabel(QStringLiteral("Ścieżka dla pliku CSV"), contentArea()));
    edCSV = new QLineEdit(contentArea());
    edCSV->setObjectName(QStringLiteral("edCSV"));
    edCSV->setReadOnly(true);
    csvRow->addWidget(edCSV, 1);
    btnCSV = new QToolButton(contentArea());
    btnCSV->setObjectName(QStringLiteral("btnCSV"));
    btnCSV->setText(QStringLiteral("…"));
    csvRow->addWidget(btnCSV);
    layout->addLayout(csvRow);

    connect(btnDomyslne, &QPushButton::clicked, this, &TfGET_PARAM::btnDomyslneClick);
    connect(btnCSV, &QToolButton::clicked, this, &TfGET_PARAM::btnCSVClick);
}

void TfGET_PARAM::FormCreate() {
    TfbGET::FormCreate();
    SetPanelBottom(true);
    ReadParam();
}

// Frame included, 720 - 40 leaves 680. A screen with 728 usable pixels gives 688 and keeps 680;
// one with 700 gives 660.
int TfGET_PARAM::heightLimit() const {
    // With its frame the dialog keeps within 720 pixels and within the screen.
    constexpr int Limit = 720;
    constexpr int Frame = 40;  // title bar and borders, before the window manager tells
    int limit = Limit - Frame;
    if (const QScreen* s = screen()) limit = std::min(limit, s->availableGeometry().height() - Frame);
    return limit;
}

void TfGET_PARAM::FormShow() {
    // The whole table when it fits, else as much as fits and a scroll bar.
    QWidget* table = scrPrzedzialy->widget();
    // Swaps the scroll area's own hint for the full table height: a dialog hint of 500 with 300
    // for the scroll area and 640 for the table gives 840, which is then cut to the limit.
    const int natural = sizeHint().height() - scrPrzedzialy->sizeHint().height() + table->sizeHint().height();
    resize(std::max(width(), minimumSizeHint().width()), std::min(natural, heightLimit()));
    TfbGET::FormShow();
    // A size kept from a larger screen is cut to this one.
    if (height() > heightLimit()) resize(width(), heightLimit());
}

void TfGET_PARAM::ReadParam() {
    const IniFile ini(m_iniPath);
    // The method of the same name hides the free function, so the qualification is needed. The
    // export folder stands in when the file names no CSV folder.
    const ParamValues v = kv::dialogs::ReadParam(ini, m_exportFolder);
    for (std::size_t i = 0; i < WiekLimitCount; ++i) limitEdits[i]->setValue(v.limits[i]);
    edCSV->setText(qs(v.csvFolder));
}

ParamValues TfGET_PARAM::values() const {
    ParamValues v;
    for (std::size_t i = 0; i < WiekLimitCount; ++i) v.limits[i] = limitEdits[i]->value();
    v.csvFolder = us(edCSV->text());
    return v;
}

void TfGET_PARAM::WriteParam() {
    IniFile ini(m_iniPath);
    // The export folder goes along because a CSV folder equal to it is not kept as a key of its
    // own.
    kv::dialogs::WriteParam(ini, values(), m_exportFolder);
}

// Anything but Yes leaves file and fields alone. After Yes the file has changed at once, so a
// later cancel does not bring the old limits back, and ReadParam replaces unsaved input in the
// fields with what the file now gives.
void TfGET_PARAM::btnDomyslneClick() {
    const auto answer = fwMessageBox(
        this, QMessageBox::Question, QStringLiteral("Pytanie"),
        QStringLiteral("Czy przywrócić wartości domyślne? Nie będzie można cofnąć przywrócenia. "),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    IniFile ini(m_iniPath);
    RestoreDefaultParams(ini);
    ReadParam();
}

void TfGET_PARAM::btnCSVClick() {
    const QString chosen = chooseFolder ? chooseFolder(this, edCSV->text()) : QString();
    if (chosen.isEmpty()) return;
    // A closing delimiter is added, so "/srv/csv" is shown and stored as "/srv/csv/".
    edCSV->setText(qs(withPathDelimiter(us(chosen))));
}

int Show_GET_PARAM(QWidget* parent) {
    return Show_GET_PARAM(parent, ProgramIni(), Path_EXPORT);
}

int Show_GET_PARAM(QWidget* parent, const std::string& iniPath, const std::string& exportFolder) {
    TfGET_PARAM dialog(parent, iniPath, exportFolder);
    const int result = dialog.exec();
    // The fields are read after exec() has returned, which works because the dialog still lives on
    // the stack. An IoError from WriteParam reaches the caller.
    if (result == QDialog::Accepted) dialog.WriteParam();
    return result;
}

}  // namespace kv::dialogs
