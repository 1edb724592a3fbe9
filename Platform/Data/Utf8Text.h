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
