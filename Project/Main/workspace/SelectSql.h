#pragma once
// The SELECT texts the schema panes open for a table: built here from plain values, away from the
// panes, so that every server's name quoting and literal writing can be checked without a window.
//
// Contract:
// - Names are written through TSelectSqlWriter::QuoteName, text values through StringLiteral (both
//   given by the connection; without them a name stands as it is and a literal doubles its
//   quotes). A value can therefore never end its literal or add a clause of its own.
// - MakeTableSelectSql: "SELECT * FROM " and the non-empty parts (catalog, schema, table), each
//   quoted, joined by ".".
// - MakeColumnSelectSql: with conditions off, "SELECT * FROM table". With them on: the visible
//   columns (all when none is), one WHERE/AND line per checked column in column order, and
//   ORDER BY the columns with an order value (by that value, then column order; kind 2 is DESC).
//   A checked column without a value is IS NULL for "=" or no operator, else IS NOT NULL. An
//   operator outside SelectWhereOperations() (compared without regard to case) raises Exception
//   naming the column: no other reading of it is sure.
// - A condition value is written bare only when the column is neither text nor a date and the
//   value is a plain decimal number (or TRUE/FALSE for a Boolean column), and never after LIKE.
// - The table name of MakeColumnSelectSql is taken as the connection wrote it (already quoted).
// - Both answer the text laid out by SQLSlice.
#include "Platform/Data/FieldTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TSelectSqlWriter {
    std::function<QString(const QString&)> QuoteName;
    std::function<QString(const QString&)> StringLiteral;
};

// One column of the field list as the SELECT needs it.
struct TSelectColumn {
    int ColumnNo = 0;
    QString Name;
    bool Visible = false;
    bool WhereCheck = false;
    QString Op;
    QString Value;
    TFieldType Type = TFieldType::ftUnknown;
    int OrderValue = 0;
    int OrderKind = 0; // 2: descending
};

// The comparison operators a condition may use, in the order the operator lists offer them.
const QStringList& SelectWhereOperations();

QString MakeTableSelectSql(const QStringList& nameParts, const TSelectSqlWriter& writer);
QString MakeColumnSelectSql(const QString& tableName, std::vector<TSelectColumn> columns, bool conditionsOn,
                            const TSelectSqlWriter& writer);
