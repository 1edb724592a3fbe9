/*
 * Appends the SQL keyword tables to a caller's list, with an upper-cased set keeping out words
 * already present and repeats within the tables.
 */
#include "Project/Main/foundation/SqlKeywords.h"

#include <QSet>

namespace {

template <std::size_t N>
void AddMissing(QStringList& list, QSet<QString>& held, const std::array<const char*, N>& table) {
    for (const char* entry : table) {
        const QString word = QString::fromLatin1(entry);
        const QString key = word.toUpper();
        if (held.contains(key))
            continue;
        held.insert(key);
        list.append(word);
    }
}

} // namespace

void GetSqlKeywordList(QStringList& list) {
    QSet<QString> held;
    // The four tables hold 39+16+5+25 = 85 entries, so 96 leaves room.
    held.reserve(list.size() + 96);
    for (const QString& item : list)
        held.insert(item.toUpper());
    AddMissing(list, held, ClauseKeywords);
    AddMissing(list, held, LineKeywords);
    AddMissing(list, held, StatementHeads);
    AddMissing(list, held, InlineKeywords);
}
