#pragma once

#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "framework/gui/WindowUserInterface.h"
#include "outputs/report/TrendChart.h"

class QPrinter;

namespace kv::gui {

// The chart as the print and the PNG file show it, fitted to the widget.
class TrendView final : public QWidget {
    Q_OBJECT
  public:
    TrendView(const report::TrendData& trend, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const report::TrendData& m_data;
};

// A producer's trend over the kept downloads, with "Drukuj", "Zapisz PNG" and "Zamknij".
class TfTrend final : public QDialog {
    Q_OBJECT
  public:
    explicit TfTrend(report::TrendData trend, QWidget* parent = nullptr);

    void drukuj();
    // Returns the file written, empty when none was.
    QString zapiszPng();

    // Seams for the tests; by default the system's printers, print dialog, file dialog and
    // file manager.
    std::function<bool()> hasPrinter;
    std::function<bool(QPrinter& printer)> askPrinter;
    std::function<QString(const QString& proposed)> askSaveFileName;
    std::function<void(const QString& file)> openFolder;

    TrendView* pbWykres = nullptr;
    QPushButton* btDrukuj = nullptr;
    QPushButton* btZapiszPng = nullptr;
    QPushButton* btZamknij = nullptr;

  private:
    report::TrendData m_data;
    WindowUserInterface m_ui;
};

}  // namespace kv::gui
