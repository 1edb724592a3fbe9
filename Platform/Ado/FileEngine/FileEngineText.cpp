// Folders of text files: every .csv/.txt/.tab/.asc file (and every file schema.ini names) a table
// "name#ext", laid out by schema.ini, Extended Properties or the defaults.
#include "Platform/Ado/FileEngine/FileEngineInternal.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Text/Encoding.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace FileEngine {

namespace {

// How a file's records are cut into fields; makeReader in LoadTextFile picks the reader by it.
enum class TFormat { Delimited, FixedLength };

// Delimiter counts only for Delimited. A FixedLength layout keeps the default comma, and nothing
// reads it.
struct TLayout {
    TFormat Format = TFormat::Delimited;
    QChar Delimiter = u',';
};

struct TSchemaColumn {
    QString Name;
    QString TypeWord; // folded; empty when none
    // 0 means that no width was given: a fixed-length file is then refused, and a text column is
    // declared with kTextWidth.
    int Width = 0;
};

// One section of schema.ini: only what it says, so the connection's values fill the rest.
struct TSchemaSection {
    // An empty optional means the key is absent, which must stay distinct from a header row
    // switched off: only a value that is present replaces the connection's.
    std::optional<bool> Header;
    std::optional<TLayout> Layout;
    std::optional<int> ScanRows;
    QString CharacterSet;
    // The numbers may come in any order and leave gaps. The map's last key gives the number of
    // columns the section asks for.
    QMap<int, TSchemaColumn> Columns; // by N of ColN, from 1
};

QString DescribeLine(int line) {
    return QStringLiteral("%1 行目").arg(line);
}

// "Delimited(c)", "Delimited", "CSVDelimited", "TabDelimited", "FixedLength" (any case).
std::optional<TLayout> ParseFormat(const QString& value) {
    const QString v = value.trimmed();
    // The keywords are compared folded, but the delimiter is cut from v, so a letter used as
    // delimiter keeps its case.
    const QString f = v.toCaseFolded();
    TLayout l;
    if (f == u"csvdelimited" || f == u"delimited")
        return l;
    if (f == u"tabdelimited") {
        l.Delimiter = u'\t';
        return l;
    }
    if (f == u"fixedlength") {
        l.Format = TFormat::FixedLength;
        return l;
    }
    if (f.startsWith(QLatin1String("delimited(")) && f.endsWith(u')')) {
        // "delimited(" is 10 characters, and the closing bracket makes 11. "Delimited(;)" has 12,
        // so mid(10, 1) gives ";".
        const QString inner = v.mid(10, v.size() - 11);
        // Exactly one character is accepted. A quote or a line break is refused because
        // TDelimitedReader gives those a meaning of their own.
        if (inner.size() == 1 && inner[0] != u'"' && inner[0] != u'\r' && inner[0] != u'\n') {
            l.Delimiter = inner[0];
            return l;
        }
    }
    // No layout is invented for an unknown word; the callers report it with the place where it
    // stood.
    return std::nullopt;
}

// The text after "ColN=": name [type] [Width n]. The name may be quoted; unquoted, it runs up to
// the type word, so a name with blanks written without quotes still reads.
TSchemaColumn ParseColumn(const QString& value) {
    // Only these words end an unquoted name. A last word that is not among them stays part of the
    // name, and the column has no type word.
    static const QSet<QString> kTypes{
        QStringLiteral("bit"),      QStringLiteral("byte"),    QStringLiteral("short"),
        QStringLiteral("integer"),  QStringLiteral("long"),    QStringLiteral("currency"),
        QStringLiteral("single"),   QStringLiteral("double"),  QStringLiteral("float"),
        QStringLiteral("decimal"),  QStringLiteral("numeric"), QStringLiteral("date"),
        QStringLiteral("datetime"), QStringLiteral("char"),    QStringLiteral("text"),
        QStringLiteral("longchar"), QStringLiteral("memo"),    QStringLiteral("ole")};
    // The value is taken apart from both ends: a quoted name from the front, then "Width n" and
    // the type word from the back. So "Unit Price Currency Width 10" gives width 10, type
    // "currency" and the name "Unit Price".
    TSchemaColumn c;
    QString rest = value.trimmed();
    if (rest.startsWith(u'"')) {
        // Without a closing quote the name stays null, and the text is read like an unquoted one,
        // its quote included.
        const qsizetype close = rest.indexOf(u'"', 1);
        if (close > 0) {
            c.Name = rest.mid(1, close - 1);
            rest = rest.mid(close + 1).trimmed();
        }
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = rest.split(blanks, Qt::SkipEmptyParts);
    // Width is removed first, since the type word is the last word only once it is gone.
    if (words.size() >= 2 &&
        words[words.size() - 2].compare(QLatin1String("width"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int w = words.back().toInt(&ok);
        if (ok && w >= 0) {
            c.Width = w;
            words.resize(words.size() - 2);
        }
    }
    // A null name means that none was quoted. At least two words are needed before the last can be
    // a type, so "Date" alone is a column named Date, not a date column without a name.
    if (c.Name.isNull()) {
        if (words.size() >= 2 && kTypes.contains(words.back().toCaseFolded())) {
            c.TypeWord = words.back().toCaseFolded();
            words.removeLast();
        }
        // Joining with one blank also turns a run of blanks or tabs inside an unquoted name into a
        // single blank.
        c.Name = words.join(u' ');
    } else if (!words.isEmpty()) {
        // After a quoted name all the words left are the type. Several words match nothing in
        // TypeOfWord, which makes the column text.
        c.TypeWord = words.join(u' ').toCaseFolded();
    }
    return c;
}

// The encoding a CharacterSet value names; ANSI and OEM are UTF-8 here.
TEncoding EncodingOf(const QString& characterSet, const QString& where) {
    const QString v = characterSet.trimmed().toCaseFolded();
    if (v.isEmpty() || v == u"ansi" || v == u"oem")
        return TEncoding::ANSI();
    if (v == u"unicode")
        return TEncoding::Unicode();
    if (v == u"utf-8" || v == u"utf8")
        return TEncoding::GetEncoding(65001);
    bool ok = false;
    const int cp = v.toInt(&ok);
    // A number counts only when it is a code page the encoding layer can provide. Anything else
    // ends in Fail, so no file is read with a guessed encoding.
    if (ok && cp > 0 && TEncoding::IsAvailable(cp))
        return TEncoding::GetEncoding(cp);
    Fail(QStringLiteral("%1: 文字コード（CharacterSet）「%2」には対応していません。")
             .arg(where, characterSet));
}

// The text of a file in its encoding (a byte-order mark wins); bytes the encoding cannot read are
// an error, never a replacement character in the data.
QString DecodeFile(const QByteArray& bytes, TEncoding encoding, const QString& path) {
    // encoding is a copy, so an encoding found by the byte-order mark is not seen by the caller.
    // LoadTextFile detects it once more for that reason.
    const int bom = TEncoding::DetectBom(bytes, encoding);
    TDecodeReport report;
    QString text = encoding.Decode(bytes.constData() + bom, bytes.size() - bom, &report);
    // The offset counts from 0 after the byte-order mark, the message from 1 at the start of the
    // file. With a 3-byte mark, offset 10 is reported as byte 14.
    if (!report.Clean())
        Fail(
            QStringLiteral(
                "ファイル「%1」は文字コード %2 (%3) として読めません（%4 バイト目）。CharacterSet を確かめてください。")
                .arg(path)
                .arg(encoding.CodePage())
                .arg(encoding.IcuName())
                .arg(report.FirstInvalidOffset + bom + 1));
    return text;
}

// Reads the whole file within the size cap and turns errors of the reader into EFileEngineError
// with the path.
QByteArray ReadSourceFile(const QString& path) {
    try {
        return ReadRegularFile(path, kMaxFileBytes);
    } catch (const Exception& e) {
        Fail(QStringLiteral("ファイル「%1」を読めません。%2").arg(path, e.Message()));
    }
}

// Returns the sections by folded file name, the form LoadTextFolder looks them up in. Lines
// without "=", keys before the first section and unknown keys are skipped; a broken section name,
// format or column number is an error.
std::map<QString, TSchemaSection> ReadSchemaIni(const QString& path, const QString& characterSet) {
    std::map<QString, TSchemaSection> sections;
    const QByteArray bytes = ReadSourceFile(path);
    QString text;
    TEncoding found;
    // A schema.ini that reads as UTF-8, plain ASCII included, is taken as such whatever the
    // connection says. The connection's CharacterSet is used only when the bytes are not
    // well-formed UTF-8 and have no mark. A CharacterSet inside schema.ini is for the files it
    // describes, not for itself.
    if (TEncoding::DetectBom(bytes, found) > 0 || IsWellFormedUtf8(bytes.constData(), bytes.size()))
        text = DecodeFile(bytes, TEncoding::UTF8(), path);
    else
        text = DecodeFile(bytes, EncodingOf(characterSet, path), path);
    // Points into the map. A std::map keeps its elements in place when others are added, so the
    // pointer holds until the next section line.
    TSchemaSection* cur = nullptr;
    int lineNo = 0;
    static const QRegularExpression colKey(QStringLiteral("^col(\\d+)$"));
    // "\r\n" stands first in the pattern, so such a pair is one line break and the line numbers in
    // messages stay right.
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                Fail(QStringLiteral("%1 の %2: 節の名前が ] で閉じていません。")
                         .arg(path, DescribeLine(lineNo)));
            // A section that appears twice continues the first one, and a key given again replaces
            // the earlier value.
            cur = &sections[line.mid(1, close - 1).trimmed().toCaseFolded()];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!cur || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toCaseFolded();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"colnameheader") {
            // A value that ParseFlag cannot read counts as a header row.
            cur->Header = ParseFlag(value, true);
        } else if (key == u"format") {
            cur->Layout = ParseFormat(value);
            if (!cur->Layout)
                Fail(QStringLiteral("%1 の %2: 形式（Format）「%3」は読めません。")
                         .arg(path, DescribeLine(lineNo), value));
        } else if (key == u"maxscanrows") {
            cur->ScanRows = ParseScanRows(value);
        } else if (key == u"characterset") {
            cur->CharacterSet = value;
        } else if (const auto m = colKey.match(key); m.hasMatch()) {
            bool ok = false;
            const int n = m.captured(1).toInt(&ok);
            // A number too large for an int fails in toInt and is refused with the rest. The upper
            // limit keeps the column count within kMaxColumns.
            if (!ok || n < 1 || n > kMaxColumns)
                Fail(QStringLiteral("%1 の %2: 列の番号 %3 は 1 から %4 までです。")
                         .arg(path, DescribeLine(lineNo), m.captured(1))
                         .arg(kMaxColumns));
            cur->Columns[n] = ParseColumn(value);
        }
    }
    return sections;
}

// Records of a delimited text: fields split by the delimiter, '"' quoting fields that hold
// delimiters, line breaks or doubled quotes. Only the first kMaxColumns fields of a record are kept.
class TDelimitedReader {
public:
    // Keeps references to text and path, so both must outlive the reader. Reading again from the
    // top takes a new reader.
    TDelimitedReader(const QString& text, QChar delimiter, const QString& path)
        : T(text), D(delimiter), Path(path) {}

    // The next record, or false after the last. A line break ending the text starts no record.
    bool Next(std::vector<QString>& fields, int& count) {
        // count is the number of fields in the record and may exceed what is kept. fields only
        // grows and is not cleared, so entries from count on may hold text of an earlier record.
        // Callers must stop at the smaller of count and kMaxColumns. A blank line is a record of
        // one empty field.
        count = 0;
        if (Pos >= T.size())
            return false;
        // Line numbers serve the message about an unclosed quote. Each record adds one, and line
        // breaks inside quotes are added where they are passed.
        ++Line;
        while (true) {
            QString field;
            // A quote opens a quoted field only as the field's first character; elsewhere it is
            // ordinary text.
            if (Pos < T.size() && T[Pos] == u'"') {
                const int startLine = Line;
                ++Pos;
                // from marks the start of the piece not yet copied. For "a""b" the first piece is
                // a, the doubled quote adds one quote character, and the second piece is b, which
                // gives a"b.
                qsizetype from = Pos;
                while (true) {
                    const qsizetype q = T.indexOf(u'"', Pos);
                    if (q < 0)
                        Fail(QStringLiteral("ファイル「%1」の %2 で始まる引用符が閉じていません。")
                                 .arg(Path, DescribeLine(startLine)));
                    // "\r\n" counts once, at its "\n", and a "\r" alone counts as a line break
                    // too. Each pass covers only the piece up to the next quote, so no break is
                    // counted twice.
                    for (qsizetype k = Pos; k < q; ++k)
                        if (T[k] == u'\n' || (T[k] == u'\r' && (k + 1 >= T.size() || T[k + 1] != u'\n')))
                            ++Line;
                    field += QStringView(T).mid(from, q - from);
                    Pos = q + 1;
                    if (Pos < T.size() && T[Pos] == u'"') {
                        field += u'"';
                        ++Pos;
                        from = Pos;
                        continue;
                    }
                    break;
                }
                // Anything between the closing quote and the delimiter belongs to the field.
                const qsizetype end = FieldEnd();
                field += QStringView(T).mid(Pos, end - Pos);
                Pos = end;
            } else {
                const qsizetype end = FieldEnd();
                field = T.mid(Pos, end - Pos);
                Pos = end;
            }
            // Fields past the limit are still parsed, so that the record ends at the right line
            // break, but their text is dropped.
            if (count < kMaxColumns) {
                if (size_t(count) >= fields.size())
                    fields.resize(size_t(count) + 1);
                fields[size_t(count)] = std::move(field);
            }
            ++count;
            // The text may end without a line break. After a last delimiter the loop has run once
            // more, so "a," gives two fields, the second one empty.
            if (Pos >= T.size())
                return true;
            if (T[Pos] == D) {
                ++Pos;
                continue;
            }
            // A line break ends the record.
            if (T[Pos] == u'\r' && Pos + 1 < T.size() && T[Pos + 1] == u'\n')
                ++Pos;
            ++Pos;
            return true;
        }
    }

private:
    // The position of the next delimiter or line break, or the end of the text. Quotes are not
    // looked at, so it serves only outside a quoted part.
    qsizetype FieldEnd() const {
        qsizetype i = Pos;
        while (i < T.size() && T[i] != D && T[i] != u'\n' && T[i] != u'\r')
            ++i;
        return i;
    }

    const QString& T;
    const QChar D;
    const QString& Path;
    qsizetype Pos = 0;
    int Line = 0;
};

// Records of a fixed-length text: one a line, fields cut by the widths. Widths count characters in
// UTF-8 and UTF-16 files and bytes in the other code pages (a double-byte character of Shift_JIS
// takes two), as such files are laid out.
class TFixedReader {
public:
    // text and widths are kept by reference and must outlive the reader; the encoding is copied.
    TFixedReader(const QString& text, const std::vector<int>& widths, const TEncoding& encoding)
        : T(text), W(widths), E(encoding) {
        const int cp = encoding.CodePage();
        // The code pages listed are the Unicode ones, where widths count characters.
        FByBytes = !(cp == 65001 || cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001);
    }

    bool Next(std::vector<QString>& fields, int& count) {
        if (Pos >= T.size())
            return false;
        qsizetype end = Pos;
        while (end < T.size() && T[end] != u'\n' && T[end] != u'\r')
            ++end;
        // The line break is stepped over after the line is taken, "\r\n" as one. Since no quoting
        // exists here, a line is always a whole record, and a blank line gives a record of empty
        // fields.
        const QStringView line = QStringView(T).mid(Pos, end - Pos);
        Pos = end;
        if (Pos < T.size() && T[Pos] == u'\r' && Pos + 1 < T.size() && T[Pos + 1] == u'\n')
            ++Pos;
        if (Pos < T.size())
            ++Pos;
        fields.resize(W.size());
        // Every record has one field per width, however short the line; fields past its end are
        // empty.
        count = int(W.size());
        if (FByBytes) {
            // The line goes back to the file's bytes so that the widths can cut them. In
            // Shift_JIS, with widths 4 and 3, a line of two double-byte characters and "123" gives
            // the two characters and then "123".
            const QByteArray bytes = E.Encode(line);
            qsizetype at = 0;
            for (size_t i = 0; i < W.size(); ++i) {
                fields[i] = E.Decode(bytes.mid(at, W[i])).trimmed();
                at += W[i];
            }
        } else {
            // UTF-32 makes a character outside the basic plane, two units in a QString, count as
            // one.
            const QList<uint> chars = line.toUcs4();
            qsizetype at = 0;
            for (size_t i = 0; i < W.size(); ++i) {
                // at may lie past the end of a short line, which makes the difference negative;
                // the outer max turns that into an empty field.
                const qsizetype n = std::max<qsizetype>(0, std::min<qsizetype>(W[i], chars.size() - at));
                fields[i] =
                    n > 0 ? QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + at), n)
                                .trimmed()
                          : QString();
                at += W[i];
            }
        }
        return true;
    }

private:
    const QString& T;
    const std::vector<int>& W;
    const TEncoding E;
    bool FByBytes = false;
    qsizetype Pos = 0;
};

