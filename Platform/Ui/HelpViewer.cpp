#include "Platform/Ui/HelpViewer.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Ui/FormRegistry.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cctype>
#include <vector>

#include <chm_lib.h>

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int FragmentRole = Qt::UserRole + 1;
// Deeper lists than this are flattened onto the deepest level: a contents file is outside input.
constexpr int MaxContentsDepth = 64;

const QString ChmScheme = QStringLiteral("chm");

quint32 le32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint64 le64(const QByteArray& b, qsizetype at) {
    return quint64(le32(b, at)) | quint64(le32(b, at + 4)) << 32;
}

// chmlib allocates a buffer of the file's directory-chunk size for every look-up and one of the
// compressed section's block size for every block it unpacks, as the file states them. Compilers
// write 4 KiB chunks and 32 KiB blocks; a file that states gigabytes is damaged or made to hurt,
// and is refused before chmlib reads it.
constexpr quint64 MaxChunkSize = 1 << 20;
constexpr quint64 MaxCompressedBlockSize = 1 << 22;

enum class TLayout { NotHelp, Damaged, Sound };

// A directory number: 7 bits a byte, most significant first, high bit set on all but the last.
// False when it runs past end or past 64 bits.
bool readEncInt(const QByteArray& b, qsizetype& at, qsizetype end, quint64& value) {
    value = 0;
    for (int n = 0; at < end && n < 10; ++n) {
        const uchar byte = uchar(b[at++]);
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The directory's chunks, walked the way the reader will walk them, before the reader is let
// near them: the listing chunks from the first through their next pointers, and the index
// chunks from the root through every entry. The reader follows both without looking back, so a
// chunk pointing to itself, two pointing at each other or a pointer past the directory would
// make it run for ever (or gather paths until memory runs out). Each chunk is visited once and
// their number is the directory's own count, so this costs one read of the directory at most.
TLayout walkDirectory(QFile& f, quint64 dirOffset, quint64 dirLen, const QByteArray& itsp) {
    const quint64 headerLen = le32(itsp, 0x08), chunk = le32(itsp, 0x10);
    if (headerLen < 0x54 || headerLen > dirLen)
        return TLayout::Damaged;
    const quint64 chunks = (dirLen - headerLen) / chunk;
    const qint32 root = qint32(le32(itsp, 0x1C)), head = qint32(le32(itsp, 0x20));
    const quint64 first = dirOffset + headerLen;
    auto readChunk = [&](qint64 n, QByteArray& out) {
        return f.seek(qint64(first + quint64(n) * chunk)) &&
               (out = f.read(qint64(chunk))).size() == qint64(chunk);
    };
    std::vector<uchar> seen(size_t(chunks), 0); // bit 1: listing chain; 2: index, open; 4: index, done
    QByteArray data;
    // The reader takes a chunk's entries up to its free space and reads each entry whole, without
    // looking at where the chunk ends: an entry that starts inside the entries but runs past the
    // chunk would make it read past its buffer. A name the reader refuses (longer than it takes)
    // ends the entries for it, as here. Each entry is a name and `numbers` directory numbers;
    // every entry's last number goes to each (false when an entry does not fit).
    const auto forEachEntry = [&](qsizetype headerBytes, int numbers, const auto& each) {
        const quint64 free = le32(data, 4);
        const qsizetype end = free > chunk - quint64(headerBytes) ? headerBytes : qsizetype(chunk - free);
        const qsizetype size = data.size();
        for (qsizetype at = headerBytes; at < end;) {
            quint64 length = 0, number = 0;
            if (!readEncInt(data, at, size, length))
                return false;
            if (length > 512)
                return true;
            if (qint64(length) > size - at)
                return false;
            at += qsizetype(length);
            for (int k = 0; k < numbers; ++k)
                if (!readEncInt(data, at, size, number))
                    return false;
            if (!each(number))
                return false;
        }
        return true;
    };
    for (qint64 n = head; n != -1;) {
        if (n < 0 || quint64(n) >= chunks || (seen[size_t(n)] & 1) || !readChunk(n, data) ||
            !data.startsWith("PMGL") || !forEachEntry(0x14, 3, [](quint64) { return true; }))
            return TLayout::Damaged;
        seen[size_t(n)] |= 1;
        n = qint32(le32(data, 0x10));
    }
    // The index: every entry names a chunk searched next, which must lie in the directory and
    // must not lead back to a chunk on the way to it. The listing chunks end a search.
    const qint64 start = root <= -1 ? head : root;
    if (start < 0 || quint64(start) >= chunks)
        return TLayout::Damaged;
    struct TFrame {
        qint64 Chunk;
        std::vector<qint64> Children;
        size_t Next = 0;
    };
    std::vector<TFrame> stack;
    auto enter = [&](qint64 n) {
        if (!readChunk(n, data))
            return false;
        TFrame frame{n, {}};
        if (data.startsWith("PMGI")) {
            const bool fits = forEachEntry(8, 1, [&](quint64 child) {
                const qint32 page = qint32(child); // as the reader takes it
                if (page == -1)
                    return true;
                if (page < 0 || quint64(page) >= chunks)
                    return false;
                frame.Children.push_back(page);
                return true;
            });
            if (!fits)
                return false;
        } else if (data.startsWith("PMGL")) {
            if (!forEachEntry(0x14, 3, [](quint64) { return true; }))
                return false;
        } else {
            return true; // the reader gives up there: nothing to follow
        }
        seen[size_t(n)] |= 2;
        stack.push_back(std::move(frame));
        return true;
    };
    if (!enter(start))
        return TLayout::Damaged;
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.Next == top.Children.size()) {
            seen[size_t(top.Chunk)] = uchar((seen[size_t(top.Chunk)] & ~2) | 4);
            stack.pop_back();
            continue;
        }
        const qint64 child = top.Children[top.Next++];
        if (seen[size_t(child)] & 2)
            return TLayout::Damaged; // back on the way to it: a loop
        if (!(seen[size_t(child)] & 4) && !enter(child))
            return TLayout::Damaged;
    }
    return TLayout::Sound;
}

