#include "Platform/Ado/AdoConnectionString.h"

#include "Platform/Secret/Secret.h"

#include <QStringList>
#include <algorithm>

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// One item with where its value stands in the text (for masking in place).
struct TSpanItem {
    qsizetype KeyStart = 0;
    QString Key;
    QString Value;
    qsizetype ValueStart = 0;
    qsizetype ValueEnd = 0; // one past the value's last character (quotes included)
    qsizetype EqAt = -1;    // the '=' between key and value
    bool Unterminated = false;
    // An item that is not "key=value" (no single '=', or an empty key): only its text, from
    // KeyStart to ValueEnd, counts. Split reports such items only when asked to.
    bool Malformed = false;
};

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// lineBreaks: items end at line breaks outside quotes instead of ';' (descriptions written as one
// "key=value" per line, whose values may hold ';').
std::vector<TSpanItem> Split(const QString& text, bool* ok, bool lineBreaks = false,
                             bool withMalformed = false) {
    auto isEnd = [lineBreaks](QChar c) { return lineBreaks ? IsLineBreak(c) : c == u';'; };
    std::vector<TSpanItem> items;
    bool good = true;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (IsBlank(text[i]) || isEnd(text[i])))
            ++i;
        if (i >= n)
            break;
        // The key: up to a single '=' ("==" is a '=' of the key), or to ';' when malformed.
        const qsizetype keyStart = i;
        QString key;
        bool haveEq = false;
        qsizetype eqAt = -1;
        while (i < n) {
            const QChar c = text[i];
            if (c == u'=') {
                if (i + 1 < n && text[i + 1] == u'=') {
                    key += u'=';
                    i += 2;
                    continue;
                }
                haveEq = true;
                eqAt = i;
                ++i;
                break;
            }
            if (isEnd(c))
                break;
            key += c;
            ++i;
        }
        key = key.trimmed();
        if (!haveEq) {
            good = false; // an item without '=' says nothing
            if (withMalformed) {
                TSpanItem bare;
                bare.KeyStart = keyStart;
                bare.ValueStart = bare.ValueEnd = i;
                bare.Malformed = true;
                items.push_back(std::move(bare));
            }
            continue;
        }
        // Blanks before the value, never past the end of the item: an empty value at the end of
        // a line must not take the next line as its value.
        while (i < n && IsBlank(text[i]) && !isEnd(text[i]))
            ++i;
        TSpanItem item;
        item.KeyStart = keyStart;
        item.EqAt = eqAt;
        item.Key = key;
        item.ValueStart = i;
        if (i < n && (text[i] == u'"' || text[i] == u'\'' || text[i] == u'{')) {
            const QChar open = text[i];
            const QChar close = open == u'{' ? QChar(u'}') : open;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {
                        item.Value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                item.Value += text[i];
                ++i;
            }
            item.ValueEnd = i;
            if (!closed) {
                good = false;
                item.Unterminated = true;
            }
            while (i < n && IsBlank(text[i]) && !isEnd(text[i]))
                ++i;
            if (i < n && !isEnd(text[i])) {
                // Text after the closing quote: malformed; it is skipped up to the next ';'.
                good = false;
                while (i < n && !isEnd(text[i]))
                    ++i;
                item.ValueEnd = i; // masking covers the stray text too
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isEnd(text[i]))
                ++i;
            qsizetype end = i;
            while (end > start && IsBlank(text[end - 1]))
                --end;
            item.Value = text.mid(start, end - start);
            item.ValueEnd = end;
        }
        if (!item.Key.isEmpty()) {
            items.push_back(std::move(item));
        } else {
            good = false;
            if (withMalformed) {
                item.Malformed = true;
                items.push_back(std::move(item));
            }
        }
    }
    if (ok)
        *ok = good;
    return items;
}

bool IsProvider(const QString& key) {
    return key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0;
}

