// The build without LibreOffice's development files: no spreadsheet application can be driven.
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"

namespace {
[[noreturn]] void Unavailable() {
    throw ESpreadsheetError(
        QStringLiteral("表計算アプリケーション (LibreOffice Calc) を操作する機能が組み込まれていません。"));
}
} // namespace

bool TSpreadsheetApplication::Supported() {
    return false;
}
std::unique_ptr<TSpreadsheetApplication> TSpreadsheetApplication::Attach() {
    Unavailable();
}
std::unique_ptr<TSpreadsheetApplication> TSpreadsheetApplication::StartNew() {
    Unavailable();
}