// The header and the directory's header: the directory lies inside the file, its chunks have a
// believable size, and its chunks lead nowhere twice.
TLayout checkLayout(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TLayout::NotHelp;
    const quint64 size = quint64(f.size());
    const QByteArray itsf = f.read(0x60);
    if (itsf.size() < 0x58 || !itsf.startsWith("ITSF"))
        return TLayout::NotHelp;
    const quint64 dirOffset = le64(itsf, 0x48), dirLen = le64(itsf, 0x50);
    if (dirOffset > size || dirLen > size - dirOffset || dirLen < 0x54)
        return TLayout::NotHelp;
    if (!f.seek(qint64(dirOffset)))
        return TLayout::NotHelp;
    const QByteArray itsp = f.read(0x54);
    if (itsp.size() < 0x54 || !itsp.startsWith("ITSP"))
        return TLayout::NotHelp;
    const quint64 chunk = le32(itsp, 0x10);
    if (chunk <= 0x14 || chunk > MaxChunkSize)
        return TLayout::NotHelp;
    return walkDirectory(f, dirOffset, dirLen, itsp);
}

const QString ResetTablePath = QStringLiteral(
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable");

// The ANSI code page help compilers wrote text in for a language.
QByteArray codePageOfLcid(unsigned lcid) {
    switch (lcid & 0x3FF) {
    case 0x11:
        return "windows-932";
    case 0x12:
        return "windows-949";
    case 0x04:
        return (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404) ? "Big5" : "GBK";
    case 0x00:
        // No language given: this program's own help is Japanese.
        return "windows-932";
    default:
        return "windows-1252";
    }
}

// The charset a page's <meta> names, from its first bytes; empty when it names none.
QByteArray metaCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096).toLower();
    for (qsizetype at = head.indexOf("charset"); at >= 0; at = head.indexOf("charset", at + 7)) {
        qsizetype i = at + 7;
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
            ++i;
        if (i >= head.size() || head[i] != '=')
            continue;
        ++i;
        while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\''))
            ++i;
        const qsizetype start = i;
        while (i < head.size() && (std::isalnum(uchar(head[i])) || head[i] == '-' || head[i] == '_' ||
                                   head[i] == '.' || head[i] == ':'))
            ++i;
        if (i > start)
            return head.mid(start, i - start);
    }
    return QByteArray();
}

