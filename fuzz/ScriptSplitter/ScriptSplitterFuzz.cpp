// Scripts as users paste or open them, in each dialect (the first byte chooses it): every
// statement found is a piece of the script as written, in order, at the offset and on the line
// it reports, with no blanks at either end.
#include "Platform/Uni/UniSql.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const TUniSqlDialect dialects[] = {TUniSqlDialect::sdSQLite,  TUniSqlDialect::sdPostgreSQL,
                                              TUniSqlDialect::sdGeneric, TUniSqlDialect::sdSqlServer,
                                              TUniSqlDialect::sdMySQL,   TUniSqlDialect::sdFirebird};
    const TUniSqlDialect dialect = dialects[data[0] % 6];
    const QString script = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    qsizetype after = 0;
    for (const TUniScriptStatement& st : SplitUniScript(script, dialect)) {
        if (st.Text.isEmpty() || st.Offset < after ||
            QStringView(script).mid(st.Offset, st.Text.size()) != st.Text)
            std::abort();
        if (st.Text.front().isSpace() || st.Text.back().isSpace())
            std::abort();
        if (st.Line != 1 + QStringView(script).left(st.Offset).count(u'\n'))
            std::abort();
        after = st.Offset + st.Text.size();
    }
    return 0;
}
