#pragma once
// Stored text is UTF-8 without a byte-order mark, so every byte of it is the value: a leading
// U+FEFF is a character of the value like any other. QString::fromUtf8 drops an initial BOM,
// which would turn a field named "\uFEFFU" into "U" and "\uFEFFabc" into "abc"; the dataset layer
// decodes its stored text with Utf8ToText instead. Malformed sequences become U+FFFD as with
// fromUtf8.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <string_view>

inline QString Utf8ToText(QByteArrayView utf8) {
    // Only text that starts with the BOM's bytes needs the slower decoder that keeps it.
    if (utf8.size() < 3 || uchar(utf8[0]) != 0xEF || uchar(utf8[1]) != 0xBB || uchar(utf8[2]) != 0xBF)
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}
inline QString Utf8ToText(const char* data, qsizetype size) {
    return Utf8ToText(QByteArrayView(data, size));
}
inline QString Utf8ToText(std::string_view utf8) {
    return Utf8ToText(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}
inline QString Utf8ToText(const QByteArray& utf8) {
    return Utf8ToText(QByteArrayView(utf8));
}

// Names and parameter texts are QStrings, which can hold an unpaired UTF-16 surrogate (an NVARCHAR
// value from SQL Server can, and so can text decoded from UTF-7). UTF-8 has no form for one, so
// toUtf8 would replace it and the text would not come back as it was. TextToWtf8 writes each
// unpaired surrogate as the three bytes its code point would take (ED A0..BF xx), which no valid
// UTF-8 contains, and Wtf8ToText reads them back; every other text gives the same bytes as
// toUtf8, so stored UTF-8 reads as before.
inline bool IsLoneSurrogateAt(const QString& s, qsizetype i) {
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u))
        return i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode());
    if (QChar::isLowSurrogate(u))
        return i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode());
    return false;
}

inline QByteArray TextToWtf8(const QString& s) {
    qsizetype start = 0;
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!IsLoneSurrogateAt(s, i))
            continue;
        out += QStringView(s).mid(start, i - start).toUtf8();
        const char16_t u = s[i].unicode();
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
        start = i + 1;
    }
    if (start == 0)
        return s.toUtf8();
    out += QStringView(s).mid(start).toUtf8();
    return out;
}

inline QString Wtf8ToText(QByteArrayView b) {
    auto surrogateAt = [&b](qsizetype i) {
        return i + 2 < b.size() && uchar(b[i]) == 0xED && (uchar(b[i + 1]) & 0xE0) == 0xA0 &&
               (uchar(b[i + 2]) & 0xC0) == 0x80;
    };
    // Every segment keeps a leading U+FEFF, as a whole text does.
    auto segment = [](QByteArrayView part) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return QString(decoder.decode(part));
    };
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (!surrogateAt(i))
            continue;
        out += segment(b.sliced(start, i - start));
        out += QChar(char16_t(0xD000 | ((uchar(b[i + 1]) & 0x3F) << 6) | (uchar(b[i + 2]) & 0x3F)));
        i += 2;
        start = i + 1;
    }
    if (start == 0)
        return Utf8ToText(b);
    out += segment(b.sliced(start));
    return out;
}
inline QString Wtf8ToText(const char* data, qsizetype size) {
    return Wtf8ToText(QByteArrayView(data, size));
}