QString decodeWith(const QByteArray& codec, const QByteArray& bytes) {
    QStringDecoder decoder(codec.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    return decoder.decode(bytes);
}

// A C string of the #SYSTEM object: up to its terminating NUL.
QByteArray cString(const QByteArray& data) {
    const qsizetype nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}

int enumerateRoot(chmFile*, chmUnitInfo* ui, void* context) {
    const QString path = QString::fromUtf8(ui->path);
    if (path.size() > 1 && path.lastIndexOf(QLatin1Char('/')) == 0)
        static_cast<QStringList*>(context)->append(path);
    return CHM_ENUMERATOR_CONTINUE;
}

// "a/b/../c" -> "/a/c"; a path that climbs above the root stays at the root.
QString normalisedPath(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString result = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')) && !parts.isEmpty())
        result += QLatin1Char('/');
    return result;
}

QString decodedEntities(const QString& s) {
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype semi = s[i] == QLatin1Char('&') ? s.indexOf(QLatin1Char(';'), i) : -1;
        if (semi < 0 || semi - i > 10) {
            out += s[i];
            continue;
        }
        const QString name = s.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt();
        else if (name == QLatin1String("amp"))
            code = '&';
        else if (name == QLatin1String("lt"))
            code = '<';
        else if (name == QLatin1String("gt"))
            code = '>';
        else if (name == QLatin1String("quot"))
            code = '"';
        else if (name == QLatin1String("apos"))
            code = '\'';
        else if (name == QLatin1String("nbsp"))
            code = 0xA0;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += s[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semi;
    }
    return out;
}

// One tag of the contents file: its lower-case name ("ul", "/ul", "param") and attributes.
struct TTag {
    QString Name;
    QList<std::pair<QString, QString>> Attributes; // names in lower case
    QString Attribute(const QString& name) const {
        for (const auto& a : Attributes)
            if (a.first == name)
                return a.second;
        return QString();
    }
};

TTag parseTag(QStringView tag) {
    TTag t;
    qsizetype i = 0;
    const qsizetype n = tag.size();
    auto skipSpace = [&] {
        while (i < n && tag[i].isSpace())
            ++i;
    };
    skipSpace();
    const qsizetype nameStart = i;
    if (i < n && tag[i] == QLatin1Char('/'))
        ++i;
    while (i < n && !tag[i].isSpace() && tag[i] != QLatin1Char('/'))
        ++i;
    t.Name = tag.mid(nameStart, i - nameStart).toString().toLower();
    while (i < n) {
        skipSpace();
        const qsizetype keyStart = i;
        while (i < n && !tag[i].isSpace() && tag[i] != QLatin1Char('=') && tag[i] != QLatin1Char('/'))
            ++i;
        const QString key = tag.mid(keyStart, i - keyStart).toString().toLower();
        skipSpace();
        QString value;
        if (i < n && tag[i] == QLatin1Char('=')) {
            ++i;
            skipSpace();
            if (i < n && (tag[i] == QLatin1Char('"') || tag[i] == QLatin1Char('\''))) {
                const QChar quote = tag[i++];
                const qsizetype start = i;
                while (i < n && tag[i] != quote)
                    ++i;
                value = tag.mid(start, i - start).toString();
                ++i;
            } else {
                const qsizetype start = i;
                while (i < n && !tag[i].isSpace())
                    ++i;
                value = tag.mid(start, i - start).toString();
            }
        }
        if (!key.isEmpty())
            t.Attributes.append({key, decodedEntities(value)});
        else if (i < n)
            ++i; // a stray '/' or '='
    }
    return t;
}

QTreeWidgetItem* findContentsItem(QTreeWidget* tree, const QString& path, const QString& fragment) {
    QTreeWidgetItem* samePage = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, PathRole).toString().compare(path, Qt::CaseInsensitive) != 0)
            continue;
        if ((*it)->data(0, FragmentRole).toString() == fragment)
            return *it;
        if (!samePage)
            samePage = *it;
    }
    return samePage;
}

