#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPalette>

class QAbstractButton;
class QApplication;
class QTabWidget;
class QToolBar;
class QWidget;

namespace kv {

// Indexes of the shared 16-pixel icons. The pictures are drawn by the program itself, so they
// look the same on every desktop and need no icon theme.
enum FwIcon : int {
    icZamknij = 0,  // close
    icAkceptuj = 1,
    icAnuluj = 2,
    icPobierz = 3,  // download
    icWyczysc = 4,  // clear
    icExcel = 5,
    icCsv = 6,
    icDrukuj = 7,
    icUstawienia = 8,
    icInformacja = 9,
    icProducent = 10,
    icOdswiez = 11,
    icZapisz = 12,
    icPdf = 13,
    icMail = 14,
    icPrzerwij = 15,
    icPoprzedni = 65,
    icNastepny = 66,
};

// The shared icon list: index to icon, empty for an index without a picture.
class TImageList final {
  public:
    QIcon icon(int index) const;
    int count() const { return 67; }
};

// The settings storage module: one per program, made by the main program after the start-up
// settings are final and before the main window, alive until the program ends.
class TdmupfwStorage final : public QObject {
    Q_OBJECT
  public:
    explicit TdmupfwStorage(QObject* parent = nullptr);
    ~TdmupfwStorage() override;

    const TImageList& Get_imglForm() const { return imglForm_16; }

    // The skin as the application palette (Fusion style), and the shared layout look.
    void SetSkin();
    void SetColorsGrid();

    // The skin's palette, built from its base colour and the derived colours.
    static QPalette skinPalette();
    static QIcon icon(int index);

  private:
    TImageList imglForm_16;
};

// The module once the main program made it; null before.
extern TdmupfwStorage* dmupfwStorage;

// Looks of single controls.
void SetColorsBarMenager(QToolBar* bar);
void SetColorsButton(QAbstractButton* button);
void SetColorsPageControl(QTabWidget* tabs);
// Group boxes and other layout groups: the form colour behind them, captions at the editor
// font size, disabled captions in the normal caption colour.
void SetLayoutControl(QWidget* group);

}  // namespace kv
