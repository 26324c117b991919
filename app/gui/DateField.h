#pragma once

#include <QDateEdit>
#include <QWidget>

#include "framework/core/DateTime.h"

namespace kv::gui {

// A date-only field that can be empty, with "Dzisiaj" and "Wyczyść" in its drop-down menu.
// Changes are reported at once. Digits can be typed at once, into an empty field too, and
// after a click or Ctrl+A they replace the whole date.
class DateField final : public QWidget {
    Q_OBJECT
  public:
    explicit DateField(QWidget* parent = nullptr);

    // NoDate when the field is empty.
    TDateTime value() const;
    void setValue(TDateTime date);
    void setToday();
    void clear();
    bool isEmpty() const;
    QDateEdit* editor() const { return m_edit; }

    static QDate toQDate(TDateTime d);
    static TDateTime fromQDate(const QDate& d);

  Q_SIGNALS:
    void changed();

  protected:
    // Digits typed into the empty field start from today's date, with the year to be typed;
    // after a click or Ctrl+A they replace the date.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QDateEdit* m_edit;
    bool m_typeAnew = false;
};

}  // namespace kv::gui
