/*
 * Builds a modal dialog with a radio button per usage direction and hands back the code of the
 * checked one. Show_GET_TUKU() runs it and reads direction() after acceptance;
 * chooseDirectionDialog() wraps that call as the callback a usage change asks for its direction.
 * waitPainted() stands apart and waits inside an event loop.
 */
#include "app/usage/gui/TfGET_TUKU.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/gui/FwLook.h"
#include "framework/gui/WindowUserInterface.h"

namespace kv::usage {

TfGET_TUKU::TfGET_TUKU(QWidget* parent) : TfbGET(parent) {
    setObjectName(QStringLiteral("fGET_TUKU"));
    setWindowTitle(QStringLiteral("Wybór"));

    auto* layout = new QVBoxLayout(contentArea());
    gbKierunki = new QGroupBox(QStringLiteral("Kierunki użytkowania"), contentArea());
    gbKierunki->setObjectName(QStringLiteral("gbKierunki"));
    auto* buttons = new QVBoxLayout(gbKierunki);
    const auto& list = usage::kierunki();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* rb = new QRadioButton(qs(list[i].caption), gbKierunki);
        rb->setObjectName(QStringLiteral("rb") + qs(list[i].code));
        rb->setChecked(false);
        buttons->addWidget(rb);
        // Same index as in the list, which is how direction() gets from a button back to its code.
        // The array has five places, so the list must not grow beyond that.
        rbKierunki[i] = rb;
    }
    layout->addWidget(gbKierunki);
    layout->addStretch();
    // Five short captions; the base windows' design size would leave most of it empty.
    resize(360, 290);
}

std::string TfGET_TUKU::direction() const {
    const auto& list = usage::kierunki();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (rbKierunki[i]->isChecked()) return list[i].code;
    return {};
}

void TfGET_TUKU::Do_ZapiszIZamknij() {
    if (direction().empty()) {
        WindowUserInterface(this).message("Informacja", "Wybierz kierunek użytkowania",
                                          MessageIcon::Information);
        return;
    }
    TfbGET::Do_ZapiszIZamknij();
}

int Show_GET_TUKU(QWidget* parent, std::string& direction) {
    direction.clear();
    TfGET_TUKU dialog(parent);
    const int result = dialog.exec();
    // After a cancel the text stays empty, even if a button was checked.
    if (result == QDialog::Accepted) direction = dialog.direction();
    return result;
}

usage::ChooseDirection chooseDirectionDialog(QWidget* parent) {
    // Keeps the bare pointer, so the parent must outlive the returned callback.
    return [parent](std::string& direction) {
        return Show_GET_TUKU(parent, direction) == QDialog::Accepted ? usage::DialogResult::Ok
                                                                     : usage::DialogResult::Cancel;
    };
}

void waitPainted(int milliseconds) {
    // A timer may fire a little early (coarse timers by up to 5 %, on Windows to the tick), so
    // the wait goes on until the whole time has passed by the clock.
    QElapsedTimer elapsed;
    elapsed.start();
    // If a 200 ms timer fires after 198 ms, left becomes 2 and another round runs. Zero or less
    // returns at once.
    for (qint64 left = milliseconds; left > 0; left = milliseconds - elapsed.elapsed()) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

}  // namespace kv::usage
