#pragma once
// A small writer of compiled help files for tests: every object stored uncompressed in section 0
// (an ITSF header, its header section, an ITSP directory with one PMGL chunk listing the objects,
// then the objects). Without the compressed section's reset table chmlib reads such a file with
// compression off, so no LZX is needed. Also the #SYSTEM object and a help file of two Japanese
// pages with contents, a style sheet and a picture.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringEncoder>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace chm_writer {

inline void put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
inline void put64(QByteArray& b, quint64 v) {
    for (int i = 0; i < 8; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
inline void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
// The directory's variable-length numbers: 7 bits a byte, most significant first, high bit set on
// every byte but the last.
inline void putEncInt(QByteArray& b, quint64 v) {
    QByteArray groups;
    do {
        groups.prepend(char(v & 0x7F));
        v >>= 7;
    } while (v);
    for (qsizetype i = 0; i + 1 < groups.size(); ++i)
        groups[i] = char(groups[i] | 0x80);
    b.append(groups);
}

} // namespace chm_writer

// The objects by their path in the file ("/page.htm"); folders ("/sub/") are listed by the writer.
using TChmObjects = std::map<QByteArray, QByteArray>;

inline QByteArray ChmImage(const TChmObjects& objects, quint32 lcid = 0x0411) {
    using namespace chm_writer;
    constexpr quint32 blockLen = 0x1000, itsfLen = 0x60, section0Len = 0x18, itspLen = 0x54;
    // Every folder on the way to an object, and the root, as entries of length 0.
    std::map<QByteArray, std::pair<quint64, quint64>> entries; // path -> (offset, length)
    QByteArray content;
    entries[QByteArray("/")] = {0, 0};
    for (const auto& [path, data] : objects) {
        for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
            entries[path.left(slash + 1)] = {0, 0};
        entries[path] = {quint64(content.size()), quint64(data.size())};
        content.append(data);
    }
    std::vector<QByteArray> order;
    for (const auto& e : entries)
        order.push_back(e.first);
    std::sort(order.begin(), order.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.toLower() < b.toLower(); });
    QByteArray listing;
    for (const QByteArray& path : order) {
        putEncInt(listing, quint64(path.size()));
        listing.append(path);
        putEncInt(listing, 0); // section 0: uncompressed
        putEncInt(listing, entries[path].first);
        putEncInt(listing, entries[path].second);
    }
    if (listing.size() + 0x14 + 2 > qsizetype(blockLen))
        throw std::length_error("the test help file lists more than one directory chunk holds");

    QByteArray chunk("PMGL");
    put32(chunk, quint32(blockLen - 0x14 - listing.size())); // free space
    put32(chunk, 0);
    put32(chunk, 0xFFFFFFFF); // previous chunk: none
    put32(chunk, 0xFFFFFFFF); // next chunk: none
    chunk.append(listing);
    chunk.append(QByteArray(blockLen - 2 - chunk.size(), '\0'));
    put16(chunk, quint16(entries.size()));

    const quint64 dirOffset = itsfLen + section0Len, dirLen = itspLen + blockLen;
    const quint64 dataOffset = dirOffset + dirLen;

    QByteArray file("ITSF");
    put32(file, 3);       // version
    put32(file, itsfLen); // header length
    put32(file, 1);
    put32(file, 0); // time stamp
    put32(file, lcid);
    file.append(QByteArray(32, '\x11')); // the two class ids, not read
    put64(file, itsfLen);
    put64(file, section0Len);
    put64(file, dirOffset);
    put64(file, dirLen);
    put64(file, dataOffset);

    put32(file, 0x01FE); // header section 0
    put32(file, 0);
    put64(file, dataOffset + quint64(content.size())); // file size
    put32(file, 0);
    put32(file, 0);

    file.append("ITSP");
    put32(file, 1);       // version
    put32(file, itspLen); // header length
    put32(file, 0x0A);
    put32(file, blockLen);
    put32(file, 2);          // quick-reference density
    put32(file, 1);          // index depth: no index chunks
    put32(file, 0xFFFFFFFF); // index root: none, the listing chunk is searched
    put32(file, 0);          // first listing chunk
    put32(file, 0);          // last listing chunk
    put32(file, 0xFFFFFFFF);
    put32(file, 1); // chunks
    put32(file, lcid);
    file.append(QByteArray(16, '\x22')); // class id, not read
    put32(file, itspLen);
    put32(file, 0xFFFFFFFF);
    put32(file, 0xFFFFFFFF);
    put32(file, 0xFFFFFFFF);
    file.append(chunk);
    file.append(content);
    return file;
}