// The types a text column can have, whether named by schema.ini or guessed. The guess uses only
// Integer, Double, DateTime, Memo and Text.
enum class TTextType { Text, Memo, Boolean, Byte, Short, Integer, Single, Double, Decimal, DateTime, Ole };

struct TTextColumn {
    TTextType Type = TTextType::Text;
    int Width = 0;
};

// Expects the word folded, as ParseColumn stores it. "char", "text", an empty word and an unknown
// one match no branch and keep the default, Text.
TTextColumn TypeOfWord(const QString& word, int width) {
    TTextColumn c;
    c.Width = width;
    if (word == u"bit")
        c.Type = TTextType::Boolean;
    else if (word == u"byte")
        c.Type = TTextType::Byte;
    else if (word == u"short")
        c.Type = TTextType::Short;
    else if (word == u"integer" || word == u"long")
        c.Type = TTextType::Integer;
    else if (word == u"single")
        c.Type = TTextType::Single;
    else if (word == u"double" || word == u"float")
        c.Type = TTextType::Double;
    else if (word == u"currency" || word == u"decimal" || word == u"numeric")
        c.Type = TTextType::Decimal;
    else if (word == u"date" || word == u"datetime")
        c.Type = TTextType::DateTime;
    else if (word == u"longchar" || word == u"memo")
        c.Type = TTextType::Memo;
    else if (word == u"ole")
        c.Type = TTextType::Ole;
    return c;
}

