/*
 * Builds the form for one producer entry and moves its values between the fields and a KntrhDane.
 * Show_GET_KNTRH_DET fills the form with setDane, runs it modally and, after acceptance, reads
 * everything back with dane(). Saving passes through Do_ZapiszIZamknij, which keeps the dialog
 * open while the password cannot be stored. Writing the list file is left to the caller.
 */
#include "dialogs/gui/TfGET_KNTRH_DET.h"

#include <QFormLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/core/Parametry.h"
#include "framework/gui/FwLook.h"
#include "framework/gui/ProducerNumberValidator.h"

namespace kv::dialogs {

namespace {

// The parent owns the field; otObow marks it as one that must be filled in.
TcxObowTextEdit* mandatory(const char* name, QWidget* parent) {
    auto* e = new TcxObowTextEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setMoje_Obowiazk(TObowType::otObow);
    return e;
}

NumberEdit* number(const char* name, QWidget* parent) {
    auto* e = new NumberEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setMaximumWidth(120);
    return e;
}

}  // namespace

TfGET_KNTRH_DET::TfGET_KNTRH_DET(QWidget* parent) : TfbGET(parent) {
    setObjectName(QStringLiteral("fGET_KNTRH_DET"));
    setWindowTitle(QStringLiteral("Dane kontrahenta"));
    auto* layout = new QVBoxLayout(contentArea());

    grpPodstawowe = new QGroupBox(contentArea());
    grpPodstawowe->setObjectName(QStringLiteral("grpPodstawowe"));
    auto* form = new QFormLayout(grpPodstawowe);
    edNazwa = mandatory("edNazwa", grpPodstawowe);
    edLogin = mandatory("edLogin", grpPodstawowe);
    edHaslo = mandatory("edHaslo", grpPodstawowe);
    edHaslo->setEchoMode(QLineEdit::Password);
    edHaslo->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    edProducent = mandatory("edProducent", grpPodstawowe);
    // No maximum length: it would cut a pasted "PL 012345678" before the validator drops the
    // "PL" and the blanks.
    edProducent->setValidator(new ProducerNumberValidator(edProducent));
    form->addRow(QStringLiteral("Nazwa"), edNazwa);
    form->addRow(QStringLiteral("Login"), edLogin);
    form->addRow(QStringLiteral("Hasło"), edHaslo);
    form->addRow(QStringLiteral("Nr. producenta"), edProducent);
    layout->addWidget(grpPodstawowe);

    grpMaksima = new QGroupBox(QStringLiteral("Maksymalne ilości zwierząt dl dobrostanów"), contentArea());
    grpMaksima->setObjectName(QStringLiteral("grpMaksima"));
    auto* maks = new QFormLayout(grpMaksima);
    edKrwMmk = number("edKrwMmk", grpMaksima);
    maks->addRow(QStringLiteral("krów mamek"), edKrwMmk);
    grpOpasow = new QGroupBox(QStringLiteral("Opasów"), grpMaksima);
    grpOpasow->setObjectName(QStringLiteral("grpOpasow"));
    auto* opasy = new QFormLayout(grpOpasow);
    edPswDo150 = number("edPswDo150", grpOpasow);
    edPswOd150Do220 = number("edPswOd150Do220", grpOpasow);
    edPswOd220Do300 = number("edPswOd220Do300", grpOpasow);
    edPswOd300Do450 = number("edPswOd300Do450", grpOpasow);
    edPswPonad450 = number("edPswPonad450", grpOpasow);
    opasy->addRow(QStringLiteral("< 150"), edPswDo150);
    opasy->addRow(QStringLiteral("> 150 < 220"), edPswOd150Do220);
    opasy->addRow(QStringLiteral("> 220 < 300"), edPswOd220Do300);
    opasy->addRow(QStringLiteral("> 300 < 450"), edPswOd300Do450);
    opasy->addRow(QStringLiteral("> 450"), edPswPonad450);
    // Added as a row without a label, the group spans both columns of the form.
    maks->addRow(grpOpasow);
    edKrwMlcznch = number("edKrwMlcznch", grpMaksima);
    maks->addRow(QStringLiteral("krów mlecznych"), edKrwMlcznch);
    layout->addWidget(grpMaksima);

    // The caption is given at run time, as the layout's designer left the group unnamed.
    grpPodstawowe->setTitle(QStringLiteral("Dane podstawowe"));
}

void TfGET_KNTRH_DET::FormShow() {
    TfbGET::FormShow();
    edNazwa->setFocus();
    // The second call runs once the event loop is reached again, so the field regains the focus if
    // showing the window moved it. With edNazwa as the context, the call is dropped should the
    // field be destroyed first.
    QTimer::singleShot(0, edNazwa, [this] { edNazwa->setFocus(); });
}

// Counterpart of dane(): a value added here needs its line there as well. The integer maxima fit a
// double exactly and lie within NumberEdit's range.
void TfGET_KNTRH_DET::setDane(const KntrhDane& d) {
    edNazwa->setText(qs(d.NAZWA));
    edLogin->setText(qs(d.LOGIN));
    edHaslo->setText(qs(d.HASLO));
    edProducent->setText(qs(d.PRODUCENT));
    edKrwMmk->setValue(d.maksima.DBRST_KRW_MMK);
    edPswDo150->setValue(d.maksima.DBRST_PSW_DO_150);
    edPswOd150Do220->setValue(d.maksima.DBRST_PSW_OD_150_DO_220);
    edPswOd220Do300->setValue(d.maksima.DBRST_PSW_OD_220_DO_300);
    edPswOd300Do450->setValue(d.maksima.DBRST_PSW_OD_300_DO_450);
    edPswPonad450->setValue(d.maksima.DBRST_PSW_PONAD_450);
    edKrwMlcznch->setValue(d.maksima.DBRST_KRW_MLCZNCH);
}

KntrhDane TfGET_KNTRH_DET::dane() const {
    // Starts from defaults, not from what setDane received, so a value without a line here would
    // be reset when the caller's entry is replaced.
    KntrhDane d;
    d.NAZWA = us(edNazwa->text());
    d.LOGIN = us(edLogin->text());
    d.HASLO = us(edHaslo->text());
    d.PRODUCENT = us(edProducent->text());
    d.maksima.DBRST_KRW_MMK = roundHalfEven(edKrwMmk->value());
    d.maksima.DBRST_PSW_DO_150 = roundHalfEven(edPswDo150->value());
    d.maksima.DBRST_PSW_OD_150_DO_220 = roundHalfEven(edPswOd150Do220->value());
    d.maksima.DBRST_PSW_OD_220_DO_300 = roundHalfEven(edPswOd220Do300->value());
    d.maksima.DBRST_PSW_OD_300_DO_450 = roundHalfEven(edPswOd300Do450->value());
    d.maksima.DBRST_PSW_PONAD_450 = roundHalfEven(edPswPonad450->value());
    d.maksima.DBRST_KRW_MLCZNCH = roundHalfEven(edKrwMlcznch->value());
    return d;
}

void TfGET_KNTRH_DET::Do_ZapiszIZamknij() {
    // Checked while the dialog is still open, because KntrhList::add throws for such a password,
    // and by then the typed values would be gone with the dialog. Returning without the base call
    // leaves the form as it was for correction.
    if (const char* refused = kntrh::passwordError(us(edHaslo->text()))) {
        fwMessageBox(this, QMessageBox::Critical, QStringLiteral("Błąd"), QString::fromUtf8(refused));
        edHaslo->setFocus();
        return;
    }
    TfbGET::Do_ZapiszIZamknij();
}

// A cancelled dialog leaves the caller's values untouched, so no copy is needed before the call.
int Show_GET_KNTRH_DET(QWidget* parent, KntrhDane& dane) {
    TfGET_KNTRH_DET dialog(parent);
    dialog.setDane(dane);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) dane = dialog.dane();
    return result;
}

}  // namespace kv::dialogs
