/*
 * Runs statements on an opened file engine database and turns what comes back into strings that
 * tests can compare in one step. Select has a TUniQuery push columns and rows into a TResult, and
 * Row passes each value through Described, so a wrong type shows up as well as a wrong value. The
 * schema helpers read SQLite's own catalogue, and OpenError turns a failed opening into its
 * message.
 */
#include "FileEngineTestSupport.h"

#include "Platform/Core/DateUtils.h"

#include <QLocale>

QStringList TResult::Names() const {
    QStringList names;
    for (const auto& c : Columns)
        names << c.Name;
    return names;
}

// The prefix keeps values of different kinds apart: the integer 1, the text 1 and a true value
// become "int:1", "text:1" and "bool:1".
QString Described(const TUniValue& v) {
    switch (v.Kind) {
    case TUniValue::vkNull:
        return QStringLiteral("null");
    case TUniValue::vkBool:
        return QStringLiteral("bool:%1").arg(v.Bool ? 1 : 0);
    case TUniValue::vkInt:
        return QStringLiteral("int:%1").arg(v.Int);
    case TUniValue::vkFloat:
        // The shortest form that reads back as the same double is used, so 1.5 gives "float:1.5"
        // with no trailing digits.
        return QStringLiteral("float:%1").arg(QString::number(v.Float, 'g', QLocale::FloatingPointShortest));
    case TUniValue::vkText:
        return QStringLiteral("text:") + v.Text;
    case TUniValue::vkBytes:
        return QStringLiteral("bytes:") + QString::fromLatin1(v.Bytes.toHex());
    case TUniValue::vkDateTime:
        return QStringLiteral("date:") + ExactToIso(v.DateTime, v.DateKind);
    default:
        return QStringLiteral("?");
    }
}

// at() throws std::out_of_range for a row that is not there, so tests check the row count first.
QStringList TResult::Row(size_t i) const {
    QStringList out;
    for (const TUniValue& v : Rows.at(i))
        out << Described(v);
    return out;
}

TResult Select(TFileEngineDatabase& db, const QString& sql) {
    TResult r;
    TUniQuery q(db.Connection.get());
    q.SetSQL(sql);
    q.Open(r);
    q.Close();
    return r;
}

QStringList DeclaredTypes(TFileEngineDatabase& db, const QString& table) {
    TResult r;
    TUniQuery q(db.Connection.get());
    q.SetSQL(QStringLiteral("SELECT type FROM pragma_table_info(:t) ORDER BY cid"));
    q.ParamByName(QStringLiteral("t")).SetAsString(table);
    q.Open(r);
    q.Close();
    QStringList types;
    for (const auto& row : r.Rows)
        types << row.at(0).Text;
    return types;
}

// Ordering by rowid keeps the order of the catalogue's entries, so a test comparing the whole list
// also fixes that order.
QStringList TableNames(TFileEngineDatabase& db) {
    QStringList names;
    for (const auto& row :
         Select(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"))
             .Rows)
        names << row.at(0).Text;
    return names;
}

// A database that does open is dropped at once. Only Exception is caught; anything else passes
// through to the test.
QString OpenError(const TFileEngineSource& source) {
    try {
        OpenFileEngineDatabase(source);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TFileEngineSource WorkbookSource(const QString& path, const QString& properties) {
    return {QStringLiteral("Microsoft.ACE.OLEDB.12.0"), path, properties, QString()};
}

TFileEngineSource TextSource(const QString& folder, const QString& properties) {
    return {QStringLiteral("Microsoft.Jet.OLEDB.4.0"), folder, properties, QString()};
}
