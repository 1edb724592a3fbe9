#include "Project/Main/foundation/StreamBackup.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Text/TextLines.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace {

const char kMagic[] = "BackupStreams";
const QString kInnerValues = QStringLiteral("InnerValues");
constexpr int kNameUnits = 32;
constexpr int kStoredNameLength = 30;
// Deflate cannot expand data by more than this ratio; a block that claims more is not zlib's.
constexpr qint64 kMaxInflateRatio = 1032;

[[noreturn]] void RaiseOutOfMemory() {
    throw EStreamBackupError(QStringLiteral("メモリが足りないため読み込めません。"));
}

// Runs a reading step so that running out of memory on a hostile image is this unit's own error,
// never a bare std::bad_alloc.
template <class F> auto Guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

QString NotFoundMessage() {
    return QStringLiteral("指定されたデータはありません。");
}

[[noreturn]] void RaiseDamaged(const QString& detail) {
    throw EStreamBackupError(QStringLiteral("ファイルが壊れています (%1)。").arg(detail));
}

qint32 ReadInt32(const char* p) {
    return qFromLittleEndian<qint32>(p);
}
void WriteInt32(char* p, qint32 v) {
    qToLittleEndian<qint32>(v, p);
}

QString StoredName(const TFileInfo& info) {
    int n = 0;
    while (n < kNameUnits && info.Name[n] != 0)
        ++n; // a name without a terminator ends at the entry's end
    return QString::fromUtf16(info.Name.data(), n);
}

int ZlibLevel(int level) {
    switch (level) {
    case 1:
        return Z_BEST_SPEED;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    default:
        return Z_BEST_COMPRESSION;
    }
}

