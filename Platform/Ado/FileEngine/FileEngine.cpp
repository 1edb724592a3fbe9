/*
 * Opens workbooks, text folders and Access files as an in-memory SQLite database. The provider,
 * the extended properties and the file suffix decide the kind of source, a loader for that kind
 * fills the database inside one transaction, and the connection is then switched to refuse writes
 * and handed to the caller. The helpers in the FileEngine namespace parse properties and cell
 * texts, make column names unique and write tables. The Parse functions that return a bool report
 * unusable text with false and leave their output alone, while an unusable source is reported by
 * an exception through Fail.
 */
#include "Platform/Ado/FileEngine/FileEngine.h"

#include "Platform/Ado/FileEngine/FileEngineInternal.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <limits>

namespace FileEngine {

void Fail(const QString& message) {
    throw EFileEngineError(message);
}

namespace {

// Removes one pair of matching outer quotes and halves doubled quotes of the same kind inside, so
// 'it''s' becomes it's. A lone quote character is shorter than two and stays as it is.
QString Unquote(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 &&
        ((v.front() == u'"' && v.back() == u'"') || (v.front() == u'\'' && v.back() == u'\'')))
        v = v.mid(1, v.size() - 2).replace(QString(2, v.front()), QString(1, v.front()));
    return v;
}

} // namespace

// Splits the text into items and reads each one. "Excel 12.0;HDR=YES;IMEX=1" gives Isam "excel
// 12.0" and the keys hdr=YES and imex=1. Keys are case-folded, so look them up in lower case;
// values keep their case.
TProperties ParseProperties(const QString& extendedProperties) {
    TProperties p;
    const QString raw = Unquote(extendedProperties);
    // Items end at ";" outside quotes and parentheses, so FMT=Delimited(;) stays one item.
    QStringList items;
    QString cur;
    QChar quote;
    int depth = 0;
    for (const QChar ch : raw) {
        if (!quote.isNull()) {
            // Only the character that opened the quotation closes it, so an apostrophe inside
            // double quotes is ordinary text. The quotes themselves stay in the item, and Unquote
            // removes them from the value later.
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'"' || ch == u'\'') {
            quote = ch;
        } else if (ch == u'(') {
            ++depth;
        } else if (ch == u')' && depth > 0) {
            // An unmatched closing parenthesis is kept as text and does not push the depth below
            // zero, which would stop later semicolons from splitting.
            --depth;
        } else if (ch == u';' && depth == 0) {
            items << cur;
            cur.clear();
            continue;
        }
        cur += ch;
    }
    // The last item has no semicolon after it, so it is added here; if it is empty, the loop below
    // skips it.
    items << cur;
    for (const QString& item : items) {
        const QString t = item.trimmed();
        if (t.isEmpty())
            continue;
        const qsizetype eq = t.indexOf(u'=');
        if (eq < 0) {
            // Only the first item without "=" names the format; later ones are ignored.
            // simplified() reduces runs of spaces to one, which the prefix test in IsWorkbookIsam
            // relies on.
            if (p.Isam.isEmpty())
                p.Isam = t.simplified().toCaseFolded();
            continue;
        }
        // Splits at the first "=", so a value may itself contain one.
        p.Keys.insert(t.left(eq).trimmed().toCaseFolded(), Unquote(t.mid(eq + 1)));
    }
    return p;
}

bool ParseFlag(const QString& value, bool fallback) {
    const QString v = value.trimmed().toCaseFolded();
    if (v == u"yes" || v == u"true" || v == u"1" || v == u"-1")
        return true;
    if (v == u"no" || v == u"false" || v == u"0")
        return false;
    return fallback;
}

