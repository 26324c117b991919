#include "app/gui/DateField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace kv::gui {
namespace {
// The value an empty field holds; shown as blank.
const QDate kEmpty(1900, 1, 1);
}  // namespace

DateField::DateField(QWidget* parent) : QWidget(parent), m_edit(new QDateEdit(this)) {
    m_edit->setObjectName(QStringLiteral("editor"));
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_edit->setMinimumDate(kEmpty);
    m_edit->setSpecialValueText(QStringLiteral(" "));
    m_edit->setDate(QDate::currentDate());
    auto* more = new QToolButton(this);
    more->setObjectName(QStringLiteral("btDateMenu"));
    more->setText(QStringLiteral("…"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Dzisiaj"), this, &DateField::setToday);
    menu->addAction(QStringLiteral("Wyczyść"), this, &DateField::clear);
    more->setMenu(menu);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit, 1);
    layout->addWidget(more);
    connect(m_edit, &QDateEdit::dateChanged, this, &DateField::changed);
    m_edit->installEventFilter(this);
    if (QLineEdit* text = m_edit->findChild<QLineEdit*>()) text->installEventFilter(this);
    setFocusProxy(m_edit);
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // A click puts the cursor between two digits and Ctrl+A selects the whole text: either way
    // the editor would refuse the digits typed next, which fit no part of the date. The first
    // digit after them starts the date anew at its year; the editor steps on to the month and
    // day as each part is full.
    if (watched == m_edit->findChild<QLineEdit*>() && event->type() == QEvent::MouseButtonRelease) {
        m_typeAnew = true;
    } else if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        if (key->matches(QKeySequence::SelectAll)) {
            m_typeAnew = true;
        } else if (digit && (m_typeAnew || isEmpty())) {
            // The empty field shows a blank, which takes no digits: it gets a date to overwrite.
            if (isEmpty()) setToday();
            m_edit->setSelectedSection(QDateTimeEdit::YearSection);
            m_typeAnew = false;
        } else if (!digit && key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift) {
            m_typeAnew = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QDate DateField::toQDate(TDateTime d) {
    if (isNoDate(d)) return {};
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return QDate(y, m, day);
}

TDateTime DateField::fromQDate(const QDate& d) {
    if (!d.isValid()) return NoDate;
    return EncodeDate(d.year(), d.month(), d.day());
}

TDateTime DateField::value() const {
    return isEmpty() ? NoDate : fromQDate(m_edit->date());
}

void DateField::setValue(TDateTime date) {
    // An invalid QDate would be ignored by the editor and leave the old date standing, so kEmpty
    // is passed instead.
    m_edit->setDate(isNoDate(date) ? kEmpty : toQDate(date));
}

void DateField::setToday() {
    m_edit->setDate(QDate::currentDate());
}

void DateField::clear() {
    m_edit->setDate(kEmpty);
}

bool DateField::isEmpty() const {
    return m_edit->date() == kEmpty;
}

}  // namespace kv::gui