// One piece of a block compressed in pieces: raw deflate, ended byte-aligned (a sync flush) so
// the next piece's blocks follow it, or ended as the last.
QByteArray DeflatePiece(const char* data, size_t size, int zlevel, bool last) {
    z_stream zs{};
    if (deflateInit2(&zs, zlevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EStreamBackupError(QStringLiteral("圧縮の準備ができません。"));
    QByteArray out(qsizetype(deflateBound(&zs, uLong(size)) + 16), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    if (!done)
        throw EStreamBackupError(QStringLiteral("データを圧縮できません (zlib %1)。").arg(rc));
    return out;
}

// Blocks of this many bytes and more (a large schema cache's column list) are compressed in
// pieces side by side: one zlib stream all the same, with the header of its level and the checksum
// of the whole, which any reader inflates as it would the stream of one pass.
constexpr qsizetype kPiecewiseCompressBytes = qsizetype(4) << 20;

QByteArray CompressInPieces(const QByteArray& data, int zlevel) {
    const size_t size = size_t(data.size());
    const size_t parts = std::min<size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<QByteArray> pieces(parts);
    std::vector<std::exception_ptr> failures(parts);
    auto piece = [&](size_t k) {
        try {
            const size_t from = size * k / parts, to = size * (k + 1) / parts;
            pieces[k] = DeflatePiece(data.constData() + from, to - from, zlevel, k + 1 == parts);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (size_t k = 1; k < parts; ++k)
        workers.emplace_back(piece, k);
    piece(0);
    for (std::thread& t : workers)
        t.join();
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    // The two header bytes zlib writes for this level: those of an empty stream.
    uLongf headerSize = compressBound(0);
    QByteArray empty(qsizetype(headerSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(empty.data()), &headerSize, reinterpret_cast<const Bytef*>(""), 0,
                  zlevel) != Z_OK)
        throw EStreamBackupError(QStringLiteral("データを圧縮できません。"));
    QByteArray out;
    qsizetype total = 6;
    for (const QByteArray& p : pieces)
        total += p.size();
    out.reserve(total);
    out.append(empty.constData(), 2);
    for (const QByteArray& p : pieces)
        out.append(p);
    const uLong sum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    char trailer[4];
    qToBigEndian(quint32(sum), trailer);
    out.append(trailer, 4);
    return out;
}

QByteArray Compress(const QByteArray& data, int level) {
    if (data.size() >= kPiecewiseCompressBytes)
        return CompressInPieces(data, ZlibLevel(level));
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc =
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), ZlibLevel(level));
    if (rc != Z_OK)
        throw EStreamBackupError(QStringLiteral("データを圧縮できません (zlib %1)。").arg(rc));
    out.resize(qsizetype(size));
    return out;
}

// tooLarge: the reason given when the bytes would pass cap.
QByteArray Inflate(const char* block, qint32 size, qint64 cap, const QString& name, const QString& tooLarge) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EStreamBackupError(QStringLiteral("展開の準備ができません。"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block));
    zs.avail_in = uInt(size);
    QByteArray out;
    char piece[4096];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = sizeof piece;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof piece - zs.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            RaiseDamaged(QStringLiteral("データ「%1」を展開できません").arg(name));
        }
        if (out.size() + produced > cap) {
            inflateEnd(&zs);
            RaiseDamaged(tooLarge);
        }
        out.append(piece, produced);
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            // All of the block was read and the stream has not ended.
            inflateEnd(&zs);
            RaiseDamaged(QStringLiteral("データ「%1」が途中で切れています").arg(name));
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

int IndexOfName(const QStringList& values, const QString& name) {
    for (int i = 0; i < values.size(); ++i) {
        const QString& line = values[i];
        const qsizetype p = line.indexOf(u'=');
        if (p >= 0 && QStringView(line).left(p).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString EntryName(const QString& name) {
    // Character by character (the simple mapping): the whole-string mapping turns "ß" into "SS",
    // so a name could grow past the stored length and be cut to something else.
    QString upper;
    upper.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, name[i + 1]);
            const char32_t up = QChar::toUpper(u);
            if (QChar::requiresSurrogates(up)) {
                upper += QChar(QChar::highSurrogate(up));
                upper += QChar(QChar::lowSurrogate(up));
            } else {
                upper += c;
                upper += name[i + 1];
            }
            ++i;
            continue;
        }
        const char32_t up = QChar::toUpper(char32_t(c.unicode()));
        upper += QChar::requiresSurrogates(up) ? c : QChar(char16_t(up));
    }
    return upper;
}

} // namespace

TStreamBackup::TStreamBackup(QObject* owner) : QObject(owner) {}

void TStreamBackup::SetCompressLevel(int Value) {
    FCompressLevel = Value < 0 ? -1 : std::min(Value, 3);
}

void TStreamBackup::ClearData() {
    FSourceStreams.clear();
    FValues.clear();
    FValuesIndex = -1;
    FCount = 0;
    FEndPos = 0;
    FDataList = TDataList();
    FLoaded = false;
    FInflated.fill(0);
    FInflatedTotal = 0;
}

int TStreamBackup::FindEntry(const QString& upperName) const {
    if (upperName.isEmpty())
        return -1; // an unused slot has no name
    for (int i = 0; i < MaxEntries; ++i)
        if (StoredName(FDataList.FileInfo[i]) == upperName)
            return i;
    return -1;
}

bool TStreamBackup::AddStream(const QString& inName, const QByteArray& inStream) {
    if (FCount >= MaxEntries) {
        DialogService().MessageDlg(QStringLiteral("データの数が多すぎます。"), TMsgDlgType::mtWarning,
                                   TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0, QString(), nullptr);
        return false;
    }
    const QString name = EntryName(inName);
    if (name.isEmpty() || FindEntry(name) >= 0)
        throw Exception(QStringLiteral("データ名が重複しています。"));
    if (FLoaded)
        throw EInvalidOperation(QStringLiteral("読み込んだデータには追加できません。"));

    const QByteArray block = FCompressLevel > 0 ? Compress(inStream, FCompressLevel) : inStream;
    if (FCount == 0) {
        FSourceStreams = QByteArray(DataOffset, '\0');
        FEndPos = DataOffset;
    }
    if (FEndPos + block.size() > std::numeric_limits<qint32>::max())
        throw EStreamBackupError(QStringLiteral("データが大きすぎます。"));
    FSourceStreams.truncate(FEndPos);
    FSourceStreams.append(block);

    TFileInfo& info = FDataList.FileInfo[FCount];
    info = TFileInfo();
    info.Size = qint32(block.size());
    info.Position = qint32(FEndPos);
    info.CompressLevel = FCompressLevel;
    qsizetype n = std::min<qsizetype>(name.size(), kStoredNameLength);
    if (n > 0 && n < name.size() && name[n - 1].isHighSurrogate())
        --n; // never half a character
    std::copy_n(name.utf16(), n, info.Name.begin());
    FDataList.NumberOfFiles = FCount;
    ++FCount;
    FEndPos += block.size();
    return true;
}

bool TStreamBackup::AddStream(const QString& inName, QIODevice& inStream) {
    if (auto* buffer = qobject_cast<QBuffer*>(&inStream))
        return AddStream(inName, buffer->data());
    const qint64 pos = inStream.pos();
    if (!inStream.seek(0))
        throw EFileStreamError(QStringLiteral("ストリームの先頭に移動できません。"));
    const QByteArray bytes = inStream.readAll();
    inStream.seek(pos);
    return AddStream(inName, bytes);
}

int TStreamBackup::LookUp(const QString& inName) const {
    const int index = FindEntry(EntryName(inName));
    // Containers written while names were upper-cased as a whole string ("SS" for "ß") stay
    // readable.
    return index >= 0 ? index : FindEntry(inName.toUpper());
}

bool TStreamBackup::ExistData(const QString& inName) const {
    return LookUp(inName) >= 0;
}

QByteArray TStreamBackup::ReadEntry(int index, qint64 limit) const {
    const TFileInfo& info = FDataList.FileInfo[index];
    const QString name = StoredName(info);
    if (info.Size < 0 || info.Position < 0 || qint64(info.Position) + info.Size > FSourceStreams.size())
        RaiseDamaged(QStringLiteral("データ「%1」の位置またはサイズが不正です").arg(name));
    const char* block = FSourceStreams.constData() + info.Position;
    if (info.CompressLevel <= 0) {
        if (limit >= 0 && info.Size > limit)
            RaiseDamaged(QStringLiteral("データ「%1」のサイズが大きすぎます").arg(name));
        return Guarded([&] { return QByteArray(block, info.Size); });
    }
    qint64 cap = std::min<qint64>(FMaxEntrySize, qint64(info.Size) * kMaxInflateRatio + 1024);
    if (limit >= 0)
        cap = std::min(cap, limit);
    // What the other entries took already leaves this one the rest of the image's allowance.
    const qint64 rest = std::max<qint64>(0, FMaxTotalSize - (FInflatedTotal - FInflated[index]));
    const QString tooLarge =
        rest < cap
            ? QStringLiteral("データ「%1」を展開するとファイル全体の展開後のサイズが大きすぎます").arg(name)
            : QStringLiteral("データ「%1」の展開後のサイズが大きすぎます").arg(name);
    QByteArray out = Guarded([&] { return Inflate(block, info.Size, std::min(cap, rest), name, tooLarge); });
    FInflatedTotal += out.size() - FInflated[index];
    FInflated[index] = out.size();
    return out;
}

void TStreamBackup::GetStream(const QString& inName, QByteArray& outStream) const {
    outStream.clear();
    const int index = FSourceStreams.isEmpty() ? -1 : LookUp(inName);
    if (index < 0)
        throw Exception(NotFoundMessage());
    outStream = ReadEntry(index);
}

void TStreamBackup::GetStream(const QString& inName, QIODevice& outStream) const {
    QByteArray bytes;
    GetStream(inName, bytes);
    if (auto* buffer = qobject_cast<QBuffer*>(&outStream)) {
        const QIODevice::OpenMode mode = buffer->isOpen() ? buffer->openMode() : QIODevice::ReadWrite;
        buffer->close();
        buffer->setData(bytes);
        buffer->open(mode);
    } else if (auto* file = qobject_cast<QFileDevice*>(&outStream)) {
        if (!file->resize(0) || !file->seek(0) || file->write(bytes) != bytes.size())
            throw EFileStreamError(QStringLiteral("書き込みに失敗しました。%1").arg(file->errorString()));
    } else {
        throw EInvalidOperation(QStringLiteral("このストリームには書き込めません。"));
    }
    outStream.seek(0);
}

void TStreamBackup::ReadValues() const {
    if (FValuesIndex < 0)
        return;
    // The pairs are a few lines; a list that claims more is not one of ours, and splitting it
    // into lines would cost many times its size.
    const QByteArray bytes = ReadEntry(FValuesIndex, MaxValuesSize);
    FValues = Guarded([&] { return SplitLines(DecodeText(bytes, TEncoding(), nullptr, false)); });
    FValuesIndex = -1;
}

void TStreamBackup::SetValue(const QString& Name, const QString& Value) {
    ReadValues();
    const int i = IndexOfName(FValues, Name);
    if (!Value.isEmpty()) {
        const QString line = Name + u'=' + Value;
        if (i < 0)
            FValues.append(line);
        else
            FValues[i] = line;
    } else if (i >= 0) {
        FValues.removeAt(i);
    }
}

QString TStreamBackup::GetValue(const QString& Name) const {
    ReadValues();
    const int i = IndexOfName(FValues, Name);
    return i < 0 ? QString() : FValues[i].mid(FValues[i].indexOf(u'=') + 1);
}

QByteArray TStreamBackup::BuildImage() {
    // Dropping the pairs here would give a file that saves without complaint yet cannot be read
    // back as it was written, so a full container refuses to save.
    if (FCount >= MaxEntries)
        throw EStreamBackupError(QStringLiteral("データの数が多すぎるため保存できません。"));
    AddStream(kInnerValues, EncodeText(JoinLines(FValues), TEncoding::ANSI(), false));

    char* p = FSourceStreams.data();
    std::copy_n(kMagic, MagicSize, p);
    WriteInt32(p + MagicSize, FDataList.NumberOfFiles);
    for (int i = 0; i < MaxEntries; ++i) {
        const TFileInfo& info = FDataList.FileInfo[i];
        char* e = p + MagicSize + 4 + i * EntrySize;
        WriteInt32(e, info.Size);
        WriteInt32(e + 4, info.Position);
        WriteInt32(e + 8, info.CompressLevel);
        for (int k = 0; k < kNameUnits; ++k)
            qToLittleEndian<quint16>(info.Name[k], e + 12 + 2 * k);
    }
    return FSourceStreams;
}

void TStreamBackup::SaveExecue() {
    if (FCheckOverWrite && QFile::exists(FFileName)) {
        if (DialogService().MessageDlg(QStringLiteral("上書きしますか？"), TMsgDlgType::mtWarning, mbYesNo, 0,
                                       QString(), nullptr) != mrYes)
            return;
    }
    SaveFileAtomically(FFileName, BuildImage());
}

void TStreamBackup::SaveToStream(QIODevice& inStream) {
    const QByteArray image = BuildImage();
    if (inStream.write(image) != image.size())
        throw EFileStreamError(QStringLiteral("書き込みに失敗しました。%1").arg(inStream.errorString()));
}

void TStreamBackup::LoadExecue() {
    // Only a regular file: a FIFO or a device in its place must not block or be read forever.
    LoadFromBytes(ReadRegularFile(FFileName, MaxImageSize));
}

void TStreamBackup::LoadFromStream(QIODevice& inStream) {
    LoadFromBytes(Guarded([&] { return inStream.readAll(); }));
}

void TStreamBackup::LoadFromBytes(const QByteArray& image) {
    ClearData();
    FSourceStreams = image;
    OpenImage();
}

void TStreamBackup::OpenImage() {
    if (FSourceStreams.size() < MagicSize ||
        std::memcmp(FSourceStreams.constData(), kMagic, MagicSize) != 0) {
        ClearData();
        throw Exception(QStringLiteral("ファイルが違います。"));
    }
    try {
        if (FSourceStreams.size() < DataOffset)
            RaiseDamaged(QStringLiteral("目次が途中で切れています"));
        const char* p = FSourceStreams.constData();
        FDataList.NumberOfFiles = ReadInt32(p + MagicSize);
        for (int i = 0; i < MaxEntries; ++i) {
            TFileInfo& info = FDataList.FileInfo[i];
            const char* e = p + MagicSize + 4 + i * EntrySize;
            info.Size = ReadInt32(e);
            info.Position = ReadInt32(e + 4);
            info.CompressLevel = ReadInt32(e + 8);
            for (int k = 0; k < kNameUnits; ++k)
                info.Name[k] = qFromLittleEndian<quint16>(e + 12 + 2 * k);
            // A slot without a name is unused, whatever else it holds: only named ones are read.
            if (StoredName(info).isEmpty()) {
                info = TFileInfo();
                continue;
            }
            if (info.Size < 0 || info.Position < 0 ||
                qint64(info.Position) + info.Size > FSourceStreams.size() ||
                (info.Size > 0 && info.Position < DataOffset))
                RaiseDamaged(QStringLiteral("データ %1 の位置またはサイズが不正です").arg(i + 1));
        }
        CheckBlocksApart();
        FLoaded = true;
        // The pairs are read when a value is first asked for.
        FValuesIndex = LookUp(kInnerValues);
    } catch (...) {
        ClearData();
        throw;
    }
}

void TStreamBackup::CheckBlocksApart() const {
    // The writer lays the blocks one after another, so no byte belongs to two entries. Entries that
    // share a block would let a small file be inflated over and over, one entry after another.
    std::vector<int> entries;
    for (int i = 0; i < MaxEntries; ++i)
        if (FDataList.FileInfo[i].Size > 0)
            entries.push_back(i);
    std::stable_sort(entries.begin(), entries.end(), [this](int a, int b) {
        return FDataList.FileInfo[a].Position < FDataList.FileInfo[b].Position;
    });
    for (std::size_t k = 1; k < entries.size(); ++k) {
        const TFileInfo& before = FDataList.FileInfo[entries[k - 1]];
        const TFileInfo& after = FDataList.FileInfo[entries[k]];
        if (qint64(before.Position) + before.Size > after.Position)
            RaiseDamaged(QStringLiteral("データ %1 とデータ %2 の位置が重なっています")
                             .arg(std::min(entries[k - 1], entries[k]) + 1)
                             .arg(std::max(entries[k - 1], entries[k]) + 1));
    }
}

void StringToStream(QIODevice& stream, const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
    if (stream.write(bytes) != bytes.size())
        throw EFileStreamError(QStringLiteral("書き込みに失敗しました。%1").arg(stream.errorString()));
}

void StreamToString(QIODevice& stream, QString& text) {
    text.clear();
    try {
        if (!stream.isReadable() || !stream.seek(0))
            return;
        const QByteArray bytes = stream.readAll();
        const qsizetype n = bytes.size() / 2;
        text.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    } catch (...) {
        text.clear();
    }
}