void showHelpError(const QString& text) {
    DialogService().MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0, QString(),
                               nullptr);
}

} // namespace

// ---- the file ----

TChmFile::~TChmFile() {
    Close();
}

bool TChmFile::Open(const QString& fileName) {
    Close();
    const TLayout layout = checkLayout(fileName);
    FDamaged = layout == TLayout::Damaged;
    if (layout != TLayout::Sound)
        return false;
    const QByteArray name = QFile::encodeName(fileName);
    FHandle = chm_open(name.constData());
    if (!FHandle)
        return false;
    // The compressed section's block size, before anything is unpacked with it.
    if (Contains(ResetTablePath)) {
        const QByteArray table = Read(ResetTablePath);
        const quint64 block = table.size() >= 0x28 ? le64(table, 0x20) : 0;
        if (block == 0 || block > MaxCompressedBlockSize) {
            Close();
            return false;
        }
    }
    // The language of the header, for files whose #SYSTEM names none.
    QFile header(fileName);
    if (header.open(QIODevice::ReadOnly)) {
        const QByteArray head = header.read(0x18);
        if (head.size() == 0x18)
            FLcid = le32(head, 0x14);
    }
    readSystem();
    if (FContentsFile.isEmpty() || !Contains(FContentsFile)) {
        FContentsFile.clear();
        for (const QString& path : RootFiles())
            if (path.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                FContentsFile = path;
                break;
            }
    }
    return true;
}

void TChmFile::Close() {
    if (FHandle)
        chm_close(FHandle);
    FHandle = nullptr;
    FContentsFile.clear();
    FDefaultTopic.clear();
    FTitle.clear();
    FLcid = 0;
}

