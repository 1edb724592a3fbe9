/*
 * Writes INSERT and UPDATE statements and a C# class from the fields of a data set.
 * SqlCreateStyleOf first gathers from the connection what the texts depend on: the name quotes,
 * the dialect and, while connected, the connection's own literal writer. The statement builders
 * then collect lines, writing each field as a value or a parameter marker, and SqlCreateJoin turns
 * the lines into the final text. Values come from the field objects as they stand at the time of
 * the call; no builder moves through the data set's rows.
 */
#include "Project/Main/workspace/SqlCreateUnit.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/Field.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {

const QString kSqlCreateCrLf = QStringLiteral("\r\n");

bool SqlCreateIsAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

QString SqlCreateText(const TSqlCreateStyle& s, const QString& text) {
    QString literal;
    // The connection's writer takes precedence; without it the dialect decides, and MySQL gets
    // backslash escapes. The N prefix below is added only when the literal starts with a quote, so
    // one that already carries a prefix does not get a second.
    if (s.StringLiteral)
        literal = s.StringLiteral(text);
    else
        literal =
            UniStringLiteral(text, s.Dialect == TUniSqlDialect::sdMySQL ? TUniLiteralStyle::lsBackslashEscapes
                                                                        : TUniLiteralStyle::lsStandard);
    // Without the prefix SQL Server reads the literal in the database's code page and loses every
    // character outside it.
    if (s.Dialect == TUniSqlDialect::sdSqlServer && !SqlCreateIsAscii(text) && literal.startsWith(u'\''))
        literal.prepend(u'N');
    return literal;
}

// The bytes 0A FF become decode('0AFF', 'hex') on PostgreSQL, 0x0AFF on SQL Server and X'0AFF'
// elsewhere.
QString SqlCreateBinary(const TSqlCreateStyle& s, const QByteArray& bytes) {
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    switch (s.Dialect) {
    case TUniSqlDialect::sdPostgreSQL:
        // decode reads the same whatever standard_conforming_strings says, unlike '\x..'.
        return QStringLiteral("decode('%1', 'hex')").arg(hex);
    case TUniSqlDialect::sdSqlServer:
        return QStringLiteral("0x") + hex;
    default:
        return QStringLiteral("X'") + hex + u'\'';
    }
}