// The index of the occurrence of key that counts; -1 when absent.
qsizetype CountingIndex(const std::vector<TAdoConnectionItem>& items, const QString& key) {
    qsizetype found = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        found = qsizetype(i);
        if (IsProvider(key))
            break; // the first Provider counts
    }
    return found;
}

} // namespace

std::vector<TAdoConnectionItem> AdoSplitConnectionString(const QString& text, bool* ok) {
    std::vector<TAdoConnectionItem> out;
    for (auto& s : Split(text, ok))
        out.push_back({s.Key, s.Value});
    return out;
}

QString AdoQuoteValue(const QString& value) {
    // A leading '=' would be read as the key's doubled '=' and take the value into the key. A line
    // break is quoted too, so that a description of the string, read one item per line, never
    // cuts a value in two.
    bool needs = value.contains(u';') || value.contains(u'"') || value.contains(u'\'') ||
                 value.contains(u'\n') || value.contains(u'\r') || value.startsWith(u'{') ||
                 value.startsWith(u'=') ||
                 (!value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back())));
    if (!needs)
        return value;
    if (!value.contains(u'"'))
        return u'"' + value + u'"';
    if (!value.contains(u'\''))
        return u'\'' + value + u'\'';
    QString v = value;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

QString AdoJoinConnectionString(const std::vector<TAdoConnectionItem>& items) {
    QStringList parts;
    for (const auto& it : items) {
        QString key = it.Key.trimmed();
        key.replace(u'=', QStringLiteral("=="));
        // A key cannot hold ';' in any form; it would end the item.
        key.remove(u';');
        parts << key + u'=' + AdoQuoteValue(it.Value);
    }
    return parts.join(u';');
}

QString AdoItemsValue(const std::vector<TAdoConnectionItem>& items, const QString& key) {
    const qsizetype i = CountingIndex(items, key);
    return i < 0 ? QString() : items[size_t(i)].Value;
}

bool AdoItemsHas(const std::vector<TAdoConnectionItem>& items, const QString& key) {
    return CountingIndex(items, key) >= 0;
}

QString AdoConnectionStringValue(const QString& text, const QString& key) {
    return AdoItemsValue(AdoSplitConnectionString(text), key);
}

void AdoSetItemValue(std::vector<TAdoConnectionItem>& items, const QString& key, const QString& value) {
    const qsizetype at = CountingIndex(items, key);
    if (at < 0) {
        items.push_back({key, value});
        return;
    }
    items[size_t(at)].Value = value;
    const QString keep = items[size_t(at)].Key;
    std::vector<TAdoConnectionItem> out;
    for (size_t i = 0; i < items.size(); ++i)
        if (qsizetype(i) == at || items[i].Key.compare(key, Qt::CaseInsensitive) != 0)
            out.push_back(items[i]);
    items = std::move(out);
}

void AdoRemoveItem(std::vector<TAdoConnectionItem>& items, const QString& key) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const TAdoConnectionItem& it) {
                                   return it.Key.compare(key, Qt::CaseInsensitive) == 0;
                               }),
                items.end());
}