// Missing, malformed, negative and zero values all come back as 0, so a caller cannot tell them
// apart.
int ParseScanRows(const QString& value) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// Takes two passes so that real headings win over generated names. With the headings "F2", "",
// "f2" the first keeps F2, the second finds F2 taken and becomes F2_2, and the third, a duplicate
// when case is ignored, becomes F3. Comparison ignores case because SQLite does so for column
// names. The result has exactly count entries; surplus headings are dropped.
QStringList ColumnNames(const QStringList& headings, int count) {
    QStringList names;
    QSet<QString> taken;
    std::vector<int> unnamed;
    for (int i = 0; i < count; ++i) {
        const QString h = i < headings.size() ? headings[i].trimmed() : QString();
        if (!h.isEmpty() && !taken.contains(h.toCaseFolded())) {
            taken.insert(h.toCaseFolded());
            names << h;
        } else {
            // Holds the position open, so the second pass can fill it by index without disturbing
            // the column order.
            names << QString();
            unnamed.push_back(i);
        }
    }
    for (int i : unnamed) {
        const QString base = QStringLiteral("F%1").arg(i + 1);
        QString name = base;
        for (int k = 2; taken.contains(name.toCaseFolded()); ++k)
            name = base + QStringLiteral("_%1").arg(k);
        taken.insert(name.toCaseFolded());
        names[i] = name;
    }
    return names;
}

// Creates the table and then loads its rows from next. Without columns it does nothing, since
// SQLite cannot create a table with none. Names are quoted here, but Decl goes into the statement
// as it stands and must be valid type text.
void WriteTable(TUniConnection& c, const QString& table, const std::vector<TColumn>& columns,
                const std::function<bool(std::vector<TUniValue>&)>& next) {
    if (columns.empty())
        return;
    QStringList decls;
    std::vector<TUniColumnInfo> infos;
    for (const TColumn& col : columns) {
        decls << UniQuoteIdentifier(col.Name) + u' ' + col.Decl;
        TUniColumnInfo info;
        info.Name = col.Name;
        info.TypeName = col.Decl;
        info.DataType = col.Type;
        infos.push_back(info);
    }
    TUniQuery q(&c);
    // Column names can come from file headings and may contain a colon, which must not be taken
    // for a parameter marker in the statement.
    q.SetParamCheck(false);
    q.SetSQL(QStringLiteral("CREATE TABLE main.%1 (%2)").arg(UniQuoteIdentifier(table), decls.join(u", ")));
    q.Execute();
    TUniLoader loader(&c);
    loader.SetTableName(QStringLiteral("main.") + UniQuoteIdentifier(table));
    loader.Columns() = infos;
    loader.LoadRows(next);
}

