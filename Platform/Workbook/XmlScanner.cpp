/*
 * Reads an XML part one token at a time over a single UTF-8 buffer, without building a tree. Next
 * moves FPos forward, skips what carries no content and hands tags to ParseTag, which sets the
 * name and the raw attribute bytes. FOpen holds the elements still open and drives the nesting
 * checks. Names, attributes and text stay views into the buffer; entities are resolved only when a
 * caller asks for decoded text. Attribute lookups belong to the latest start token, so they must
 * come before the next start tag is read.
 */
#include "Platform/Workbook/XmlScanner.h"

#include "Platform/Workbook/Workbook.h"

#include <cstring>

namespace {
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
QByteArrayView LocalName(QByteArrayView q) {
    // Searches from the right, so the part after the last colon is taken: x:row gives row, and row
    // stays as it is.
    for (qsizetype i = q.size(); i-- > 0;)
        if (q[i] == ':')
            return q.sliced(i + 1);
    return q;
}
// Expects a code point that Decode has already checked: no surrogate and nothing above 0x10FFFF.
// For example, 0x3042 takes the three-byte branch and gives E3 81 82.
void AppendUtf8(QByteArray& out, uint cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
} // namespace

TXmlScanner::TXmlScanner(const QByteArray& bytes, const QString& part) : FPart(part) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        QString text;
        text.resize((bytes.size() - 2) / 2);
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The two offsets swap with the byte order: 41 00 in little-endian and 00 41 in
            // big-endian both give lo 0x41 and hi 0. The uchar cast keeps bytes from 0x80 up from
            // being sign-extended.
            const auto lo = uchar(bytes[2 + 2 * i + (le ? 0 : 1)]),
                       hi = uchar(bytes[2 + 2 * i + (le ? 1 : 0)]);
            text[i] = QChar(char16_t(lo | (hi << 8)));
        }
        FOwned = text.toUtf8();
    } else {
        FOwned = bytes;
    }
    // Taken only once FOwned has its final content, since every view handed out points into this
    // buffer.
    FData = FOwned.constData();
    FSize = FOwned.size();
    if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0)
        FPos = 3;
}

void TXmlScanner::Fail(const QString& why) const {
    throw EWorkbookError(QStringLiteral("ブックの部品 %1 の XML が正しくありません: %2").arg(FPart, why));
}

qsizetype TXmlScanner::Find(char c, qsizetype from) const {
    // The range check also keeps a negative length from turning into a huge size_t.
    const void* p = from < FSize ? std::memchr(FData + from, c, size_t(FSize - from)) : nullptr;
    return p ? static_cast<const char*>(p) - FData : -1;
}