bool AdoIsPasswordKey(const QString& key) {
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           key.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

namespace {

// Nested strings (a value that is itself a connection string) are read this many levels deep. A
// value can nest without end (each unterminated "{" opens one more level), so past the last
// level a value is taken as text only.
constexpr int MaxNesting = 8;

bool MentionsPassword(const QString& text) {
    return AdoIsPasswordKey(text);
}

// The text with each item's value span replaced where replace(item, text) answers true.
// Everything else keeps its text and place. The result is built in one pass from the front (a
// replacement in place would move the rest of the text each time: a string of many passwords
// would take time in the square of its length).
template <class F> QString ReplaceValues(const QString& text, bool withMalformed, F&& replace) {
    std::vector<TSpanItem> items = Split(text, nullptr, false, withMalformed);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (TSpanItem& item : items) {
        QString replacement;
        if (!replace(item, text, replacement))
            continue;
        const qsizetype end = item.Unterminated ? text.size() : item.ValueEnd;
        if (item.ValueStart < at || end < item.ValueStart)
            continue; // spans come in order and apart; anything else is left as written
        out += QStringView(text).mid(at, item.ValueStart - at);
        out += replacement;
        at = end;
    }
    out += QStringView(text).mid(at);
    return out;
}

QString Mask(const QString& text, int depth) {
    return ReplaceValues(text, true, [depth](TSpanItem& item, const QString& out, QString& replacement) {
        if (item.Malformed) {
            // Not an item a connection reads, but text that names a password may still hold one
            // ("Password==secret" as an older version wrote a value starting with '='): all of it
            // after its first '=' is hidden, or all of it when it has none.
            const QString raw = out.mid(item.KeyStart, item.ValueEnd - item.KeyStart);
            if (!MentionsPassword(raw))
                return false;
            const qsizetype eq = raw.indexOf(u'=');
            item.ValueStart = eq < 0 ? item.KeyStart : item.KeyStart + eq + 1;
            replacement = QStringLiteral("***");
            return true;
        }
        if (AdoIsPasswordKey(item.Key)) {
            replacement = QStringLiteral("***");
            return true;
        }
        if (!item.Value.contains(u'='))
            return false;
        if (depth >= MaxNesting) {
            if (!MentionsPassword(item.Value))
                return false;
            replacement = QStringLiteral("***");
            return true;
        }
        const QString inner = Mask(item.Value, depth + 1);
        if (inner == item.Value)
            return false;
        replacement = AdoQuoteValue(inner);
        return true;
    });
}

} // namespace

QString AdoMaskConnectionString(const QString& text) {
    return Mask(text, 0);
}

QString AdoRemovePasswordItems(const QString& text) {
    std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(text);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const TAdoConnectionItem& it) { return AdoIsPasswordKey(it.Key); }),
                items.end());
    for (auto& it : items)
        if (it.Value.contains(u'='))
            it.Value = AdoMaskConnectionString(it.Value);
    return AdoJoinConnectionString(items);
}

namespace {
// True when the text reads as one ';' string whose line breaks all lie inside quoted values: a
// connection string joined with a multi-line value, not a description of one item per line.
bool LineBreaksOnlyInsideQuotes(const QString& text) {
    bool ok = true;
    const std::vector<TSpanItem> items = Split(text, &ok, false);
    if (!ok)
        return false;
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (!IsLineBreak(text[p]))
            continue;
        const bool quoted = std::any_of(items.begin(), items.end(), [&](const TSpanItem& it) {
            if (p < it.ValueStart || p >= it.ValueEnd || it.ValueStart >= text.size())
                return false;
            const QChar open = text[it.ValueStart];
            return open == u'"' || open == u'\'' || open == u'{';
        });
        if (!quoted)
            return false;
    }
    return true;
}
} // namespace

