/*
 * Finds text and builds replacements with one engine: plain patterns are escaped and run as
 * regular expressions too. SyntFindText filters the candidates that ScanMatches passes it, and the
 * captures it stores are what SyntReplacementText fills in. SyntMatches is a forward search within
 * the selection alone.
 */
#include "Platform/Editor/SyntSearch.h"

#include <QRegularExpression>

namespace {

// The edges of the text count as boundaries. In "tab_1" a match of "tab" fails, because the "_" at
// index 3 is a word character.
bool WordBounded(const QString& text, int start, int length) {
    if (start > 0 && SyntIsWordChar(text[start - 1]))
        return false;
    const int end = start + length;
    return !(end < text.size() && SyntIsWordChar(text[end]));
}

QRegularExpression MakeExpression(const QString& pattern, const TSyntSearchOptions& options) {
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.MatchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(options.RegExp ? pattern : QRegularExpression::escape(pattern), flags);
    if (!re.isValid())
        throw ESyntSearchError(QStringLiteral("正規表現が正しくありません: %1").arg(re.errorString()));
    return re;
}

// Every match at or after `from` (forward scan), passed to accept until it answers false.
template <typename F>
void ScanMatches(const QString& text, const QRegularExpression& re, int from, F accept) {
    int pos = std::max(0, from);
    // The end position itself is tried as well. Matching at an offset in the full text, not on a
    // cut-off copy, lets a lookbehind see what precedes pos.
    while (pos <= text.size()) {
        const QRegularExpressionMatch m = re.match(text, pos);
        if (!m.hasMatch())
            return;
        if (!accept(m))
            return;
        // The next try starts one character on, so overlapping and empty matches are all seen.
        pos = int(m.capturedStart()) + 1;
    }
}

} // namespace

bool SyntIsWordChar(QChar c) {
    return c == u'_' || c.isLetterOrNumber() || c.isMark();
}

TSyntMatch SyntFindText(const QString& text, const QString& pattern, const TSyntSearchOptions& options,
                        int from) {
    TSyntMatch result;
    if (pattern.isEmpty())
        return result;
    const QRegularExpression re = MakeExpression(pattern, options);
    auto take = [&](const QRegularExpressionMatch& m) {
        result.Start = int(m.capturedStart());
        result.Length = int(m.capturedLength());
        result.Captures = m.capturedTexts();
    };
    if (!options.Backward) {
        // A rejected match only moves the scan on: for the whole word "id" in "uid id", the match
        // at 1 is refused and the one at 4 taken.
        ScanMatches(text, re, from, [&](const QRegularExpressionMatch& m) {
            if (m.capturedLength() == 0 ||
                (options.WholeWord && !WordBounded(text, int(m.capturedStart()), int(m.capturedLength()))))
                return true;
            take(m);
            return false;
        });
    } else {
        // Scans forward from 0 and lets each fitting match overwrite the one before. A match that
        // ends past from is skipped, but the scan goes on while matches start before from, since a
        // later, shorter one may still fit. For "aa" in "aaaa" with from 3, the result starts at
        // 1.
        ScanMatches(text, re, 0, [&](const QRegularExpressionMatch& m) {
            if (m.capturedEnd() > from)
                return m.capturedStart() < from;
            if (m.capturedLength() > 0 &&
                (!options.WholeWord || WordBounded(text, int(m.capturedStart()), int(m.capturedLength()))))
                take(m);
            return true;
        });
    }
    return result;
}

QString SyntReplacementText(const TSyntMatch& match, const QString& replaceText,
                            const TSyntSearchOptions& options) {
    if (!options.RegExp)
        return replaceText;
    QString out;
    for (int i = 0; i < replaceText.size(); ++i) {
        const QChar c = replaceText[i];
        if (c == u'\\' && i + 1 < replaceText.size()) {
            const QChar n = replaceText[i + 1];
            if (n.isDigit() && n.unicode() < 0x80) {
                // Just one digit is read, so \12 is group 1 followed by "2"; a group that does not
                // exist gives an empty string.
                out += match.Captures.value(n.digitValue());
                ++i;
                continue;
            }
            if (n == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool SyntMatches(const QString& selection, const QString& pattern, const TSyntSearchOptions& options) {
    if (selection.isEmpty())
        return false;
    TSyntSearchOptions forward = options;
    forward.Backward = false;
    forward.WholeWord = false; // the selection itself has no neighbours to look at
    const TSyntMatch m = SyntFindText(selection, pattern, forward, 0);
    // Only the first match counts: a|ab on the selection "ab" finds "a", so the answer is false.
    return m.Start == 0 && m.Length == selection.size();
}