// Gives the declared type that goes with the values ValueOf makes for the same TTextType; keep the
// two in step.
TColumn DeclOf(const QString& name, const TTextColumn& c) {
    switch (c.Type) {
    case TTextType::Boolean:
        return {name, QStringLiteral("BOOLEAN"), TUniDataType::dtBoolean};
    case TTextType::Byte:
        return {name, QStringLiteral("TINYINT"), TUniDataType::dtLargeInt};
    case TTextType::Short:
        return {name, QStringLiteral("SMALLINT"), TUniDataType::dtLargeInt};
    case TTextType::Integer:
        return {name, QStringLiteral("INTEGER"), TUniDataType::dtLargeInt};
    case TTextType::Single:
        return {name, QStringLiteral("REAL"), TUniDataType::dtFloat};
    case TTextType::Double:
        return {name, QStringLiteral("DOUBLE"), TUniDataType::dtFloat};
    case TTextType::Decimal:
        return {name, QStringLiteral("NUMERIC"), TUniDataType::dtNumeric};
    case TTextType::DateTime:
        return {name, QStringLiteral("DATETIME"), TUniDataType::dtDateTime};
    case TTextType::Memo:
        return {name, QStringLiteral("TEXT"), TUniDataType::dtMemo};
    case TTextType::Ole:
        return {name, QStringLiteral("BLOB"), TUniDataType::dtBlob};
    // Text leaves the switch for the VARCHAR below, which takes the width from schema.ini or else
    // kTextWidth. The switch has no default, so the compiler can warn about a type that is not
    // handled.
    case TTextType::Text:
        break;
    }
    return {name, QStringLiteral("VARCHAR(%1)").arg(c.Width > 0 ? c.Width : kTextWidth),
            TUniDataType::dtString};
}