TXmlScanner::TToken TXmlScanner::Next() {
    // ParseTag already moved past a self-closing tag, so only its end is owed here. FName is still
    // that of the start token, and callers see <a/> just like <a></a>.
    if (FPendingEnd) {
        FPendingEnd = false;
        FOpen.pop_back();
        return FToken = tkEnd;
    }
    for (;;) {
        // The end counts as clean only when each element is closed and a root was seen. Calling
        // again afterwards gives tkEof again.
        if (FPos >= FSize) {
            if (!FOpen.empty())
                Fail(QStringLiteral("要素 %1 が閉じられていません。").arg(QString::fromUtf8(FOpen.back())));
            if (!FSeenRoot)
                Fail(QStringLiteral("要素がありません。"));
            return FToken = tkEof;
        }
        if (FData[FPos] != '<') {
            qsizetype end = Find('<', FPos);
            if (end < 0)
                end = FSize;
            FText = QByteArrayView(FData + FPos, end - FPos);
            FPos = end;
            // Only white space may stand outside the root, and it is dropped without a token.
            if (FOpen.empty()) {
                for (char c : FText)
                    if (!IsSpace(c))
                        Fail(QStringLiteral("ルート要素の外に文字があります。"));
                continue;
            }
            return FToken = tkText;
        }
        if (FPos + 1 >= FSize)
            Fail(QStringLiteral("タグが終わっていません。"));
        const char c = FData[FPos + 1];
        if (c == '?') {
            const QByteArrayView rest(FData + FPos, FSize - FPos);
            const qsizetype end = rest.indexOf("?>");
            if (end < 0)
                Fail(QStringLiteral("処理命令が終わっていません。"));
            // The XML declaration is skipped here too, so the encoding it names has no effect on
            // how the bytes are read.
            FPos += end + 2;
            continue;
        }
        if (c == '!') {
            const QByteArrayView rest(FData + FPos, FSize - FPos);
            if (rest.startsWith("<!--")) {
                // The search starts after the four opening characters, so the dashes of <!-->
                // cannot also close the comment.
                const qsizetype end = rest.indexOf("-->", 4);
                if (end < 0)
                    Fail(QStringLiteral("コメントが終わっていません。"));
                FPos += end + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                const qsizetype end = rest.indexOf("]]>", 9);
                if (end < 0 || FOpen.empty())
                    Fail(QStringLiteral("CDATA セクションが正しくありません。"));
                // Handed out as text with its markup escaped, so Decode gives it back as it stands.
                QByteArray escaped = rest.sliced(9, end - 9).toByteArray();
                // Only & needs escaping, because Decode copies each other character unchanged.
                escaped.replace('&', "&amp;");
                // The next CDATA section replaces this buffer, so a raw view of this text must be
                // used before then.
                FOwnedText = std::move(escaped);
                FText = FOwnedText;
                FPos += end + 3;
                return FToken = tkText;
            }
            // Any other <! construct ends the load here, inside the root as well.
            throw EWorkbookError(QStringLiteral("ブックの部品 %1 に文書型宣言があります。").arg(FPart));
        }
        ParseTag();
        return FToken;
    }
}

// Next guarantees that FPos is on a '<' with at least one byte after it.
void TXmlScanner::ParseTag() {
    const qsizetype start = FPos + 1;
    if (FData[start] == '/') {
        const qsizetype end = Find('>', start);
        if (end < 0)
            Fail(QStringLiteral("終了タグが終わっていません。"));
        QByteArrayView q(FData + start + 1, end - start - 1);
        while (!q.isEmpty() && IsSpace(q.back()))
            q.chop(1);
        // Compares full names, prefix included: <x:a> is not closed by </a>.
        if (FOpen.empty() || FOpen.back() != q)
            Fail(QStringLiteral("終了タグ %1 が開始タグと合いません。").arg(QString::fromUtf8(q)));
        FOpen.pop_back();
        FName = LocalName(q);
        FPos = end + 1;
        FToken = tkEnd;
        return;
    }
    // The tag ends at the first '>' outside a quoted attribute value.
    qsizetype i = start;
    // Tracking the open quote lets <a b="x>y"> end at its last '>' instead of the one inside the
    // value.
    char quote = 0;
    for (; i < FSize; ++i) {
        const char c = FData[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            Fail(QStringLiteral("タグの中に < があります。"));
        }
    }
    if (i >= FSize)
        Fail(QStringLiteral("開始タグが終わっていません。"));
    // For <a/> at position 0, start is 1 and i is 3; the slash at 2 makes bodyEnd 2, so it gets
    // into neither the name nor the attributes.
    const bool empty = i > start && FData[i - 1] == '/';
    const qsizetype bodyEnd = empty ? i - 1 : i;
    qsizetype n = start;
    while (n < bodyEnd && !IsSpace(FData[n]))
        ++n;
    const QByteArrayView q(FData + start, n - start);
    if (q.isEmpty())
        Fail(QStringLiteral("要素名がありません。"));
    // An empty stack after a root was seen means that the root has already closed.
    if (FOpen.empty() && FSeenRoot)
        Fail(QStringLiteral("ルート要素が二つあります。"));
    FSeenRoot = true;
    FOpen.push_back(q);
    FName = LocalName(q);
    FAttrs = QByteArrayView(FData + n, bodyEnd - n);
    FPos = i + 1;
    FPendingEnd = empty;
    FToken = tkStart;
}