bool TChmFile::Contains(const QString& path) const {
    if (!FHandle)
        return false;
    chmUnitInfo ui;
    return chm_resolve_object(FHandle, path.toUtf8().constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

QByteArray TChmFile::Read(const QString& path) const {
    if (!FHandle)
        return QByteArray();
    chmUnitInfo ui;
    if (chm_resolve_object(FHandle, path.toUtf8().constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return QByteArray();
    if (ui.length == 0 || ui.length > LONGUINT64(MaxObjectSize))
        return QByteArray();
    QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
    const LONGINT64 got = chm_retrieve_object(FHandle, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                              LONGINT64(ui.length));
    if (got != LONGINT64(ui.length))
        return QByteArray();
    return data;
}

QStringList TChmFile::RootFiles() const {
    QStringList paths;
    if (FHandle)
        chm_enumerate(FHandle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, &enumerateRoot, &paths);
    return paths;
}

void TChmFile::readSystem() {
    // A version word, then records of (code, length, data); strings end with NUL.
    const QByteArray data = Read(QStringLiteral("/#SYSTEM"));
    QByteArray contents, topic, title;
    for (qsizetype at = 4; at + 4 <= data.size();) {
        const quint16 code = le16(data, at);
        const quint16 length = le16(data, at + 2);
        at += 4;
        if (at + length > data.size())
            break;
        const QByteArray value = data.mid(at, length);
        at += length;
        switch (code) {
        case 0:
            contents = cString(value);
            break;
        case 2:
            topic = cString(value);
            break;
        case 3:
            title = cString(value);
            break;
        case 4:
            if (value.size() >= 4 && le32(value, 0) != 0)
                FLcid = le32(value, 0);
            break;
        default:
            break;
        }
    }
    if (!contents.isEmpty())
        FContentsFile = HelpObjectPath(QUrl(Decode(contents), QUrl::TolerantMode));
    if (!topic.isEmpty())
        FDefaultTopic = HelpObjectPath(QUrl(Decode(topic), QUrl::TolerantMode));
    FTitle = Decode(title).trimmed();
}

QString TChmFile::Decode(const QByteArray& bytes) const {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith("UTF-16LE", bytes.mid(2));
    QByteArray named = metaCharset(bytes);
    // Pages that say Shift_JIS were written on Windows in its code page, which has more characters.
    if (named == "shift_jis" || named == "x-sjis" || named == "sjis" || named == "ms_kanji")
        named = "windows-932";
    if (!named.isEmpty() && QStringDecoder(named.constData()).isValid())
        return decodeWith(named, bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWith(codePageOfLcid(FLcid), bytes);
}

// ---- the contents ----

std::vector<THelpContentsEntry> ParseHelpContents(const QString& text) {
    struct TFlat {
        int Depth;
        QString Name, Local;
    };
    std::vector<TFlat> flat;
    int depth = 0;
    bool inSitemap = false;
    QString name, local;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        if (QStringView(text).mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), lt + 4);
            pos = end < 0 ? n : end + 3;
            continue;
        }
        qsizetype i = lt + 1;
        QChar quote;
        for (; i < n; ++i) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        if (i >= n)
            break;
        const TTag tag = parseTag(QStringView(text).mid(lt + 1, i - lt - 1));
        pos = i + 1;
        if (tag.Name == QLatin1String("ul")) {
            ++depth;
        } else if (tag.Name == QLatin1String("/ul")) {
            if (depth > 0)
                --depth;
        } else if (tag.Name == QLatin1String("object")) {
            inSitemap = tag.Attribute(QStringLiteral("type"))
                            .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0;
            name.clear();
            local.clear();
        } else if (tag.Name == QLatin1String("param") && inSitemap) {
            const QString key = tag.Attribute(QStringLiteral("name")).toLower();
            const QString value = tag.Attribute(QStringLiteral("value"));
            if (key == QLatin1String("name") && name.isEmpty())
                name = value.trimmed();
            else if (key == QLatin1String("local") && local.isEmpty())
                local = value.trimmed();
        } else if (tag.Name == QLatin1String("/object") && inSitemap) {
            flat.push_back({std::min(std::max(depth - 1, 0), MaxContentsDepth), name, local});
            inSitemap = false;
        }
    }

    // An entry goes under the last entry one level up; one that skips levels goes one level deeper
    // than the last entry.
    std::vector<THelpContentsEntry> roots;
    std::vector<std::vector<THelpContentsEntry>*> levels{&roots};
    for (TFlat& f : flat) {
        const std::size_t d = std::min<std::size_t>(std::size_t(f.Depth), levels.size() - 1);
        levels.resize(d + 1);
        levels[d]->push_back({std::move(f.Name), std::move(f.Local), {}});
        levels.push_back(&levels[d]->back().Children);
    }
    return roots;
}

QString HelpObjectPath(const QUrl& address, const QString& base) {
    const QString whole = QUrl::fromPercentEncoding(address.toEncoded());
    const qsizetype inFile = whole.indexOf(QLatin1String("::"));
    const QString scheme = address.scheme().toLower();
    QString path;
    if (inFile >= 0 && (scheme == QLatin1String("ms-its") || scheme == QLatin1String("mk") ||
                        scheme == QLatin1String("its") || scheme.isEmpty())) {
        path = whole.mid(inFile + 2);
        const qsizetype hash = path.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            path.truncate(hash);
        if (!path.startsWith(QLatin1Char('/')))
            path.prepend(QLatin1Char('/'));
    } else if (scheme == ChmScheme) {
        path = address.path(QUrl::FullyDecoded);
    } else if (scheme.isEmpty()) {
        path = address.path(QUrl::FullyDecoded);
        if (path.isEmpty())
            return QString();
        if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('\\')))
            path.prepend(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
    } else {
        return QString();
    }
    return normalisedPath(path);
}

QUrl HelpPageUrl(const QString& path, const QString& fragment) {
    QUrl url;
    url.setScheme(ChmScheme);
    url.setPath(path, QUrl::DecodedMode);
    if (!fragment.isEmpty())
        url.setFragment(fragment, QUrl::DecodedMode);
    return url;
}

// ---- the browser ----

THelpBrowser::THelpBrowser(const TChmFile& file, QWidget* parent) : QTextBrowser(parent), FFile(file) {
    setObjectName(QStringLiteral("Browser"));
    setOpenLinks(false);
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
    const QString path = HelpObjectPath(url);
    // Nothing outside the help file is loaded for it: a page of an outside file does not read
    // the disk or the network.
    if (path.isEmpty())
        return QVariant();
    const QByteArray data = FFile.Read(path);
    switch (type) {
    case QTextDocument::HtmlResource:
        if (data.isEmpty())
            return QStringLiteral(
                       "<html><body><p>ページ「%1」はヘルプファイルにありません。</p></body></html>")
                .arg(path.toHtmlEscaped());
        return FFile.Decode(data);
    case QTextDocument::StyleSheetResource:
        return FFile.Decode(data);
    default:
        if (data.isEmpty())
            return QVariant();
        return data;
    }
}

// ---- the window ----

THelpWindow::THelpWindow(const QString& fileName, std::unique_ptr<TChmFile> file)
    : QWidget(nullptr), FFileName(fileName), FFile(std::move(file)) {
    const QString contents = FFile->ContentsFile();
    if (!contents.isEmpty())
        FContentsBase = contents.left(contents.lastIndexOf(QLatin1Char('/')) + 1);
    CreateForm();
    if (!contents.isEmpty())
        fillContents(ParseHelpContents(FFile->Decode(FFile->Read(contents))), nullptr);
    FContents->expandToDepth(0);
}

THelpWindow::~THelpWindow() = default;

void THelpWindow::CreateForm() {
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = FFile->Title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ - %1").arg(QFileInfo(FFileName).fileName())
                                   : title);
    resize(900, 640);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    layout->addWidget(FSplitter);

    FContents = new QTreeWidget(FSplitter);
    FContents->setObjectName(QStringLiteral("Contents"));
    FContents->setHeaderLabel(QStringLiteral("目次"));
    FContents->header()->setSectionsClickable(false);
    FContents->setUniformRowHeights(true);
    FBrowser = new THelpBrowser(*FFile, FSplitter);
    FSplitter->addWidget(FContents);
    FSplitter->addWidget(FBrowser);
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({240, 660});

    connect(FContents, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { contentsChosen(item); });
    connect(FContents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { contentsChosen(item); });
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkActivated(url); });
    connect(FBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { selectContentsOf(url); });
}