// What a guessed column has seen so far.
struct TGuess {
    // Each kind starts as possible and is ruled out by the first value that does not fit. Any
    // tells a column with such values from one that had none.
    bool Any = false, Integers = true, Numbers = true, Dates = true;
    qsizetype Longest = 0;
    void See(const QString& v) {
        // An empty field is NULL in the table, so it says nothing about the type.
        if (v.isEmpty())
            return;
        Any = true;
        Longest = std::max(Longest, v.size());
        int64_t i;
        double d;
        TExactDateTime t;
        // A value past 32 bits rules out Integers only. 3000000000 is still a number, so its
        // column becomes DOUBLE.
        if (Integers && !(ParseInteger(v, i) && i >= std::numeric_limits<int32_t>::min() &&
                          i <= std::numeric_limits<int32_t>::max()))
            Integers = false;
        if (Numbers && !ParseNumber(v, d))
            Numbers = false;
        if (Dates && !ParseDateTime(v, t))
            Dates = false;
    }
    TTextColumn Type() const {
        TTextColumn c;
        // The narrowest kind is asked first, since whole numbers pass the number test as well: 1
        // and 2 give INTEGER, 1 and 2.5 give DOUBLE. A column without values fails every Any test
        // and ends as Text.
        if (Any && Integers)
            c.Type = TTextType::Integer;
        else if (Any && Numbers)
            c.Type = TTextType::Double;
        else if (Any && Dates)
            c.Type = TTextType::DateTime;
        else if (Longest > kTextWidth)
            c.Type = TTextType::Memo;
        return c;
    }
};