namespace {

// Where each character of an item's value stands in text: a quoted value holds its characters
// one after another, a doubled closing quote standing for one.
std::vector<qsizetype> ValuePlaces(const QString& text, const TSpanItem& item) {
    std::vector<qsizetype> places;
    places.reserve(size_t(item.Value.size()));
    qsizetype i = item.ValueStart;
    const QChar open = i < text.size() ? text[i] : QChar();
    if (item.Value.isEmpty() || (open != u'"' && open != u'\'' && open != u'{')) {
        for (qsizetype k = 0; k < item.Value.size(); ++k)
            places.push_back(item.ValueStart + k);
        return places;
    }
    const QChar close = open == u'{' ? QChar(u'}') : open;
    ++i;
    while (places.size() < size_t(item.Value.size()) && i < text.size()) {
        places.push_back(i);
        i += text[i] == close && i + 1 < text.size() && text[i + 1] == close ? 2 : 1;
    }
    return places;
}

// Marks in hidden, over the description's own characters, what one reading of text (the
// description, or a nested string inside it, whose characters stand at places) shows as a
// password: the value of each password item, and of each one inside a nested string down to
// MaxNesting levels, as the mask hides them. removed (for the description's own reading) gets
// the password items themselves.
//
// lineItems (for the ';' reading of a text read as lines too): the '=' and the end of each
// password line, by '='. A ';' password item at the '=' of such a line whose value is not quoted
// is the line's own password running on past its line break (a ';' string never holds a line
// break outside quotes): its mark ends where the line does, so the lines after it stay.
struct TLineItem {
    qsizetype From, End, EqAt;
};
void MarkPasswords(const QString& text, const std::vector<qsizetype>* places, bool lines, int depth,
                   std::vector<char>& hidden, std::vector<TLineItem>* removed,
                   const std::vector<TLineItem>* lineItems = nullptr) {
    auto place = [&](qsizetype i) { return places ? (*places)[size_t(i)] : i; };
    qsizetype cut = -1; // marks stop at this place of the description, when not -1
    auto mark = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < text.size(); ++i) {
            if (cut >= 0 && place(i) >= cut)
                break;
            hidden[size_t(place(i))] = 1;
        }
    };
    for (const TSpanItem& item : Split(text, nullptr, lines, true)) {
        const qsizetype end = item.Unterminated ? text.size() : item.ValueEnd;
        if (item.Malformed) {
            // As the mask: text naming a password is hidden after its first '=', or whole.
            const QString raw = text.mid(item.KeyStart, item.ValueEnd - item.KeyStart);
            if (MentionsPassword(raw)) {
                const qsizetype eq = raw.indexOf(u'=');
                mark(eq < 0 ? item.KeyStart : item.KeyStart + eq + 1, item.ValueEnd);
            }
            continue;
        }
        if (AdoIsPasswordKey(item.Key)) {
            if (removed)
                removed->push_back({item.KeyStart, end, item.EqAt});
            cut = -1;
            const QChar open = item.ValueStart < text.size() ? text[item.ValueStart] : QChar();
            if (lineItems && item.EqAt >= 0 && open != u'"' && open != u'\'' && open != u'{') {
                const auto it =
                    std::lower_bound(lineItems->begin(), lineItems->end(), place(item.EqAt),
                                     [](const TLineItem& l, qsizetype at) { return l.EqAt < at; });
                if (it != lineItems->end() && it->EqAt == place(item.EqAt))
                    cut = it->End;
            }
            mark(item.ValueStart, end);
            cut = -1;
            continue;
        }
        if (!item.Value.contains(u'='))
            continue;
        if (depth >= MaxNesting) {
            if (MentionsPassword(item.Value))
                mark(item.ValueStart, end);
            continue;
        }
        std::vector<qsizetype> inner = ValuePlaces(text, item);
        if (places)
            for (qsizetype& p : inner)
                p = (*places)[size_t(p)];
        MarkPasswords(item.Value, &inner, false, depth + 1, hidden, nullptr, lineItems);
    }
}

} // namespace