void THelpWindow::fillContents(const std::vector<THelpContentsEntry>& entries, QTreeWidgetItem* parent) {
    for (const THelpContentsEntry& e : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FContents);
        item->setText(0, e.Name.isEmpty() ? e.Local : e.Name);
        if (!e.Local.isEmpty()) {
            const QUrl local(e.Local, QUrl::TolerantMode);
            item->setData(0, PathRole, HelpObjectPath(local, FContentsBase));
            item->setData(0, FragmentRole, local.fragment(QUrl::FullyDecoded));
        }
        fillContents(e.Children, item);
    }
}

QString THelpWindow::ContentsPage() const {
    if (!FFile->DefaultTopic().isEmpty() && FFile->Contains(FFile->DefaultTopic()))
        return FFile->DefaultTopic();
    for (QTreeWidgetItemIterator it(FContents); *it; ++it) {
        const QString path = (*it)->data(0, PathRole).toString();
        if (!path.isEmpty() && FFile->Contains(path))
            return path;
    }
    return QString();
}

void THelpWindow::ShowContentsPage() {
    const QString page = ContentsPage();
    if (!page.isEmpty())
        ShowTopic(page);
}

void THelpWindow::ShowTopic(const QString& path, const QString& fragment) {
    FBrowser->setSource(HelpPageUrl(path, fragment), QTextDocument::HtmlResource);
}

