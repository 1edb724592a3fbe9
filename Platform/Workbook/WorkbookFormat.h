#pragma once
// What the workbook reader and writer share: the limits of the format and the error they raise.
#include "Platform/Workbook/Workbook.h"

namespace WorkbookFormat {

inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxRows = 1048576;

[[noreturn]] inline void Fail(const QString& why) {
    throw EWorkbookError(why);
}

// A file whose structure contradicts itself (a chain that loops, a record cut short).
[[noreturn]] inline void Damaged(const QString& why) {
    throw EWorkbookError(QStringLiteral("ブックが壊れています。%1").arg(why));
}

} // namespace WorkbookFormat