QString AdoRemovePasswordItemsFromDescription(const QString& text) {
    const bool lines = text.contains(u'\n') || text.contains(u'\r');
    // A ';' string with a multi-line value would be cut in the middle of that value by the line
    // reading, leaving a password behind the cut unread: such a string is masked as one.
    if (lines && LineBreaksOnlyInsideQuotes(text))
        return AdoMaskConnectionString(text);
    // Whether a text with line breaks outside quotes is a description of one item per line or a
    // ';' string written across lines is not known, so both readings mark what they show as a
    // password, over the text's own characters (a change made for one reading would move what
    // the other reads). The items of the description's own reading (lines, or ';' without
    // line breaks) go with the separator after them, so no empty line or ";;" marks where they
    // were; the ';' reading then reads what is left, and whatever else either reading marked is
    // shown as "***".
    std::vector<char> hidden(size_t(text.size()), 0);
    std::vector<TLineItem> removed;
    MarkPasswords(text, nullptr, lines, 0, hidden, &removed);
    // Where each password line's value ends, before its line break.
    std::vector<TLineItem> lineItems = removed;
    std::sort(lineItems.begin(), lineItems.end(),
              [](const TLineItem& a, const TLineItem& b) { return a.EqAt < b.EqAt; });
    for (auto& [from, end, eq] : removed) {
        if (end < text.size() && text[end] == u';' && !lines)
            ++end;
        else if (end < text.size() && text[end] == u'\r')
            end += (end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
        else if (end < text.size() && text[end] == u'\n')
            ++end;
    }
    if (lines) {
        // The ';' reading of the text itself: it may be a ';' string with line breaks in its
        // keys, whose password values a line holds only in part.
        MarkPasswords(text, nullptr, false, 0, hidden, nullptr, &lineItems);
        // The ';' reading of what the lines leave (a password line gone, the lines after it read
        // as they stand), its marks put on the text's own characters.
        QString rest;
        std::vector<qsizetype> places;
        rest.reserve(text.size());
        places.reserve(size_t(text.size()));
        size_t k = 0;
        for (qsizetype i = 0; i < text.size();) {
            if (k < removed.size() && removed[k].From <= i) {
                i = std::max(i, removed[k++].End);
                continue;
            }
            rest += text[i];
            places.push_back(i++);
        }
        MarkPasswords(rest, &places, false, 0, hidden, nullptr);
    }
    // Built from the front in one pass, as ReplaceValues is.
    QString out;
    out.reserve(text.size());
    size_t next = 0;         // the next removed item
    bool lastHidden = false; // the last thing written was the "***" of hidden characters
    for (qsizetype i = 0; i < text.size();) {
        while (next < removed.size() && removed[next].End <= i)
            ++next;
        if (next < removed.size() && removed[next].From <= i) {
            i = removed[next].End;
            continue;
        }
        if (!hidden[size_t(i)]) {
            out += text[i++];
            lastHidden = false;
            continue;
        }
        // One "***" for a run of hidden characters, a removed item inside it too.
        if (!out.endsWith(QLatin1String("***")) || !lastHidden)
            out += QStringLiteral("***");
        lastHidden = true;
        while (i < text.size() && hidden[size_t(i)] && !(next < removed.size() && removed[next].From <= i))
            ++i;
    }
    return out;
}

namespace {

// The string with map applied to every password value, nested strings included. Only those
// values are rewritten: every other item, bare ones such as the "Excel 8.0" of Extended
// Properties too, keeps its text and its place.
template <class F> QString MapPasswords(const QString& text, F& map, int depth = 0) {
    return ReplaceValues(text, false, [&map, depth](TSpanItem& item, const QString&, QString& replacement) {
        if (AdoIsPasswordKey(item.Key)) {
            QString v;
            if (item.Value.isEmpty() || !map(item.Value, v))
                return false;
            replacement = AdoQuoteValue(v);
            return true;
        }
        if (depth >= MaxNesting || !item.Value.contains(u'='))
            return false;
        const QString inner = MapPasswords(item.Value, map, depth + 1);
        if (inner == item.Value)
            return false;
        replacement = AdoQuoteValue(inner);
        return true;
    });
}

} // namespace

QString AdoProtectConnectionString(const QString& text) {
    auto protect = [](const QString& value, QString& out) {
        if (Secret::IsProtected(value))
            return false;
        out = Secret::Protect(value);
        return true;
    };
    return MapPasswords(text, protect);
}

QString AdoUnprotectConnectionString(const QString& text) {
    // A damaged protected value raises ESecretError (never naming the value).
    auto unprotect = [](const QString& value, QString& out) {
        out = Secret::Unprotect(value);
        return out != value;
    };
    return MapPasswords(text, unprotect);
}
