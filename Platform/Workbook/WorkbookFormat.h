#pragma once
// What the workbook reader and writer share: the limits of the format and the error they raise.
#include "Platform/Workbook/Workbook.h"

namespace WorkbookFormat {

inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxRows = 1048576;

[[noreturn]] inline void Fail(const QString& why) {
    throw EWorkbookError(why);
}

} // namespace WorkbookFormat
