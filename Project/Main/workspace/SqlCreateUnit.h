#pragma once
// SQL texts built from the visible fields of a result set: an INSERT, an UPDATE and a C# class.
// The editor's generation commands put them on the clipboard.
//
// Contract:
// - Field order is the data set's field order; a field takes part when it is visible (and, with
//   OmitReadOnly, not read-only). The UPDATE's WHERE lists every visible field, read-only ones too.
// - Names (the table name and the field names) are quoted with the style's quote pair, an embedded
//   closing quote doubled (as TConnectionInfo::AddKakoi does); without a pair they stand as given.
//   Parameter markers (":" or "@" + name, and the "_W" names of the WHERE) use the bare field name.
// - WithValues writes each value from the field's exact value, never from its display text, so
//   that running the statement on the engine it came from stores the same value again:
//   - NULL as NULL;
//   - integers in full (64 bits); floats with their shortest round-trip digits; decimals with
//     every digit; a number that has no numeric literal (NaN, infinities) as quoted text, which
//     PostgreSQL reads into its numeric and float columns;
//   - Booleans as TRUE / FALSE (1 / 0 on SQLite and SQL Server);
//   - dates and times as quoted ISO text, microseconds, zone, BC and infinity kept;
//   - text with every blank and line break, as the style's string literal (a doubled quote; a
//     doubled backslash where the server reads backslash escapes; N'..' on SQL Server when the
//     text is not plain ASCII);
//   - binary values as the dialect's binary literal: X'..' (SQLite, MySQL, Firebird and the
//     generic dialect), decode('..', 'hex') (PostgreSQL), 0x.. (SQL Server);
//   - a cell of a dynamically typed column (ftVariant) by its own storage class, a real always
//     with a point or an exponent so that it stays a real.
// - Lines end with CR LF; OneLine trims each line and joins them with single blanks.
#include "Platform/Data/DataSet.h"
#include "Platform/Uni/UniSql.h"

#include <QString>
#include <functional>

class TCustomConnectionMod;

// How names and values are written for one engine.
struct TSqlCreateStyle {
    TUniSqlDialect Dialect = TUniSqlDialect::sdGeneric;
    // The quote pair of the connection (both empty: names as given).
    QString Kakoi1, Kakoi2;
    // The text as a string literal of the session (empty: the dialect's standard form).
    std::function<QString(const QString&)> StringLiteral;
};

// The style of a connection module: its quote pair, the dialect of its engine and, while a UniDAC
// session is open, that session's own string literals. No module: the generic dialect, no quotes.
TSqlCreateStyle SqlCreateStyleOf(TCustomConnectionMod* inConnectionMod);

// The name in the style's quotes.
QString SqlCreateQuoteName(const TSqlCreateStyle& inStyle, const QString& inName);
// The value of the field's current record as an SQL literal of the style ("NULL" for NULL).
QString SqlCreateValueText(const TField& inField, const TSqlCreateStyle& inStyle);

QString MakeInsertSql(TDataSet& inDataSet, const QString& inTableName, bool AtMark, bool QuestionMark,
                      bool OmitReadOnly, bool WithValues, bool OneLine, const TSqlCreateStyle& inStyle = {});
QString MakeUpdateSql(TDataSet& inDataSet, const QString& inTableName, bool AtMark, bool QuestionMark,
                      bool OmitReadOnly, bool WithValues, bool OneLine, const TSqlCreateStyle& inStyle = {});
QString MakeCSharpClass(TDataSet& inDataSet, const QString& inClassName);
QString FieldTypeToCSharpType(const TField& inField);
