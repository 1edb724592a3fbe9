// Connection strings as users type them and older files hold them: whatever the text, the items
// split reads are written back by join so that they split again to the same items, and masking
// leaves no password value of them in the text.
#include "Platform/Ado/AdoConnectionString.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(text);
    const QString joined = AdoJoinConnectionString(items);
    bool ok = false;
    if (AdoSplitConnectionString(joined, &ok) != items || !ok)
        std::abort();
    // In the string join writes, every password value is hidden by the mask. A value that is also
    // the text of some other part of the string cannot be told apart, so only values the rest of
    // the joined text does not hold are checked.
    // So is it in the description of that string, and of the same items one to a line.
    const QString masked = AdoMaskConnectionString(joined);
    const QString described = AdoRemovePasswordItemsFromDescription(joined);
    QStringList lines;
    for (const auto& it : items)
        lines << AdoJoinConnectionString({it});
    const QString asLines = lines.join(u'\n');
    const QString describedLines = AdoRemovePasswordItemsFromDescription(asLines);
    for (const auto& it : items) {
        if (!AdoIsPasswordKey(it.Key) || it.Value.size() < 3 || it.Value == QLatin1String("***"))
            continue;
        QString rest = joined;
        rest.remove(it.Value);
        if (rest.size() + it.Value.size() == joined.size() &&
            (masked.contains(it.Value) || described.contains(it.Value)))
            std::abort();
        QString restLines = asLines;
        restLines.remove(it.Value);
        if (restLines.size() + it.Value.size() == asLines.size() && describedLines.contains(it.Value))
            std::abort();
    }
    (void)AdoMaskConnectionString(text);
    (void)AdoRemovePasswordItems(text);
    (void)AdoRemovePasswordItemsFromDescription(text);
    return 0;
}
