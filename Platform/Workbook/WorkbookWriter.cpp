#include "Platform/Workbook/WorkbookWriter.h"
#include "Platform/Workbook/WorkbookFormat.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Workbook/NumberFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>
#include <xlsxwriter.h>

namespace {

using WorkbookFormat::Fail;
using WorkbookFormat::kMaxColumns;
using WorkbookFormat::kMaxRows;
constexpr int kMaxSheetName = 31;

void Check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR)
        Fail(QStringLiteral("ブックに書き込めません (%1): %2")
                 .arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(e))));
}

// The first n characters (code points) of s.
QString LeftChars(const QString& s, qsizetype n) {
    qsizetype i = 0, count = 0;
    while (i < s.size() && count < n) {
        i += s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        ++count;
    }
    return s.left(i);
}

qsizetype CharCount(const QString& s) {
    return s.toUcs4().size();
}
} // namespace

struct TWorkbookWriter::TImpl {
    QString FileName;
    QTemporaryDir Temp;
    QString TempFile;
    lxw_workbook* Book = nullptr;
    std::vector<lxw_worksheet*> Sheets;
    QStringList Names;
    std::vector<std::pair<TCellStyle, lxw_format*>> Formats;
    bool Saved = false;

    lxw_worksheet* Sheet(int i) {
        if (i < 0 || size_t(i) >= Sheets.size())
            Fail(QStringLiteral("シート番号 %1 はありません。").arg(i));
        return Sheets[size_t(i)];
    }
    lxw_format* Format(const TCellStyle& style) {
        if (style == TCellStyle{})
            return nullptr;
        for (const auto& [s, f] : Formats)
            if (s == style)
                return f;
        lxw_format* f = workbook_add_format(Book);
        if (style.Bold)
            format_set_bold(f);
        if (!style.NumberFormat.isEmpty())
            format_set_num_format(f, style.NumberFormat.toUtf8().constData());
        Formats.emplace_back(style, f);
        return f;
    }
    static void CheckCell(int col, int row) {
        if (col < 0 || col >= kMaxColumns || row < 0 || row >= kMaxRows)
            Fail(QStringLiteral("セル (%1, %2) はシートの範囲外です。").arg(col + 1).arg(row + 1));
    }
};

TWorkbookWriter::TWorkbookWriter(const QString& fileName) : D(std::make_unique<TImpl>()) {
    D->FileName = fileName;
    if (!D->Temp.isValid())
        Fail(QStringLiteral("一時フォルダを作成できません。"));
    D->TempFile = D->Temp.filePath(QStringLiteral("book.xlsx"));
    lxw_workbook_options options{};
    options.tmpdir = nullptr;
    D->Book = workbook_new_opt(QFile::encodeName(D->TempFile).constData(), &options);
    if (!D->Book)
        Fail(QStringLiteral("ブックを作成できません。"));
}

TWorkbookWriter::~TWorkbookWriter() {
    if (D->Book && !D->Saved)
        workbook_close(D->Book); // frees it; the temporary file goes with the folder
}

QString TWorkbookWriter::CleanSheetName(const QString& name, const QStringList& taken) {
    QString s = name;
    for (QChar& c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    while (s.endsWith(u'\''))
        s.chop(1);
    if (s.trimmed().isEmpty())
        s = QStringLiteral("Sheet");
    s = LeftChars(s, kMaxSheetName);
    auto isTaken = [&](const QString& n) {
        for (const QString& t : taken)
            if (t.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!isTaken(s))
        return s;
    for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        const QString candidate = LeftChars(s, kMaxSheetName - CharCount(suffix)) + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

int TWorkbookWriter::AddSheet(const QString& name) {
    const QString clean = CleanSheetName(name, D->Names);
    lxw_worksheet* s = workbook_add_worksheet(D->Book, clean.toUtf8().constData());
    if (!s)
        Fail(QStringLiteral("シート %1 を追加できません。").arg(clean));
    D->Sheets.push_back(s);
    D->Names << clean;
    return int(D->Sheets.size() - 1);
}

QString TWorkbookWriter::SheetName(int sheet) const {
    return D->Names.value(sheet);
}

int TWorkbookWriter::SheetCount() const {
    return int(D->Sheets.size());
}

void TWorkbookWriter::WriteText(int sheet, int col, int row, const QString& text, const TCellStyle& style) {
    TImpl::CheckCell(col, row);
    Check(worksheet_write_string(D->Sheet(sheet), lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(),
                                 D->Format(style)),
          "text");
}

void TWorkbookWriter::WriteNumber(int sheet, int col, int row, double value, const TCellStyle& style) {
    TImpl::CheckCell(col, row);
    Check(worksheet_write_number(D->Sheet(sheet), lxw_row_t(row), lxw_col_t(col), value, D->Format(style)),
          "number");
}

void TWorkbookWriter::WriteBoolean(int sheet, int col, int row, bool value, const TCellStyle& style) {
    TImpl::CheckCell(col, row);
    Check(worksheet_write_boolean(D->Sheet(sheet), lxw_row_t(row), lxw_col_t(col), value ? 1 : 0,
                                  D->Format(style)),
          "boolean");
}

void TWorkbookWriter::WriteDateTime(int sheet, int col, int row, TDateTime value, const TCellStyle& style) {
    TCellStyle s = style;
    if (s.NumberFormat.isEmpty())
        s.NumberFormat = QStringLiteral("yyyy/m/d h:mm:ss");
    WriteNumber(sheet, col, row, DateTimeToSerial(value), s);
}

void TWorkbookWriter::WriteBlank(int sheet, int col, int row, const TCellStyle& style) {
    TImpl::CheckCell(col, row);
    Check(worksheet_write_blank(D->Sheet(sheet), lxw_row_t(row), lxw_col_t(col), D->Format(style)), "blank");
}

void TWorkbookWriter::Merge(int sheet, const TCellArea& a, const QString& text, const TCellStyle& style) {
    TImpl::CheckCell(a.Left, a.Top);
    TImpl::CheckCell(a.Right, a.Bottom);
    Check(worksheet_merge_range(D->Sheet(sheet), lxw_row_t(a.Top), lxw_col_t(a.Left), lxw_row_t(a.Bottom),
                                lxw_col_t(a.Right), text.toUtf8().constData(), D->Format(style)),
          "merge");
}

void TWorkbookWriter::SetColumnWidth(int sheet, int col, double characters) {
    TImpl::CheckCell(col, 0);
    Check(worksheet_set_column(D->Sheet(sheet), lxw_col_t(col), lxw_col_t(col), characters, nullptr),
          "width");
}

void TWorkbookWriter::FreezeRows(int sheet, int rows) {
    TImpl::CheckCell(0, rows);
    worksheet_freeze_panes(D->Sheet(sheet), lxw_row_t(rows), 0);
}

void TWorkbookWriter::HideSheet(int sheet) {
    worksheet_hide(D->Sheet(sheet));
}

void TWorkbookWriter::Save() {
    if (D->Saved)
        Fail(QStringLiteral("ブックは保存済みです。"));
    if (D->Sheets.empty())
        AddSheet(QStringLiteral("Sheet1"));
    D->Saved = true;
    const lxw_error e = workbook_close(D->Book);
    D->Book = nullptr;
    Check(e, "save");
    SaveFileAtomically(D->FileName, ReadRegularFile(D->TempFile, TWorkbookLimits{}.MaxFileBytes));
}