QString THelpWindow::CurrentTopic() const {
    return HelpObjectPath(FBrowser->source());
}

void THelpWindow::contentsChosen(QTreeWidgetItem* item) {
    if (FSelecting || !item)
        return;
    const QString path = item->data(0, PathRole).toString();
    if (path.isEmpty())
        return;
    const QString fragment = item->data(0, FragmentRole).toString();
    if (path.compare(CurrentTopic(), Qt::CaseInsensitive) == 0 &&
        fragment == FBrowser->source().fragment(QUrl::FullyDecoded))
        return;
    ShowTopic(path, fragment);
}

void THelpWindow::linkActivated(const QUrl& url) {
    const QUrl resolved =
        url.isRelative() && FBrowser->source().isValid() ? FBrowser->source().resolved(url) : url;
    const QString path = HelpObjectPath(resolved);
    if (!path.isEmpty()) {
        ShowTopic(path, resolved.fragment(QUrl::FullyDecoded));
        return;
    }
    // Web and mail addresses are the desktop's business; anything else (files, programs) a help
    // page cannot start.
    const QString scheme = resolved.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(resolved);
}

void THelpWindow::selectContentsOf(const QUrl& source) {
    QTreeWidgetItem* item =
        findContentsItem(FContents, HelpObjectPath(source), source.fragment(QUrl::FullyDecoded));
    if (!item || item == FContents->currentItem())
        return;
    FSelecting = true;
    FContents->setCurrentItem(item);
    FSelecting = false;
}

// ---- the viewer ----

THelpViewer::~THelpViewer() {
    CloseAll();
}

THelpWindow* THelpViewer::DisplayContents(const QString& fileName, QWidget* owner) {
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile()) {
        showHelpError(QStringLiteral("ヘルプファイル「%1」が見つかりません。").arg(fileName));
        return nullptr;
    }
    const QString key = info.canonicalFilePath();
    for (THelpWindow* w : Windows()) {
        if (QFileInfo(w->FileName()).canonicalFilePath() != key)
            continue;
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    const QString unreadable =
        QStringLiteral("ヘルプファイル「%1」を開けません（壊れているか、ヘルプファイルではありません）。")
            .arg(fileName);
    auto file = std::make_unique<TChmFile>();
    if (!file->Open(info.absoluteFilePath())) {
        showHelpError(file->IsDamaged() ? QStringLiteral("ヘルプファイルが壊れています: %1").arg(fileName)
                                        : unreadable);
        return nullptr;
    }
    auto window = std::make_unique<THelpWindow>(info.absoluteFilePath(), std::move(file));
    if (window->ContentsPage().isEmpty()) {
        showHelpError(unreadable);
        return nullptr;
    }
    THelpWindow* w = window.release();
    if (owner)
        TFormRegistry::Instance().SetFormOwner(w, owner);
    else
        TFormRegistry::Instance().RegisterForm(w);
    FWindows << QPointer<THelpWindow>(w);
    w->ShowContentsPage();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QList<THelpWindow*> THelpViewer::Windows() const {
    FWindows.removeIf([](const QPointer<THelpWindow>& w) { return w.isNull(); });
    QList<THelpWindow*> list;
    for (const QPointer<THelpWindow>& w : FWindows)
        list << w.data();
    return list;
}

void THelpViewer::CloseAll() {
    QList<QPointer<THelpWindow>> windows;
    windows.swap(FWindows);
    for (const QPointer<THelpWindow>& w : windows)
        delete w.data();
}
