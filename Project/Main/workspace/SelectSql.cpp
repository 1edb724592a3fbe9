/*
 * Builds SELECT texts from plain column descriptions, with no connection or window involved. The
 * quoting helpers use the writer's functions when these are set and fall back to simple rules
 * otherwise. MakeColumnSelectSql sorts its columns once, then derives the select list, the
 * conditions and the sort keys from that one order. Both builders pass their finished text through
 * SQLSlice, and both answer an empty string when there is no table name to select from.
 */
#include "Project/Main/workspace/SelectSql.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/workspace/SqlSlice.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

QString Quote(const TSelectSqlWriter& w, const QString& name) {
    return w.QuoteName ? w.QuoteName(name) : name;
}

QString Literal(const TSelectSqlWriter& w, const QString& value) {
    if (w.StringLiteral)
        return w.StringLiteral(value);
    QString v = value;
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

// The types whose condition values are always written as string literals.
bool IsTextOrDateType(TFieldType t) {
    using enum TFieldType;
    switch (t) {
    case ftUnknown:
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
        return true;
    default:
        return false;
    }
}

// A plain decimal number literal: nothing in it can end the condition or start another clause.
bool IsNumberLiteral(const QString& v) {
    // Accepts "-1.5e3", ".5" and "5."; rejects an empty text, "1,000" and "0x10", which then
    // become string literals.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re.match(v).hasMatch();
}

// Only the bare forms use the trimmed text: " 42 " on an integer column gives 42, but "4 2" falls
// through and is quoted exactly as entered. LIKE skips the bare forms, so 42 after it becomes
// '42'. The test is for upper-case "LIKE", so op must already have the spelling of
// SelectWhereOperations.
QString ConditionValue(const QString& op, const QString& value, TFieldType type, const TSelectSqlWriter& w) {
    if (op != QStringLiteral("LIKE") && !IsTextOrDateType(type)) {
        const QString t = value.trimmed();
        if (IsNumberLiteral(t))
            return t;
        if (type == TFieldType::ftBoolean && (t.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0 ||
                                              t.compare(QStringLiteral("FALSE"), Qt::CaseInsensitive) == 0))
            return t.toUpper();
    }
    return Literal(w, value);
}

QString Sliced(const QString& text) {
    QString out;
    SQLSlice(text, out);
    return out;
}

} // namespace

const QStringList& SelectWhereOperations() {
    static const QStringList ops = {QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral(">"),
                                    QStringLiteral("<"),   QStringLiteral(">="), QStringLiteral("<="),
                                    QStringLiteral("LIKE")};
    return ops;
}

QString MakeTableSelectSql(const QStringList& nameParts, const TSelectSqlWriter& writer) {
    QStringList parts;
    for (const QString& p : nameParts)
        if (!p.isEmpty())
            parts << Quote(writer, p);
    if (parts.isEmpty())
        return QString();
    return Sliced(QStringLiteral("SELECT * FROM ") + parts.join(u'.'));
}

QString MakeColumnSelectSql(const QString& tableName, std::vector<TSelectColumn> columns, bool conditionsOn,
                            const TSelectSqlWriter& writer) {
    if (tableName.isEmpty())
        return QString();
    if (!conditionsOn)
        return Sliced(QStringLiteral("SELECT * FROM ") + tableName);
    // columns is the function's own copy, so sorting it leaves the caller's list alone. Columns
    // with equal numbers keep the order they came in.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const TSelectColumn& a, const TSelectColumn& b) { return a.ColumnNo < b.ColumnNo; });
    QStringList lines;
    QStringList visible;
    for (const TSelectColumn& c : columns)
        if (c.Visible)
            visible << Quote(writer, c.Name);
    lines << (visible.isEmpty() ? QStringLiteral("SELECT *")
                                : QStringLiteral("SELECT ") + visible.join(u','));
    lines << QStringLiteral("FROM ") + tableName;

    // Cleared only when a checked column is reached, so WHERE goes to the first checked column
    // even if unchecked ones precede it.
    bool first = true;
    for (const TSelectColumn& c : columns) {
        if (!c.WhereCheck)
            continue;
        QString line = (first ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + Quote(writer, c.Name);
        first = false;
        QString op = c.Op.trimmed();
        if (!op.isEmpty()) {
            // The index leads back to the list's own spelling: "like" is found as "LIKE", the form
            // ConditionValue compares against. An empty operator skips this lookup and is settled
            // below, where its meaning depends on whether a value is present.
            const int known = SelectWhereOperations().indexOf(op.toUpper());
            if (known < 0)
                throw Exception(QStringLiteral("%1 の条件 \"%2\" は使えません。").arg(c.Name, c.Op));
            op = SelectWhereOperations()[known];
        }
        // With no value, "=" or no operator gives IS NULL, and any other operator, even ">" or
        // LIKE, gives IS NOT NULL. With a value, a missing operator becomes "=", so ID with value
        // 5 on an integer column gives "ID = 5".
        if (c.Value.isEmpty()) {
            line += op.isEmpty() || op == QStringLiteral("=") ? QStringLiteral(" IS NULL")
                                                              : QStringLiteral(" IS NOT NULL");
        } else {
            if (op.isEmpty())
                op = QStringLiteral("=");
            line += u' ' + op + u' ' + ConditionValue(op, c.Value, c.Type, writer);
        }
        lines << line;
    }

    // Holds pointers into columns, so columns must not be sorted again or resized from here on.
    std::vector<const TSelectColumn*> order;
    for (const TSelectColumn& c : columns)
        if (c.OrderValue != 0)
            order.push_back(&c);
    // For example, A with order value 2, B with 1 and C with 0 give "ORDER BY B,A", as C was left
    // out above.
    std::stable_sort(order.begin(), order.end(), [](const TSelectColumn* a, const TSelectColumn* b) {
        return a->OrderValue != b->OrderValue ? a->OrderValue < b->OrderValue : a->ColumnNo < b->ColumnNo;
    });
    if (!order.empty()) {
        QStringList keys;
        for (const TSelectColumn* c : order)
            keys << Quote(writer, c->Name) + (c->OrderKind == 2 ? QStringLiteral(" DESC") : QString());
        lines << QStringLiteral("ORDER BY ") + keys.join(u',');
    }
    return Sliced(lines.join(u'\n'));
}
