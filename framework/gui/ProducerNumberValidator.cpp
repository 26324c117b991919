#include "framework/gui/ProducerNumberValidator.h"

namespace kv {

QValidator::State ProducerNumberValidator::validate(QString& input, int& pos) const {
    QString digits;
    int newPos = 0;
    int start = 0;
    // The country code, as it stands before the number on documents and ear tags.
    int lead = 0;
    while (lead < input.size() && input.at(lead).isSpace()) ++lead;
    if (input.mid(lead, 2).compare(QStringLiteral("PL"), Qt::CaseInsensitive) == 0) start = lead + 2;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (i < start || c.isSpace()) continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        if (i < pos) ++newPos;
        digits += c;
    }
    if (digits.size() > MaxDigits) return Invalid;
    input = digits;
    pos = newPos;
    return Acceptable;
}

}  // namespace kv