// The #SYSTEM object: the contents file, default topic and title (already in the file's code
// page; empty ones are left out) and the language.
inline QByteArray ChmSystemObject(const QByteArray& contentsFile, const QByteArray& defaultTopic,
                                  const QByteArray& title, quint32 lcid = 0x0411) {
    using namespace chm_writer;
    QByteArray b;
    put32(b, 3);
    auto record = [&b](quint16 code, const QByteArray& value) {
        put16(b, code);
        put16(b, quint16(value.size()));
        b.append(value);
    };
    if (!contentsFile.isEmpty())
        record(0, contentsFile + '\0');
    if (!defaultTopic.isEmpty())
        record(2, defaultTopic + '\0');
    if (!title.isEmpty())
        record(3, title + '\0');
    QByteArray language;
    put32(language, lcid);
    language.append(QByteArray(24, '\0'));
    record(4, language);
    return b;
}

// The compressed section's reset table, saying its blocks are blockLen bytes long.
inline QByteArray ChmResetTable(quint64 blockLen) {
    using namespace chm_writer;
    QByteArray b;
    put32(b, 2); // version
    put32(b, 1); // blocks
    put32(b, 8);
    put32(b, 0x28); // where the block offsets start
    put64(b, 0);    // uncompressed length
    put64(b, 0);    // compressed length
    put64(b, blockLen);
    put64(b, 0); // the first block's offset
    return b;
}

inline const QByteArray ChmResetTablePath =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

// bytes with the little-endian value at offset replaced (width 4 or 8).
inline QByteArray Patched(QByteArray bytes, qsizetype offset, quint64 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}
// Where the writer puts the fields a damaged file gets wrong.
inline constexpr qsizetype ChmDirectoryLengthAt = 0x50, ChmChunkSizeAt = 0x78 + 0x10;

inline QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("windows-932");
    return encoder.encode(text);
}

inline QByteArray RedPicturePng() {
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// What the sample help file holds and shows.
struct TSampleHelp {
    static QString Title() { return QStringLiteral("オルヴァンタ ヘルプ"); }
    static QString FirstEntry() { return QStringLiteral("はじめに"); }
    static QString SecondEntry() { return QStringLiteral("接続のしかた"); }
    static QString FirstText() { return QStringLiteral("オルヴァンタのヘルプへようこそ。"); }
    static QString SecondText() { return QStringLiteral("接続の設定を選んで開きます。"); }
};

// Two pages (the second in a sub-folder, each linking to the other), contents with the second
// nested under the first, a style sheet that colours headings blue and a red picture on both
// pages. The contents and the title are in the Japanese code page as help compilers write them;
// the first page names Shift_JIS, the second is UTF-8. withSystem false leaves #SYSTEM out (the
// contents are then found at the root); defaultTopic empty names no default topic.
inline TChmObjects SampleHelpObjects(bool withSystem = true, const QByteArray& defaultTopic = "page1.htm") {
    TChmObjects o;
    if (withSystem)
        o["/#SYSTEM"] = ChmSystemObject("toc.hhc", defaultTopic, Cp932(TSampleHelp::Title()));
    o["/toc.hhc"] = Cp932(
        QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><HEAD>\n"
            "<!-- Sitemap 1.0 -->\n</HEAD><BODY>\n"
            "<OBJECT type=\"text/site properties\">\n\t<param name=\"ImageType\" value=\"Folder\">\n</OBJECT>\n"
            "<UL>\n\t<LI> <OBJECT type=\"text/sitemap\">\n\t\t<param name=\"Name\" value=\"%1\">\n"
            "\t\t<param name=\"Local\" value=\"page1.htm\">\n\t\t</OBJECT>\n"
            "\t<UL>\n\t\t<LI> <OBJECT type=\"text/sitemap\">\n\t\t\t<param name=\"Name\" value=\"%2\">\n"
            "\t\t\t<param name=\"Local\" value=\"sub/page2.htm\">\n\t\t\t</OBJECT>\n\t</UL>\n"
            "</UL>\n</BODY></HTML>\n")
            .arg(TSampleHelp::FirstEntry(), TSampleHelp::SecondEntry()));
    o["/page1.htm"] =
        Cp932(QStringLiteral(
                  "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                  "<title>%1</title><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"></head>"
                  "<body><h1>%1</h1><p>%2</p><p><img src=\"images/pic.png\" width=\"48\" height=\"48\"></p>"
                  "<p><a href=\"sub/page2.htm\">%3</a></p></body></html>")
                  .arg(TSampleHelp::FirstEntry(), TSampleHelp::FirstText(), TSampleHelp::SecondEntry()));
    o["/sub/page2.htm"] =
        QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"></head>"
                       "<body><h1>%1</h1><p>%2</p><p><img src=\"../images/pic.png\"></p>"
                       "<p><a href=\"../page1.htm\">%3</a></p></body></html>")
            .arg(TSampleHelp::SecondEntry(), TSampleHelp::SecondText(), TSampleHelp::FirstEntry())
            .toUtf8();
    o["/style.css"] = "h1 { color: #0000ff; }\n";
    o["/images/pic.png"] = RedPicturePng();
    return o;
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