// Converts one field to its column's type and gives NULL, not an error, when the text does not
// fit. That happens with types from schema.ini and with guesses made from the first rows only.
TUniValue ValueOf(const QString& text, const TTextColumn& c) {
    if (text.isEmpty())
        return {};
    int64_t i;
    double d;
    switch (c.Type) {
    case TTextType::Boolean: {
        bool b;
        return ParseBoolean(text, b) ? TUniValue::FromBool(b) : TUniValue();
    }
    case TTextType::Byte:
        // Out of range is NULL and is not wrapped: 256 in a Byte column is lost, 255 is kept.
        return ParseInteger(text, i) && i >= 0 && i <= 255 ? TUniValue::FromInt(i) : TUniValue();
    case TTextType::Short:
        return ParseInteger(text, i) && i >= -32768 && i <= 32767 ? TUniValue::FromInt(i) : TUniValue();
    case TTextType::Integer:
        return ParseInteger(text, i) ? TUniValue::FromInt(i) : TUniValue();
    case TTextType::Single:
        // The cast to float rounds to single precision, so 0.1 is kept as the nearest float, about
        // 0.100000001.
        return ParseNumber(text, d) ? TUniValue::FromFloat(double(float(d))) : TUniValue();
    case TTextType::Double:
        return ParseNumber(text, d) ? TUniValue::FromFloat(d) : TUniValue();
    case TTextType::Decimal: {
        // The parse only checks that the text is a number. The value itself is handed on as text,
        // so its digits are not rounded to a double.
        if (!ParseNumber(text, d))
            return {};
        QString t = text.trimmed();
        if (t.startsWith(u'+'))
            t.remove(0, 1);
        return TUniValue::FromDecimal(t);
    }
    case TTextType::DateTime: {
        TExactDateTime t;
        return ParseDateTime(text, t) ? TUniValue::FromExact(t, TExactKind::ekDateTime) : TUniValue();
    }
    case TTextType::Ole:
        // The bytes are the UTF-8 form of the decoded text, not the bytes of the file, when the
        // file uses another encoding.
        return TUniValue::FromBytes(text.toUtf8());
    case TTextType::Text:
    case TTextType::Memo:
        break;
    }
    return TUniValue::FromText(text);
}