// Scans from the first attribute on each call and stops at the match, so mistakes in later
// attributes go unnoticed. As prefixes are dropped, r:id answers to id, and the first match wins.
// When the attribute is absent, value is left untouched.
bool TXmlScanner::RawAttr(const char* name, QByteArrayView& value) const {
    const QByteArrayView want(name);
    const char* p = FAttrs.data();
    const char* end = p + FAttrs.size();
    for (;;) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end)
            return false;
        const char* n0 = p;
        while (p < end && *p != '=' && !IsSpace(*p))
            ++p;
        const QByteArrayView q(n0, p - n0);
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end || *p != '=')
            Fail(QStringLiteral("属性 %1 に値がありません。").arg(QString::fromUtf8(q)));
        ++p;
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            Fail(QStringLiteral("属性 %1 の値が引用符で囲まれていません。").arg(QString::fromUtf8(q)));
        const char quote = *p++;
        const char* v0 = p;
        while (p < end && *p != quote)
            ++p;
        if (p >= end)
            Fail(QStringLiteral("属性 %1 の値が終わっていません。").arg(QString::fromUtf8(q)));
        if (LocalName(q) == want) {
            value = QByteArrayView(v0, p - v0);
            return true;
        }
        ++p;
    }
}

// An absent attribute gives an empty string; use RawAttr where absent and empty must be told
// apart.
QString TXmlScanner::Attr(const char* name) const {
    QByteArrayView v;
    return RawAttr(name, v) ? Decode(v) : QString();
}

QString TXmlScanner::Decode(QByteArrayView raw) const {
    if (!raw.contains('&'))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '&') {
            out += c;
            continue;
        }
        const qsizetype semi = raw.indexOf(';', i + 1);
        // The longest plain form, &#x10FFFF;, has its semicolon 9 places after the &, so the limit
        // leaves room for a few leading zeros. A bare & is an error.
        if (semi < 0 || semi - i > 12)
            Fail(QStringLiteral("文字参照が終わっていません。"));
        const QByteArrayView ref = raw.sliced(i + 1, semi - i - 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.startsWith('#')) {
            bool ok = false;
            const uint cp = ref.startsWith("#x") ? ref.sliced(2).toByteArray().toUInt(&ok, 16)
                                                 : ref.sliced(1).toByteArray().toUInt(&ok, 10);
            // Refuses zero, surrogate halves and values beyond Unicode, which AppendUtf8 would
            // encode without checking.
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Fail(QStringLiteral("文字参照 &%1; が正しくありません。").arg(QString::fromUtf8(ref)));
            AppendUtf8(out, cp);
        } else {
            Fail(QStringLiteral("実体 %1 は宣言されていません。").arg(QString::fromUtf8(ref)));
        }
        // Continues after the semicolon, so results are not decoded twice: &amp;lt; gives the text
        // &lt; and not <.
        i = semi;
    }
    return QString::fromUtf8(out);
}

QString TXmlScanner::ReadElementText() {
    QString out;
    // The start tag already read counts as one level. <a>x<b>y</b></a> gives xy, with depth going
    // 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0) {
        switch (Next()) {
        case tkText:
            out += Text();
            break;
        case tkStart:
            ++depth;
            break;
        case tkEnd:
            --depth;
            break;
        case tkEof:
            // Next itself fails at the end of the data while an element is open, so this is
            // reached only when the call was made with none open.
            Fail(QStringLiteral("要素が閉じられていません。"));
        }
    }
    return out;
}

// Counts levels as ReadElementText does but never decodes, so a bad reference inside skipped
// content raises no error, while bad nesting still does.
void TXmlScanner::SkipElement() {
    int depth = 1;
    while (depth > 0) {
        const TToken t = Next();
        if (t == tkStart)
            ++depth;
        else if (t == tkEnd)
            --depth;
        else if (t == tkEof)
            Fail(QStringLiteral("要素が閉じられていません。"));
    }
}