namespace {

QStringView Trimmed(QStringView t) {
    return t.trimmed();
}

// Accepts ASCII digits only; QChar::isDigit would also accept full-width and other Unicode digits.
// The -1 lets callers use ">= 0" as the digit test.
int Digit(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

} // namespace

bool ParseInteger(QStringView text, int64_t& value) {
    const QStringView t = Trimmed(text);
    // Twenty characters are enough for the longest plain 64-bit value, a minus sign and 19 digits.
    // Longer texts are refused even if they only carry leading zeros.
    if (t.isEmpty() || t.size() > 20)
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

// Checks the form by hand before converting. "-1.5e3" passes the sign, counts two digits and one
// exponent digit, ends exactly at the text's length and gives -1500. ".5" has enough digits, while
// "." and "1e" are refused, as is "1,234" because the scan stops at the comma.
bool ParseNumber(QStringView text, double& value) {
    const QStringView t = Trimmed(text);
    if (t.isEmpty() || t.size() > 400)
        return false;
    // Only the plain decimal forms: "inf", "nan" and hexadecimal are texts.
    qsizetype i = 0;
    if (t[i] == u'+' || t[i] == u'-')
        ++i;
    int digits = 0;
    while (i < t.size() && Digit(t[i]) >= 0)
        ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && Digit(t[i]) >= 0)
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        int exp = 0;
        while (i < t.size() && Digit(t[i]) >= 0)
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    if (i != t.size())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A well-formed text can still be too large for a double, such as "1e400", and is then
    // refused.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// "1" and "0" are accepted here as well as by ParseInteger, so a caller guessing a column type has
// to choose which to try first.
bool ParseBoolean(QStringView text, bool& value) {
    const QString t = Trimmed(text).toString().toCaseFolded();
    if (t == u"true" || t == u"yes" || t == u"on" || t == u"1" || t == u"-1") {
        value = true;
        return true;
    }
    if (t == u"false" || t == u"no" || t == u"off" || t == u"0") {
        value = false;
        return true;
    }
    return false;
}

// Reads year, month and day, optionally followed by a time, and requires the whole text to be used
// up. The year needs four digits; month, day and hour may have one, so "2024/1/5 9:30" is
// accepted. A zone suffix such as "Z" is refused.
bool ParseDateTime(QStringView text, TExactDateTime& value) {
    const QStringView t = Trimmed(text);
    qsizetype i = 0;
    // Reads up to maxDigits digits from the current position and returns how many it found, so
    // callers can tell a missing number from a zero.
    auto number = [&](int maxDigits, int& out) {
        int n = 0, v = 0;
        while (i < t.size() && n < maxDigits && Digit(t[i]) >= 0)
            v = v * 10 + Digit(t[i++]), ++n;
        out = v;
        return n;
    };
    TExactParts parts;
    int year = 0;
    if (number(4, year) != 4)
        return false;
    parts.Year = year;
    if (i >= t.size() || (t[i] != u'/' && t[i] != u'-' && t[i] != u'.'))
        return false;
    // The second separator must equal the first, so "2024/1-5" is refused.
    const QChar sep = t[i++];
    if (number(2, parts.Month) == 0 || i >= t.size() || t[i] != sep)
        return false;
    ++i;
    if (number(2, parts.Day) == 0)
        return false;
    if (i < t.size()) {
        if (t[i] != u' ' && t[i] != u'T')
            return false;
        while (i < t.size() && (t[i] == u' ' || t[i] == u'T'))
            ++i;
        if (number(2, parts.Hour) == 0 || i >= t.size() || t[i] != u':')
            return false;
        ++i;
        if (number(2, parts.Minute) != 2)
            return false;
        if (i < t.size() && t[i] == u':') {
            ++i;
            if (number(2, parts.Second) != 2)
                return false;
            if (i < t.size() && t[i] == u'.') {
                ++i;
                int micro = 0, n = 0;
                while (i < t.size() && Digit(t[i]) >= 0) {
                    // Digits after the sixth are consumed but dropped, so the fraction is cut off,
                    // not rounded, and micro cannot overflow however long it is.
                    if (n < 6)
                        micro = micro * 10 + Digit(t[i]);
                    ++n, ++i;
                }
                if (n == 0)
                    return false;
                // Scales a short fraction to microseconds: ".5" reads as 5 and is multiplied by
                // ten five times, giving 500000.
                for (int k = n; k < 6; ++k)
                    micro *= 10;
                parts.Micro = micro;
            }
        }
        if (i != t.size() || parts.Hour > 23)
            return false;
    }
    // Month, day, minute and second have had only their digit counts checked, so the result of
    // this call decides whether the parts form a date.
    return TryEncodeExact(parts, TExactKind::ekDateTime, TExactDateTime::NoZone, value);
}

QString ExactNumberText(double value) {
    char buf[32];
    const int n = UniFloatToDecimalText(value, buf);
    if (n > 0)
        return QString::fromLatin1(buf, n);
    // Used when the conversion above yields no text; the shortest form still reads back as the
    // same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace FileEngine

using namespace FileEngine;

namespace {

bool IsFileEngineProvider(const QString& provider) {
    const QString p = provider.trimmed();
    return p.compare(QLatin1String("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive) == 0 ||
           p.compare(QLatin1String("Microsoft.ACE.OLEDB.12.0"), Qt::CaseInsensitive) == 0;
}

// Expects the case-folded text from ParseProperties. The space is part of the prefix, so a version
// has to follow: "excel 8.0" matches, a bare "excel" does not.
bool IsWorkbookIsam(const QString& isam) {
    return isam.startsWith(QLatin1String("excel "));
}

QString SuffixOf(const QString& path) {
    return QFileInfo(path).suffix().toCaseFolded();
}

} // namespace

// An explicit format takes precedence over the file suffix, so "Excel 12.0" opens a file of
// another suffix as a workbook. The suffix is consulted only when no format is given, and a text
// folder therefore always needs "text" in the properties.
TFileEngineKind FileEngineKindOf(const TFileEngineSource& source) {
    if (!IsFileEngineProvider(source.Provider))
        Fail(QStringLiteral("プロバイダー「%1」はファイルを開くプロバイダーではありません。")
                 .arg(source.Provider));
    const TProperties p = ParseProperties(source.ExtendedProperties);
    if (IsWorkbookIsam(p.Isam))
        return TFileEngineKind::Workbook;
    if (p.Isam == u"text")
        return TFileEngineKind::TextFolder;
    if (!p.Isam.isEmpty())
        Fail(
            QStringLiteral(
                "拡張プロパティの形式「%1」には対応していません（Excel、text、Access のファイルを開けます）。")
                .arg(p.Isam));
    const QString suffix = SuffixOf(source.DataSource);
    if (suffix == u"mdb" || suffix == u"accdb" || suffix == u"mde" || suffix == u"accde")
        return TFileEngineKind::AccessFile;
    if (suffix == u"xls" || suffix == u"xlsx" || suffix == u"xlsm")
        return TFileEngineKind::Workbook;
    // Fail throws, so control does not reach the end of the function without a value.
    Fail(QStringLiteral(
             "「%1」をどの形式で開くか判りません。拡張プロパティに Excel 12.0 か text を指定してください。")
             .arg(source.DataSource));
}

// If a loader throws, the unique_ptr closes the connection during unwinding, and the half-filled
// in-memory database disappears with it.
TFileEngineDatabase OpenFileEngineDatabase(const TFileEngineSource& source) {
    const TFileEngineKind kind = FileEngineKindOf(source);
    if (source.DataSource.trimmed().isEmpty())
        Fail(QStringLiteral("開くファイル（Data Source）が指定されていません。"));
    const TProperties properties = ParseProperties(source.ExtendedProperties);
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName(QStringLiteral("SQLite"));
    c->SetDatabase(QStringLiteral(":memory:"));
    c->Connect();
    // One transaction spans the whole load, which spares SQLite a commit for each statement.
    c->StartTransaction();
    switch (kind) {
    case TFileEngineKind::Workbook:
        LoadWorkbook(*c, source, properties);
        break;
    case TFileEngineKind::TextFolder:
        LoadTextFolder(*c, source, properties);
        break;
    case TFileEngineKind::AccessFile:
        LoadAccessFile(*c, source);
        break;
    }
    c->Commit();
    TUniQuery q(c.get());
    // Must come after the load, because from here on SQLite refuses changes on this connection,
    // including the CREATE TABLE in WriteTable.
    q.SetSQL(QStringLiteral("PRAGMA query_only = ON"));
    q.Execute();
    TFileEngineDatabase db;
    // Moving passes on ownership but does not relocate the connection, so the pointer held by q
    // stays valid.
    db.Connection = std::move(c);
    db.Kind = kind;
    return db;
}

// Only builds the text; the refusal of writes itself comes from the query_only setting in
// OpenFileEngineDatabase. The Access case leaves the switch for the shared return at the end,
// which also covers a value outside the enum.
QString FileEngineReadOnlyMessage(TFileEngineKind kind, const QString& dataSource) {
    switch (kind) {
    case TFileEngineKind::Workbook:
        return QStringLiteral("ブック「%1」は読み取り専用で開いています。データの変更はできません。")
            .arg(dataSource);
    case TFileEngineKind::TextFolder:
        return QStringLiteral(
                   "テキスト ファイルのフォルダー「%1」は読み取り専用で開いています。データの変更はできません。")
            .arg(dataSource);
    case TFileEngineKind::AccessFile:
        break;
    }
    return QStringLiteral("Access ファイル「%1」は読み取り専用で開いています。データの変更はできません。")
        .arg(dataSource);
}
