#pragma once

#include <QValidator>

namespace kv {

// The producer number: at most nine digits. What is pasted loses a leading "PL" (any case) and
// its blanks first, so "PL 012345678" becomes "012345678"; other characters are refused.
class ProducerNumberValidator final : public QValidator {
    Q_OBJECT
  public:
    static constexpr int MaxDigits = 9;

    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kv
