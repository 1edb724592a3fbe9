#pragma once
// Qt strings in a failing expectation's message, and after `<<` in one, as their text rather than
// as the bytes of their characters.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