// What applies to one file. LoadTextFolder fills it from the connection, and LoadTextFile lays the
// file's section over a copy. ScanRows 0 means every row.
struct TFileSettings {
    bool Header = true;
    TLayout Layout;
    int ScanRows = 0;
    QString CharacterSet;
};

// Reads the file twice from one decoded text: the first pass finds headings, column count and
// types, the second writes the rows. Two passes are needed because the table must be declared
// before its first row is loaded. section may be null; budget is shared by all files of the folder
// and shrinks here.
void LoadTextFile(TUniConnection& c, const QString& path, const QString& table, const TFileSettings& base,
                  const TSchemaSection* section, qint64& budget) {
    TFileSettings s = base;
    QMap<int, TSchemaColumn> defined;
    if (section) {
        if (section->Header)
            s.Header = *section->Header;
        if (section->Layout)
            s.Layout = *section->Layout;
        if (section->ScanRows)
            s.ScanRows = *section->ScanRows;
        // An empty CharacterSet means the section does not give one, so the connection's stays.
        if (!section->CharacterSet.isEmpty())
            s.CharacterSet = section->CharacterSet;
        defined = section->Columns;
    }
    TEncoding encoding = EncodingOf(s.CharacterSet, path);
    QString text;
    {
        // The bytes go once decoded: only the text stays while the rows load.
        const QByteArray bytes = ReadSourceFile(path);
        // Taken off after the read, which has its own cap per file, so the folder's total is
        // checked file by file before the text is decoded.
        budget -= bytes.size();
        if (budget < 0)
            Fail(QStringLiteral(
                     "フォルダーのテキスト ファイルが大きすぎます（合計 %1 バイトまで読めます）: %2")
                     .arg(kMaxFolderBytes)
                     .arg(path));
        // Sets encoding to the one the mark names. TFixedReader needs it to choose between
        // counting bytes and characters, and DecodeFile does not hand it back.
        TEncoding::DetectBom(bytes, encoding);
        text = DecodeFile(bytes, encoding, path);
    }

    // The highest N, not the number of entries: Col1 and Col3 alone give 3. In a delimited file
    // column 2 is then guessed; in a fixed-length file it has no width and is refused.
    const int definedCount = defined.isEmpty() ? 0 : defined.lastKey();
    std::vector<int> widths;
    if (s.Layout.Format == TFormat::FixedLength) {
        for (int n = 1; n <= definedCount; ++n) {
            const auto it = defined.constFind(n);
            if (it == defined.constEnd() || it->Width <= 0)
                Fail(QStringLiteral("固定長のファイル「%1」の %2 列目に幅（Width）がありません。")
                         .arg(path)
                         .arg(n));
            widths.push_back(it->Width);
        }
        if (widths.empty())
            Fail(QStringLiteral("固定長のファイル「%1」の列が schema.ini に定義されていません。").arg(path));
    }
    // Each call gives a new reader at the start of the text. std::function must be copyable, so
    // the reader sits in a shared_ptr and copies of the function share one position.
    auto makeReader = [&]() -> std::function<bool(std::vector<QString>&, int&)> {
        if (s.Layout.Format == TFormat::FixedLength) {
            auto r = std::make_shared<TFixedReader>(text, widths, encoding);
            return [r](std::vector<QString>& f, int& n) { return r->Next(f, n); };
        }
        auto r = std::make_shared<TDelimitedReader>(text, s.Layout.Delimiter, path);
        return [r](std::vector<QString>& f, int& n) { return r->Next(f, n); };
    };

    // First pass: the headings, the column count and the guesses.
    std::vector<QString> fields;
    int n = 0;
    QStringList headings;
    std::vector<TGuess> guesses;
    int count = definedCount;
    {
        auto next = makeReader();
        // With a header row the first record is taken here, so it reaches neither the guesses nor
        // the scan limit.
        if (s.Header && next(fields, n))
            for (int i = 0; i < std::min(n, kMaxColumns); ++i)
                headings << fields[size_t(i)].trimmed();
        count = std::max(count, int(headings.size()));
        int64_t scanned = 0;
        // The limit is tested before next, so no record is read beyond it. Rows that are not
        // scanned cannot widen the table either: their fields past count are dropped in the second
        // pass.
        while ((s.ScanRows == 0 || scanned < s.ScanRows) && next(fields, n)) {
            ++scanned;
            const int kept = std::min(n, kMaxColumns);
            // A row may be longer than the heading: with two headings and a row of four fields the
            // table gets four columns.
            if (kept > count)
                count = kept;
            if (guesses.size() < size_t(kept))
                guesses.resize(size_t(kept));
            for (int i = 0; i < kept; ++i)
                guesses[size_t(i)].See(fields[size_t(i)]);
        }
    }
    if (count == 0)
        count = 1; // an empty file: one column without rows, as Jet shows it
    // Columns that no scanned row reached get an empty guess, which gives VARCHAR(255).
    guesses.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto it = defined.constFind(i + 1);
        // A name from schema.ini replaces the heading in the file; a blank one leaves it. The
        // resize puts empty headings before it, which ColumnNames turns into F<n>.
        if (it != defined.constEnd() && !it->Name.trimmed().isEmpty()) {
            if (headings.size() <= i)
                headings.resize(i + 1);
            headings[i] = it->Name;
        }
    }
    const QStringList names = ColumnNames(headings, count);
    std::vector<TTextColumn> types;
    std::vector<TColumn> decls;
    for (int i = 0; i < count; ++i) {
        const auto it = defined.constFind(i + 1);
        // A column that schema.ini lists is not guessed, even without a type word: it is text
        // then.
        const TTextColumn t =
            it != defined.constEnd() ? TypeOfWord(it->TypeWord, it->Width) : guesses[size_t(i)].Type();
        types.push_back(t);
        decls.push_back(DeclOf(names[i], t));
    }

    // Second pass: the rows.
    auto next = makeReader();
    // The heading was read in the first pass, but this is a new reader, so it must be skipped
    // again or it would be loaded as a row.
    if (s.Header)
        next(fields, n);
    WriteTable(c, table, decls, [&](std::vector<TUniValue>& row) {
        if (!next(fields, n))
            return false;
        // A record may be shorter than the table, and its missing fields are NULL. The test
        // against n also keeps out text that fields still holds from a longer record before.
        for (int i = 0; i < count; ++i)
            row[size_t(i)] = i < n ? ValueOf(fields[size_t(i)], types[size_t(i)]) : TUniValue();
        return true;
    });
}

