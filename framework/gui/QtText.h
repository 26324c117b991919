#pragma once

#include <QString>
#include <string>

namespace kv {

// The core's UTF-8 text to the windows' QString and back; the one place the two meet.
inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string us(const QString& s) {
    return s.toStdString();
}

}  // namespace kv