QString SqlCreateBoolean(const TSqlCreateStyle& s, bool value) {
    if (s.Dialect == TUniSqlDialect::sdSQLite || s.Dialect == TUniSqlDialect::sdSqlServer)
        return value ? QStringLiteral("1") : QStringLiteral("0");
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The shortest digits that read back as the same double; keepReal adds ".0" where the digits
// alone would read as an integer.
QString SqlCreateReal(const TSqlCreateStyle& s, double d, bool keepReal) {
    // NaN and, outside SQLite, the infinities have no digits to write, so they go out as quoted
    // text.
    if (std::isnan(d))
        return SqlCreateText(s, QStringLiteral("NaN"));
    if (std::isinf(d)) {
        // SQLite has no text for an infinity but reads an overflowing literal as one.
        if (s.Dialect == TUniSqlDialect::sdSQLite)
            return d > 0 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
        return SqlCreateText(s, d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    QString t = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // With keepReal, 5 becomes "5.0". A text such as "1e+20" is left alone: its exponent already
    // marks it as a real, and ".0" after it would break the number.
    if (keepReal && !t.contains(u'.') && !t.contains(u'e'))
        t += QStringLiteral(".0");
    return t;
}

// Takes the number as text and never passes it through a double, so no digits are lost. Text that
// is empty or names a special value is quoted; endsWith covers both "Infinity" and "-Infinity".
QString SqlCreateDecimal(const TSqlCreateStyle& s, const QString& normal) {
    if (normal.isEmpty() || normal == QStringLiteral("NaN") || normal.endsWith(QStringLiteral("Infinity")))
        return SqlCreateText(s, normal);
    return normal;
}

bool SqlCreateTakes(const TField& f, bool OmitReadOnly) {
    return f.Visible() && !f.Hidden() && !(OmitReadOnly && f.ReadOnly());
}

// WithValues wins over QuestionMark, and both ignore marker and suffix. A named marker uses the
// field name without quotes, such as ":NAME".
QString SqlCreateValuePart(const TField& f, const TSqlCreateStyle& s, bool WithValues, bool QuestionMark,
                           const QString& marker, const QString& suffix) {
    if (WithValues)
        return SqlCreateValueText(f, s);
    if (QuestionMark)
        return QStringLiteral("?");
    return marker + f.FieldName() + suffix;
}

// The multi-line form ends every line, including the last, with CR LF. The one-line form trims
// each line's ends and joins with single blanks, giving "INSERT INTO [T] ( [ID] , [NAME] ) VALUES
// ( 1 , 'a' )". Blanks and line breaks inside a quoted value are kept.
QString SqlCreateJoin(const QStringList& lines, bool OneLine) {
    if (!OneLine) {
        QString text;
        for (const QString& line : lines)
            text += line + kSqlCreateCrLf;
        return text;
    }
    QStringList trimmed;
    trimmed.reserve(lines.size());
    for (const QString& line : lines)
        trimmed << line.trimmed();
    return trimmed.join(u' ');
}

} // namespace

TSqlCreateStyle SqlCreateStyleOf(TCustomConnectionMod* inConnectionMod) {
    TSqlCreateStyle s;
    if (!inConnectionMod)
        return s;
    if (const TConnectionInfo* info = inConnectionMod->ConnectionInfo()) {
        s.Kakoi1 = info->Kakoi1();
        s.Kakoi2 = info->Kakoi2();
    }
    if (auto* uni = dynamic_cast<TUnidacConnectionMod*>(inConnectionMod)) {
        s.Dialect = uni->MainConnection.Dialect();
        if (uni->MainConnection.Connected()) {
            // The function stored in the style keeps this pointer, so the style must not be used
            // after the connection module is gone. When not connected, StringLiteral stays empty
            // and SqlCreateText goes by the dialect.
            TUniConnection* connection = &uni->MainConnection;
            s.StringLiteral = [connection](const QString& text) { return connection->StringLiteral(text); };
        }
    } else if (auto* ado = dynamic_cast<TAdoConnectionMod*>(inConnectionMod)) {
        // The file engine runs its SQL on SQLite; other ADO sessions reach a server of their own.
        if (ado->MainConnection.IsFileEngine())
            s.Dialect = TUniSqlDialect::sdSQLite;
    }
    return s;
}

QString SqlCreateQuoteName(const TSqlCreateStyle& inStyle, const QString& inName) {
    if (inName.isEmpty() || (inStyle.Kakoi1.isEmpty() && inStyle.Kakoi2.isEmpty()))
        return inName;
    QString inner = inName;
    // Only the closing mark is doubled, since it alone could end the name early: with "[" and "]",
    // the name a]b becomes [a]]b].
    if (!inStyle.Kakoi2.isEmpty())
        inner.replace(inStyle.Kakoi2, inStyle.Kakoi2 + inStyle.Kakoi2);
    return inStyle.Kakoi1 + inner + inStyle.Kakoi2;
}

// NULL is settled first, because the conversions below would turn a null into an ordinary value
// such as 0. After that the field's storage kind picks the writer, and for variants the type of
// the value actually held does.
QString SqlCreateValueText(const TField& inField, const TSqlCreateStyle& inStyle) {
    if (inField.IsNull())
        return QStringLiteral("NULL");
    const TFieldType type = inField.DataType();
    const QVariant raw = inField.RawData();
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
        return SqlCreateBoolean(inStyle, raw.toBool());
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return QString::number(raw.toLongLong());
    case TStorageKind::skFloat:
        return SqlCreateReal(inStyle, raw.toDouble(), false);
    case TStorageKind::skDateTime:
        return SqlCreateText(inStyle, ExactToIso(inField.AsExact(), ExactKindOf(type)));
    case TStorageKind::skText:
        // Decimals are stored as text too, so they are separated here; otherwise they would be
        // written as quoted strings.
        if (IsDecimalFieldType(type))
            return SqlCreateDecimal(inStyle, raw.toString());
        return SqlCreateText(inStyle, raw.toString());
    case TStorageKind::skBytes:
        return SqlCreateBinary(inStyle, raw.toByteArray());
    case TStorageKind::skVariant:
        switch (raw.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return QString::number(raw.toLongLong());
        // A variant column does not fix the type of its values, so a whole number held as a double
        // keeps its ".0" and is not read back as an integer.
        case QMetaType::Double:
            return SqlCreateReal(inStyle, raw.toDouble(), true);
        case QMetaType::QByteArray:
            return SqlCreateBinary(inStyle, raw.toByteArray());
        default:
            return SqlCreateText(inStyle, raw.toString());
        }
    }
    return SqlCreateText(inStyle, inField.AsString());
}

QString MakeInsertSql(TDataSet& inDataSet, const QString& inTableName, bool AtMark, bool QuestionMark,
                      bool OmitReadOnly, bool WithValues, bool OneLine, const TSqlCreateStyle& inStyle) {
    const QString marker = AtMark ? QStringLiteral("@") : QStringLiteral(":");
    QStringList names, values;
    for (TField* f : inDataSet.Fields()) {
        if (!SqlCreateTakes(*f, OmitReadOnly))
            continue;
        // Chosen before names grows and used for both lists, so names and values stay paired. The
        // first field gets two blanks and later ones ", ", which lines the names up.
        const QString sep = names.isEmpty() ? QStringLiteral("  ") : QStringLiteral(", ");
        names << QStringLiteral("   ") + sep + SqlCreateQuoteName(inStyle, f->FieldName());
        values << QStringLiteral("   ") + sep +
                      SqlCreateValuePart(*f, inStyle, WithValues, QuestionMark, marker, QString());
    }
    QStringList lines;
    lines << QStringLiteral("INSERT INTO")
          << QStringLiteral("     ") + SqlCreateQuoteName(inStyle, inTableName) << QStringLiteral("(");
    lines << names;
    lines << QStringLiteral(")") << QStringLiteral("VALUES") << QStringLiteral("(");
    lines << values;
    lines << QStringLiteral(")");
    return SqlCreateJoin(lines, OneLine);
}

QString MakeUpdateSql(TDataSet& inDataSet, const QString& inTableName, bool AtMark, bool QuestionMark,
                      bool OmitReadOnly, bool WithValues, bool OneLine, const TSqlCreateStyle& inStyle) {
    const QString marker = AtMark ? QStringLiteral("@") : QStringLiteral(":");
    QStringList lines;
    lines << QStringLiteral("UPDATE") << QStringLiteral("     ") + SqlCreateQuoteName(inStyle, inTableName)
          << QStringLiteral("SET");
    bool first = true;
    // OmitReadOnly applies to this SET list only. The WHERE loop passes false, so read-only fields
    // still help to identify the row.
    for (TField* f : inDataSet.Fields()) {
        if (!SqlCreateTakes(*f, OmitReadOnly))
            continue;
        lines << QStringLiteral("   ") + (first ? QStringLiteral("  ") : QStringLiteral(", ")) +
                     SqlCreateQuoteName(inStyle, f->FieldName()) + QStringLiteral(" = ") +
                     SqlCreateValuePart(*f, inStyle, WithValues, QuestionMark, marker, QString());
        first = false;
    }
    lines << QStringLiteral("WHERE");
    first = true;
    for (TField* f : inDataSet.Fields()) {
        if (!SqlCreateTakes(*f, false))
            continue;
        const QString name = SqlCreateQuoteName(inStyle, f->FieldName());
        QString condition;
        // "= NULL" is never true in SQL, so a null field needs IS NULL or the statement would
        // match no row.
        if (WithValues)
            condition = f->IsNull() ? name + QStringLiteral(" IS NULL")
                                    : name + QStringLiteral(" = ") + SqlCreateValueText(*f, inStyle);
        else
            condition = name + QStringLiteral(" = ") +
                        SqlCreateValuePart(*f, inStyle, false, QuestionMark, marker, QStringLiteral("_W"));
        lines << (first ? QStringLiteral("     ") : QStringLiteral(" AND ")) + condition;
        first = false;
    }
    return SqlCreateJoin(lines, OneLine);
}

QString FieldTypeToCSharpType(const TField& inField) {
    const TFieldType type = inField.DataType();
    // Tested first, so integer and floating-point fields alike become decimal.
    if (IsNumericFieldType(type))
        return QStringLiteral("decimal");
    if (type == TFieldType::ftString || type == TFieldType::ftWideString)
        return QStringLiteral("string");
    // Drops the two-letter "ft" prefix, so that ftDateTime gives DateTime.
    return FieldTypeMemberName(type).mid(2);
}

QString MakeCSharpClass(TDataSet& inDataSet, const QString& inClassName) {
    QString text = QStringLiteral("public class %1").arg(inClassName) + kSqlCreateCrLf;
    text += QStringLiteral("{") + kSqlCreateCrLf;
    for (TField* f : inDataSet.Fields()) {
        // Read-only fields stay in the class; only invisible and hidden ones are left out.
        if (!f->Visible() || f->Hidden())
            continue;
        // The two-argument arg fills both places in one pass, so a "%1" or "%2" inside a field
        // name is not replaced.
        text +=
            QStringLiteral("    public %1 %2 { get; set; }").arg(FieldTypeToCSharpType(*f), f->FieldName()) +
            kSqlCreateCrLf;
    }
    text += QStringLiteral("}") + kSqlCreateCrLf;
    return text;
}