bool IsTextExtension(const QString& suffix) {
    const QString s = suffix.toCaseFolded();
    return s == u"csv" || s == u"txt" || s == u"tab" || s == u"asc";
}

// "name.csv" is "name#csv": the last dot becomes "#".
QString TableNameOf(const QString& fileName) {
    // "a.b.csv" becomes "a.b#csv". A name without a dot, or with its only dot in front, stays as
    // it is.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return fileName;
    return fileName.left(dot) + u'#' + fileName.mid(dot + 1);
}

} // namespace

// Settles the connection's settings first, then lists the folder and reads schema.ini, and loads
// the files last, so that the sections are known wherever schema.ini stands in the listing.
void LoadTextFolder(TUniConnection& c, const TFileEngineSource& source, const TProperties& properties) {
    const QString folder = source.DataSource;
    const QFileInfo info(folder);
    if (!info.exists())
        Fail(QStringLiteral("テキスト ファイルのフォルダー「%1」が見つかりません。").arg(folder));
    if (!info.isDir())
        Fail(QStringLiteral(
                 "「%1」はフォルダーではありません。テキスト ファイルのあるフォルダーを指定してください。")
                 .arg(folder));
    TFileSettings base;
    base.Header = ParseFlag(properties.Value("hdr"), true);
    // Has tells an absent FMT, which keeps the comma default, from an empty one, which ParseFormat
    // refuses.
    if (properties.Has("fmt")) {
        const auto layout = ParseFormat(properties.Value("fmt"));
        if (!layout)
            Fail(QStringLiteral("フォルダー「%1」: 形式（FMT）「%2」は読めません。")
                     .arg(folder, properties.Value("fmt")));
        base.Layout = *layout;
    }
    base.ScanRows = ParseScanRows(properties.Value("maxscanrows"));
    base.CharacterSet = properties.Value("characterset");
    EncodingOf(base.CharacterSet, folder); // an unknown one is the connection's error

    const QDir dir(folder);
    std::map<QString, TSchemaSection> schema;
    QStringList files;
    // Sorted by name, so the tables are loaded in a settled order. schema.ini is left out of the
    // files, so it never becomes a table.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.compare(QLatin1String("schema.ini"), Qt::CaseInsensitive) == 0)
            schema = ReadSchemaIni(dir.filePath(name), base.CharacterSet);
        else
            files << name;
    }
    QStringList tables;
    QSet<QString> taken;
    qint64 budget = kMaxFolderBytes;
    for (const QString& name : files) {
        const auto section = schema.find(name.toCaseFolded());
        // A section in schema.ini is enough to make a file a table, whatever its extension.
        if (!IsTextExtension(QFileInfo(name).suffix()) && section == schema.end())
            continue;
        if (tables.size() >= kMaxTextFiles)
            Fail(QStringLiteral("フォルダー「%1」のテキスト ファイルが多すぎます（%2 個まで読めます）。")
                     .arg(folder)
                     .arg(kMaxTextFiles));
        const QString table = TableNameOf(name);
        // On a file system that tells case apart, "A.csv" and "a.csv" can both exist, but SQLite
        // would take their tables as one.
        if (taken.contains(table.toCaseFolded()))
            Fail(QStringLiteral("フォルダー「%1」には大文字と小文字だけが違うファイル「%2」があります。")
                     .arg(folder, name));
        taken.insert(table.toCaseFolded());
        tables << table;
        try {
            // The same budget goes to every call, which is how the limit covers the folder as a
            // whole.
            LoadTextFile(c, dir.filePath(name), table, base,
                         section == schema.end() ? nullptr : &section->second, budget);
        } catch (const EFileEngineError&) {
            // These messages already name the file and pass unchanged; others are wrapped below
            // with the path.
            throw;
        } catch (const Exception& e) {
            Fail(QStringLiteral("ファイル「%1」を読み込めません。%2").arg(dir.filePath(name), e.Message()));
        }
    }
}

} // namespace FileEngine
