/*
 * Runs the modal question for which herd an export or print covers. The dialog opens on "all
 * herds" with the code field switched off; each toggle of the check box then changes the field's
 * mandatory mode, colours and enabled state together, so these never disagree. The answer is read
 * from the widgets once the dialog has closed with an accept.
 */
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/gui/FwLook.h"
#include "framework/gui/QtText.h"

namespace kv::xls {

TfGET_CO_EXP_WYDR::TfGET_CO_EXP_WYDR(QWidget* parent) : TfbGET(parent) {
    setObjectName(QStringLiteral("fGET_CO_EXP_WYDR"));
    Set_Caption(QStringLiteral("Zakres dat"));
    setWindowTitle(QStringLiteral("Zakres dat"));
    resize(400, 180);

    auto* outer = new QVBoxLayout(contentArea());
    dxLayoutGroup1 = new QGroupBox(QStringLiteral("Dane podstawowe"), contentArea());
    dxLayoutGroup1->setObjectName(QStringLiteral("dxLayoutGroup1"));
    outer->addWidget(dxLayoutGroup1);
    outer->addStretch(1);

    auto* grid = new QGridLayout(dxLayoutGroup1);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Ogółem wraz z poszczególnymi stadami"), dxLayoutGroup1);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxCheckBox1->setChecked(true);
    grid->addWidget(cxCheckBox1, 0, 0, 1, 2);

    lblStado = new QLabel(QStringLiteral("Stado (\"000\" oznacza ogółem)"), dxLayoutGroup1);
    lblStado->setObjectName(QStringLiteral("lblStado"));
    cxTextEdit1 = new TcxObowTextEdit(dxLayoutGroup1);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    lblStado->setBuddy(cxTextEdit1);
    grid->addWidget(lblStado, 1, 0);
    grid->addWidget(cxTextEdit1, 1, 1);

    // The box was checked before its signal is connected below, so the handler has not run and the
    // matching field state is set by hand here.
    lblStado->setEnabled(false);
    cxTextEdit1->setEnabled(false);
    cxTextEdit1->setMoje_Obowiazk(TObowType::otNone);

    connect(cxCheckBox1, &QCheckBox::toggled, this, [this] { cxCheckBox1Click(); });
}

void TfGET_CO_EXP_WYDR::FormShow() {
    TfbGET::FormShow();
    // The editors get their colours from an event posted by the show; this follows it.
    QTimer::singleShot(0, this, &TfGET_CO_EXP_WYDR::greyWhenDisabled);
}

// Replaces only the disabled colour in the field's set and keeps the others. Without a look or
// mark colours it does nothing, and an unchanged set is not assigned again.
void TfGET_CO_EXP_WYDR::greyWhenDisabled() {
    EditorLook* look = EditorLook::find(cxTextEdit1);
    if (!look || !look->markColors()) return;
    StateColors colors = *look->markColors();
    colors.disabled = palette().color(QPalette::Disabled, QPalette::Window);
    if (colors != *look->markColors()) look->setMarkColors(colors);
}

void TfGET_CO_EXP_WYDR::cxCheckBox1Click() {
    const bool all = cxCheckBox1->isChecked();
    cxTextEdit1->setMoje_Obowiazk(all ? TObowType::otNone : TObowType::otObow);
    greyWhenDisabled();
    cxTextEdit1->setEnabled(!all);
    lblStado->setEnabled(!all);
    // Comes after setEnabled, because a disabled widget cannot take the focus.
    if (!all) cxTextEdit1->setFocus();
}

std::string TfGET_CO_EXP_WYDR::herdChoice() const {
    if (cxCheckBox1->isChecked()) return "ALL";
    return us(cxTextEdit1->text());
}

int Show_GET_CO_EXP_WYDR(QWidget* owner, std::string& herdChoice) {
    TfGET_CO_EXP_WYDR dlg(owner);
    const int result = dlg.exec();
    // After a cancel the caller's string keeps its old value.
    if (result == QDialog::Accepted) herdChoice = dlg.herdChoice();
    return result;
}

}  // namespace kv::xls
