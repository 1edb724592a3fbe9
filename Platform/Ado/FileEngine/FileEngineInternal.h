#pragma once
// What the loaders of the file engine share: the parsed Extended Properties, the column naming
// rule, the value parsers of text sources and the writer of one table into the database.
#include "Platform/Ado/FileEngine/FileEngine.h"
#include "Platform/Uni/UniTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace FileEngine {

constexpr qint64 kMaxFileBytes = qint64(1) << 30;
constexpr qint64 kMaxFolderBytes = qint64(1) << 31;
constexpr int kMaxTextFiles = 4096;
constexpr int kMaxColumns = 255;
constexpr int kTextWidth = 255; // a text column's size until a longer value makes it a memo

// Extended Properties, split: the kind word (the first item without "=") and the keys, folded.
struct TProperties {
    QString Isam;                 // "excel 12.0", "text", ... (folded); empty when none
    QHash<QString, QString> Keys; // folded key -> value (the last occurrence wins)
    QString Value(const char* key) const { return Keys.value(QString::fromLatin1(key)); }
    bool Has(const char* key) const { return Keys.contains(QString::fromLatin1(key)); }
};
TProperties ParseProperties(const QString& extendedProperties);
// "Yes"/"True"/"1" and "No"/"False"/"0" (any case); otherwise fallback.
bool ParseFlag(const QString& value, bool fallback);
// MaxScanRows: 0 (every row) when absent or not a number >= 0.
int ParseScanRows(const QString& value);

// The column names of a table: headings (empty ones and repeats named F<n>), or all F<n> when
// there are no headings (headings empty, count columns).
QStringList ColumnNames(const QStringList& headings, int count);

struct TColumn {
    QString Name;
    QString Decl; // the declared SQLite type
    TUniDataType Type = TUniDataType::dtUnknown;
};

// Creates the table and loads its rows: next fills one row (sized to the columns) and answers
// false after the last. Runs inside the caller's transaction.
void WriteTable(TUniConnection& c, const QString& table, const std::vector<TColumn>& columns,
                const std::function<bool(std::vector<TUniValue>&)>& next);

// Text forms of values in text files (surrounding blanks ignored).
bool ParseInteger(QStringView text, int64_t& value);
bool ParseNumber(QStringView text, double& value);
bool ParseBoolean(QStringView text, bool& value);
// y/m/d or y-m-d (also y.m.d), optionally followed by h:mm or h:mm:ss(.fraction).
bool ParseDateTime(QStringView text, TExactDateTime& value);

// The shortest decimal text that reads back as the same double.
QString ExactNumberText(double value);

[[noreturn]] void Fail(const QString& message);

void LoadWorkbook(TUniConnection& c, const TFileEngineSource& source, const TProperties& properties);
void LoadTextFolder(TUniConnection& c, const TFileEngineSource& source, const TProperties& properties);
void LoadAccessFile(TUniConnection& c, const TFileEngineSource& source);

// A time in microseconds rounded to the nearest millisecond (a half rounds up), as Access files and
// workbook cells keep their times.
inline qint64 RoundToMillisecond(qint64 micros) {
    const qint64 rest = ((micros % 1000) + 1000) % 1000;
    return micros - rest + (rest >= 500 ? 1000 : 0);
}

} // namespace FileEngine
