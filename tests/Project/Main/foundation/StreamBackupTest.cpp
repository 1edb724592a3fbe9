/*
 * Pins the byte layout, limits and errors of TStreamBackup, a container of named blocks saved to a
 * stream or file. An image is a 13-byte magic, a 4-byte number, a directory of 100 slots of 76
 * bytes, then the blocks from byte 7617 on. Tests of valid data build a container, turn it into
 * bytes and load those into a second one; tests of damage patch the bytes in between. A container
 * can be saved only once and takes no new entries after a load, so tests build a fresh one for
 * each save. Dialog answers must be queued before the call that asks.
 */
#include "Project/Main/foundation/StreamBackup.h"

#include "Platform/Text/TextLines.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SmallFileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <new>

#include <sys/stat.h>

namespace {

// Call it once per container: the save adds the list of pairs as an entry named INNERVALUES, even
// when no pair was set, so a second call throws the duplicate name error.
QByteArray Image(TStreamBackup& backup) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    backup.SaveToStream(buffer);
    return buffer.data();
}

// Overwrites four bytes in place, least significant first, and never grows the array, so at + 4
// must lie within it. The call to data() detaches a shared array, which is why a test can patch
// its copy while the good image stays as it was.
void PutInt32(QByteArray& image, qsizetype at, qint32 v) {
    qToLittleEndian<qint32>(v, image.data() + at);
}

// Builds one directory slot: size at byte 0, position at 4, level at 8, then the name as UTF-16
// units from byte 12. The 64 bytes left hold 32 units, so a longer name would write past the
// array. The zero fill ends a shorter name, and an empty name makes the slot an unused one.
QByteArray Entry(qint32 size, qint32 pos, qint32 level, const QString& name) {
    QByteArray e(76, '\0');
    PutInt32(e, 0, size);
    PutInt32(e, 4, pos);
    PutInt32(e, 8, level);
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name[i].unicode(), e.data() + 12 + 2 * i);
    return e;
}

// Gives class and message in one string, so that a table row can tell a plain Exception from a
// derived class with the same text. Catching by reference keeps the class that was thrown. An
// exception not derived from Exception passes through and fails the test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return QString::fromLatin1(e.ClassName()) + u':' + e.Message();
    }
    return QStringLiteral("no error");
}

// Fixes the format byte for byte. The directory ends at 13 + 4 + 100 * 76 = 7617, where the first
// block starts; the next ones follow without gaps at 7617 + 3 = 7620 and 7620 + 16 = 7636. Level
// -1 stores the bytes as they are, and names are stored in upper case.
TEST(StreamBackup, GoldenBytesOfASmallContainer) {
    TStreamBackup backup;
    backup.SetCompressLevel(-1);
    backup.AddStream("Alpha", QByteArray("abc"));
    backup.SetCompressLevel(1);
    backup.AddStream("beta", QByteArray("hello hello hello"));
    backup.SetValue("FILE_VERSION", "3.00");

    // The lengths are given because the blocks contain zero bytes, at which a plain C string would
    // end.
    const QByteArray z1("\x78\x01\xCB\x48\xCD\xC9\xC9\x57\xC8\x40\x90\x00\x3A\x2E\x06\x7D", 16);
    const QByteArray z2("\x78\x01\x73\xF3\xF4\x71\x8D\x0F\x73\x0D\x0A\xF6\xF4\xF7\xB3\x35\xD6\x33\x30\xE0"
                        "\xE5\x02\x00\x36\x3A\x04\xBB",
                        27);
    QByteArray expected("BackupStreams");
    expected += QByteArray("\x02\0\0\0", 4);
    expected += Entry(3, 7617, -1, "ALPHA");
    expected += Entry(16, 7620, 1, "BETA");
    expected += Entry(27, 7636, 1, "INNERVALUES");
    // Three slots are in use, so the other 97 are written as zeros: the directory has the same
    // size however many entries there are.
    expected += QByteArray(97 * 76, '\0');
    ASSERT_EQ(expected.size(), 7617);
    expected += "abc" + z1 + z2;

    // Compared as hex so that a failure prints readable text for binary data.
    EXPECT_EQ(Image(backup).toHex(), expected.toHex());
}

TEST(StreamBackup, RoundTripThroughStreamAndFile) {
    QByteArray binary;
    // 7 and 251 share no factor, so the bytes run through the 251 values 0 to 250 before they
    // repeat. That covers zero bytes and values above 127, which a text-minded reader or writer
    // would damage.
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 251));
    TStreamBackup inner;
    inner.AddStream("SQL", QByteArray("SELECT 1"));
    const QByteArray nested = Image(inner);

    struct Item {
        QString Name;
        int Level;
        QByteArray Data;
    };
    // Covers empty data both compressed and stored, the levels -1 to 3, a name outside ASCII, a
    // container inside a container, and a name of exactly 30 characters, the longest that is
    // stored uncut.
    const Item items[] = {
        {"Empty", 1, QByteArray()},
        {"EmptyStored", -1, QByteArray()},
        {"Binary", 2, binary},
        {"Best", 3, binary},
        {"Stored", -1, binary},
        {"LevelZero", 0, QByteArray("raw")},
        {"日本語の名前", 1, QStringLiteral("値").toUtf8()},
        {"Nested", 1, nested},
        {"ThirtyCharactersLongName_12345", 1, QByteArray("x")},
    };
    // Fills a container from scratch because each one can be saved only once. The level applies to
    // the entries added after it is set, so it is set before each AddStream.
    auto fill = [&](TStreamBackup& b) {
        for (const Item& it : items) {
            b.SetCompressLevel(it.Level);
            ASSERT_TRUE(b.AddStream(it.Name, it.Data));
        }
        b.SetValue("FILE_VERSION", "3.00");
        b.SetValue("Other", "a=b");
    };
    // Looks the names up in lower case to show that case does not matter. The "junk" in the output
    // must be gone afterwards: GetStream replaces what the array held, also when the entry is
    // empty.
    auto check = [&](const TStreamBackup& b) {
        for (const Item& it : items) {
            SCOPED_TRACE(it.Name.toStdString());
            QByteArray out("junk");
            b.GetStream(it.Name.toLower(), out);
            EXPECT_EQ(out, it.Data);
        }
        EXPECT_EQ(b.GetValue("FILE_VERSION"), "3.00");
        // The value itself contains '=', so the line "Other=a=b" has to be split at its first '='
        // only.
        EXPECT_EQ(b.GetValue("other"), "a=b");
        EXPECT_EQ(b.GetValue("missing"), QString());
        // After a load the pairs can also be read as an ordinary entry: one "name=value" line for
        // each pair, each ended by CR LF, with the pair's name in the case it was given.
        QByteArray upper, mixed;
        b.GetStream("INNERVALUES", upper);
        b.GetStream("InnerValues", mixed);
        EXPECT_EQ(upper, QByteArray("FILE_VERSION=3.00\r\nOther=a=b\r\n"));
        EXPECT_EQ(mixed, upper);
    };

    TStreamBackup saved;
    fill(saved);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("prefix");
    saved.SaveToStream(stream); // written at the stream's position
    // The container starts after the six bytes of "prefix", and LoadFromStream reads from the
    // stream's current position, so the caller has to seek there first.
    stream.seek(6);
    TStreamBackup loaded;
    loaded.LoadFromStream(stream);
    check(loaded);

    QByteArray nestedOut;
    loaded.GetStream("nested", nestedOut);
    TStreamBackup innerLoaded;
    innerLoaded.LoadFromBytes(nestedOut);
    QByteArray sql;
    innerLoaded.GetStream("sql", sql);
    EXPECT_EQ(sql, QByteArray("SELECT 1"));

    QBuffer target;
    target.open(QIODevice::ReadWrite);
    target.write("old content");
    loaded.GetStream("Stored", target);
    // The device overload leaves the target at its start, so a caller can read the entry without
    // seeking.
    EXPECT_EQ(target.pos(), 0);
    EXPECT_EQ(target.data(), binary);

    QTemporaryDir dir;
    TStreamBackup toFile;
    fill(toFile);
    toFile.SetFileName(dir.filePath("p.ovp"));
    toFile.SetCheckOverWrite(false);
    toFile.SaveExecue();
    TStreamBackup fromFile;
    fromFile.SetFileName(toFile.FileName());
    fromFile.LoadExecue();
    check(fromFile);
    TStreamBackup again;
    fill(again);
    // The file must hold the same bytes as a stream save of equal content. A further container is
    // needed for the comparison, since toFile has already been saved.
    EXPECT_EQ(ReadFileBytes(toFile.FileName()), Image(again));
}

// An entry of megabytes is compressed in pieces side by side: at every level it reads back
// whole, and its block is one zlib stream that zlib itself inflates to the same bytes (so older
// readers read it), no larger than a fifth of what it holds for text like a schema's.
TEST(StreamBackup, LargeEntriesCompressedInPiecesReadBackAsOneStream) {
    // Numbered lines of similar text, just past 5 MiB: large enough to be split into pieces, and
    // repetitive enough for the bound of a fifth.
    QByteArray data;
    for (int i = 0; data.size() < (5 << 20); ++i)
        data += "public|t_" + QByteArray::number(i) + "|name|varchar|" + QByteArray::number(i % 97) + '\n';
    for (const int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        TStreamBackup b;
        b.SetCompressLevel(level);
        ASSERT_TRUE(b.AddStream("Big", data));
        const QByteArray image = Image(b);
        EXPECT_LT(image.size(), data.size() / 5);
        TStreamBackup back;
        QBuffer in;
        in.setData(image);
        in.open(QIODevice::ReadOnly);
        back.LoadFromStream(in);
        QByteArray out;
        back.GetStream("Big", out);
        EXPECT_TRUE(out == data);
        // The block as it stands in the image, found by its zlib header: zlib's own uncompress
        // gives the data back from it.
        const QByteArray header = QByteArray::fromHex(level == 3 ? "78da" : level == 2 ? "789c" : "7801");
        QByteArray raw(data.size(), Qt::Uninitialized);
        bool inflated = false;
        // The two header bytes can also turn up by chance in the directory or inside compressed
        // data, so each match is tried until one inflates to the right content. Passing the whole
        // rest of the image is fine, because uncompress stops at the end of the zlib stream and
        // ignores what follows.
        for (qsizetype at = image.indexOf(header); at >= 0 && !inflated; at = image.indexOf(header, at + 1)) {
            // Set anew for each try, because uncompress overwrites it with the number of bytes it
            // produced.
            uLongf rawSize = uLongf(raw.size());
            inflated = uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                                  reinterpret_cast<const Bytef*>(image.constData() + at),
                                  uLong(image.size() - at)) == Z_OK &&
                       rawSize == uLongf(data.size()) && raw == data;
        }
        EXPECT_TRUE(inflated);
    }
}

// The level is clamped to -1 to 3 without an error: -5 becomes -1 and 9 becomes 3. A new container
// starts at 1 and asks before it overwrites.
TEST(StreamBackup, CompressLevelProperty) {
    TStreamBackup b;
    EXPECT_EQ(b.CompressLevel(), 1);
    EXPECT_TRUE(b.CheckOverWrite());
    const std::pair<int, int> cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
    for (auto [set, got] : cases) {
        b.SetCompressLevel(set);
        EXPECT_EQ(b.CompressLevel(), got) << set;
    }
}

// Each action builds its own containers, so no row depends on another. Callers and users see these
// texts, so both the class and the exact wording are compared.
TEST(StreamBackup, ErrorTable) {
    struct Case {
        const char* Name;
        std::function<void()> Action;
        QString Error;
    };
    const Case cases[] = {
        {"duplicate name differing in case",
         [] {
             TStreamBackup b;
             b.AddStream("Data", QByteArray("1"));
             b.AddStream("dATA", QByteArray("2"));
         },
         "Exception:データ名が重複しています。"},
        {"unknown name",
         [] {
             TStreamBackup b;
             b.AddStream("Data", QByteArray("1"));
             QByteArray out;
             b.GetStream("Other", out);
         },
         "Exception:指定されたデータはありません。"},
        {"empty container",
         [] {
             TStreamBackup b;
             QByteArray out;
             b.GetStream("", out);
         },
         "Exception:指定されたデータはありません。"},
        {"wrong magic",
         [] {
             TStreamBackup good;
             QByteArray image = Image(good);
             // Index 12 is the last of the 13 magic bytes, so a check of only a shorter prefix
             // would let this image through.
             image[12] = 'X';
             TStreamBackup b;
             b.LoadFromBytes(image);
         },
         "Exception:ファイルが違います。"},
        {"shorter than the magic",
         [] {
             TStreamBackup b;
             b.LoadFromBytes("Backup");
         },
         "Exception:ファイルが違います。"},
        {"second save",
         [] {
             TStreamBackup b;
             // The first save has put INNERVALUES into the container; the second tries to add it
             // again and meets the duplicate check.
             Image(b);
             Image(b);
         },
         "Exception:データ名が重複しています。"},
        {"save of a loaded container",
         [] {
             TStreamBackup first;
             TStreamBackup b;
             // The loaded image already brings its INNERVALUES entry along, so saving it fails
             // just as a second save does.
             b.LoadFromBytes(Image(first));
             Image(b);
         },
         "Exception:データ名が重複しています。"},
        {"adding to a loaded container",
         [] {
             TStreamBackup first;
             first.AddStream("A", QByteArray("keep"));
             TStreamBackup b;
             b.LoadFromBytes(Image(first));
             b.AddStream("B", QByteArray("x"));
         },
         "EInvalidOperation:読み込んだデータには追加できません。"},
        {"saving 100 entries",
         [] {
             // All 100 slots are taken by the caller's entries, which leaves none for INNERVALUES.
             // A container that is to be saved can therefore hold at most 99 entries of its own.
             TStreamBackup b;
             for (int i = 0; i < 100; ++i)
                 b.AddStream(QString::number(i), QByteArray());
             Image(b);
         },
         "EStreamBackupError:データの数が多すぎるため保存できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(c.Action), c.Error);
    }
}

// A failed load does not fall back to the earlier content: both the entries and the pairs of the
// first load are gone, so a caller cannot go on with stale data.
TEST(StreamBackup, WrongMagicEmptiesTheContainer) {
    TStreamBackup good;
    good.AddStream("A", QByteArray("1"));
    good.SetValue("K", "V");
    const QByteArray image = Image(good);
    TStreamBackup b;
    b.LoadFromBytes(image);
    ASSERT_TRUE(b.ExistData("a"));
    QByteArray bad = image;
    bad[12] = 'x';
    EXPECT_THROW(b.LoadFromBytes(bad), Exception);
    EXPECT_FALSE(b.ExistData("a"));
    EXPECT_EQ(b.GetValue("K"), QString());
    QByteArray out;
    EXPECT_THROW(b.GetStream("A", out), Exception);
}

TEST(StreamBackup, HundredAndFirstEntryWarnsAndIsDropped) {
    TStreamBackup b;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(b.AddStream(QString("E%1").arg(i), QByteArray::number(i)));
    // Queued before the call, since AddStream shows its warning while it runs. The 101st entry is
    // reported by the dialog and a false result, not by an exception.
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(b.AddStream("E100", QByteArray("x")));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& shown = ScriptedDialogs().Shown()[0];
    EXPECT_EQ(shown.Text, "データの数が多すぎます。");
    EXPECT_EQ(shown.DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown.Buttons, (TMsgDlgButtons{TMsgDlgBtn::mbOK}));
    EXPECT_FALSE(b.ExistData("E100"));
    EXPECT_EQ(b.Count(), 100);

    // The save refuses and writes nothing.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // 100 entries can be held but not saved, as the list of pairs needs a slot too. The refusal
    // has to come before the first write, or the stream would keep a partial image.
    EXPECT_THROW(b.SaveToStream(stream), EStreamBackupError);
    EXPECT_EQ(stream.size(), 0);
}

TEST(StreamBackup, SaveExecueAsksBeforeOverwritingAndReplacesAtomically) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cache.dat");
    SaveBytesToFile(path, "old");

    TStreamBackup b;
    b.AddStream("A", QByteArray("new"));
    b.SetFileName(path);
    // Answering No leaves the file alone and the container unsaved: the second SaveExecue below
    // succeeds, which it could not do if INNERVALUES had already been added.
    ScriptedDialogs().ExpectMessage(mrNo);
    b.SaveExecue();
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, "上書きしますか？");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Buttons, mbYesNo);

    ScriptedDialogs().ExpectMessage(mrYes);
    b.SaveExecue();
    TStreamBackup r;
    r.SetFileName(path);
    r.LoadExecue();
    QByteArray out;
    r.GetStream("a", out);
    EXPECT_EQ(out, QByteArray("new"));

    // A save that fails leaves the file as it was.
    const QByteArray before = ReadFileBytes(path);
    TStreamBackup full;
    for (int i = 0; i < 100; ++i)
        full.AddStream(QString::number(i), QByteArray("x"));
    full.SetFileName(path);
    full.SetCheckOverWrite(false);
    EXPECT_THROW(full.SaveExecue(), EStreamBackupError);
    EXPECT_EQ(ReadFileBytes(path), before);

    TStreamBackup nowhere;
    nowhere.SetFileName(dir.filePath("missing/cache.dat"));
    // A folder that does not exist and a file that does not exist both surface as
    // EFileStreamError, apart from the container's own errors about content.
    EXPECT_THROW(nowhere.SaveExecue(), EFileStreamError);
    TStreamBackup missing;
    missing.SetFileName(dir.filePath("none.dat"));
    EXPECT_THROW(missing.LoadExecue(), EFileStreamError);
}

// Gives three entries in slot order: DATA, compressed at the default level; RAW, stored as it is;
// and INNERVALUES. The damage tests count on this order and on DATA's block starting at byte 7617.
QByteArray ValidImage() {
    TStreamBackup b;
    b.AddStream("Data", QByteArray(5000, 'd'));
    b.SetCompressLevel(-1);
    b.AddStream("Raw", QByteArray("raw bytes"));
    b.SetValue("K", "V");
    return Image(b);
}

// Damage to the directory is found on load, which then leaves nothing behind. Damage inside a
// compressed block shows only when that entry is read, because a load does not inflate the blocks.
TEST(StreamBackup, DamagedImagesGiveCleanErrors) {
    const QByteArray good = ValidImage();
    // 13 bytes of magic and the 4-byte number come before it.
    const qsizetype e0 = 17; // first directory entry
    struct Case {
        const char* Name;
        std::function<QByteArray()> Make;
        bool FailsOnLoad; // else the load succeeds and reading "Data" fails
    };
    const Case cases[] = {
        {"truncated directory", [&] { return good.left(3000); }, true},
        {"magic only", [&] { return good.left(13); }, true},
        {"position past the end",
         [&] {
             QByteArray i = good;
             PutInt32(i, e0 + 4, qint32(good.size()) + 10);
             return i;
         },
         true},
        {"block reaching past the end", [&] { return good.left(good.size() - 1); }, true},
        {"negative size",
         [&] {
             QByteArray i = good;
             PutInt32(i, e0, -5);
             return i;
         },
         true},
        {"negative position",
         [&] {
             QByteArray i = good;
             PutInt32(i, e0 + 4, -7617);
             return i;
         },
         true},
        {"position plus size overflows",
         [&] {
             QByteArray i = good;
             // Added as 32-bit numbers the two would wrap to -32, which a comparison of the sum
             // with the image size would accept. The check has to survive this.
             PutInt32(i, e0, 0x7FFFFFF0);
             PutInt32(i, e0 + 4, 0x7FFFFFF0);
             return i;
         },
         true},
        {"named entry pointing outside",
         [&] {
             QByteArray i = good;
             // Slot 99 is the last one, and slots 3 to 98 before it are unused. The load must
             // therefore check every named slot and not stop at the first empty one.
             i.replace(17 + 99 * 76, 76, Entry(100, qint32(good.size()), 1, QStringLiteral("X")));
             return i;
         },
         true},
        {"compressed block cut short",
         [&] {
             QByteArray i = good;
             // A zlib stream ends with a four-byte checksum, so this cuts exactly that off. The
             // shorter block still lies within the image, so the load has nothing to object to.
             PutInt32(i, e0, qFromLittleEndian<qint32>(good.constData() + e0) - 4);
             return i;
         },
         false},
        {"compressed block of zero size",
         [&] {
             // Even empty data gives a zlib stream of some bytes, so a compressed entry of zero
             // size is damaged. Only a stored entry may have that size.
             QByteArray i = good;
             PutInt32(i, e0, 0);
             return i;
         },
         false},
        {"garbage where zlib is expected",
         [&] {
             QByteArray i = good;
             // Overwrites the zlib header of the first block. The low four bits of its first byte
             // name the method and must be 8; 0x12 has 2 there.
             i[7617] = 0x12;
             i[7618] = 0x34;
             return i;
         },
         false},
        {"stored block read as compressed",
         [&] {
             QByteArray i = good;
             // Byte 8 of the second slot is the level of RAW. Changing it from -1 to 3 makes the
             // reader inflate plain bytes, which is why this case reads "Raw" below instead of
             // "Data".
             PutInt32(i, e0 + 76 + 8, 3);
             return i;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStreamBackup b;
        const QByteArray image = c.Make();
        if (c.FailsOnLoad) {
            EXPECT_THROW(b.LoadFromBytes(image), EStreamBackupError);
            EXPECT_FALSE(b.ExistData("Data"));
        } else {
            ASSERT_NO_THROW(b.LoadFromBytes(image));
            QByteArray out;
            const char* name = std::string(c.Name) == "stored block read as compressed" ? "Raw" : "Data";
            EXPECT_THROW(b.GetStream(name, out), EStreamBackupError);
        }
    }
}

TEST(StreamBackup, UnusedSlotsAreNotChecked) {
    // Only a slot with a stored name is an entry; what an unused one holds is never read.
    const QByteArray good = ValidImage();
    QByteArray image = good;
    QByteArray garbage = Entry(100, qint32(good.size()), 7, QString());
    // Writes units 1 and 2 of the name and leaves unit 0 at zero. The name thus still reads as
    // empty, and the slot stays unused in spite of the leftovers behind the terminator.
    PutInt32(garbage, 12 + 2, 0x00410042); // units after the terminator
    image.replace(17 + 99 * 76, 76, garbage);
    // This slot and the next hold a negative size and position and a pair that overflows; with a
    // name, either would make the load fail.
    image.replace(17 + 98 * 76, 76, Entry(-5, -7617, -1, QString()));
    image.replace(17 + 97 * 76, 76, Entry(0x7FFFFFF0, 0x7FFFFFF0, 3, QString()));
    TStreamBackup b;
    ASSERT_NO_THROW(b.LoadFromBytes(image));
    QByteArray out;
    b.GetStream("Data", out);
    EXPECT_EQ(out, QByteArray(5000, 'd'));
    EXPECT_EQ(b.GetValue("K"), QStringLiteral("V"));
    // Many slots have an empty name, yet an empty name must not find one of them.
    EXPECT_FALSE(b.ExistData(QString()));
    EXPECT_THROW(b.GetStream(QString(), out), Exception);
}

// Upper-casing must map one character to one. Full case mapping turns ß into SS, so thirty of them
// would become 60 units and be cut, and the name would no longer be found. Lookup has to apply the
// same mapping, so both the given and the stored form must find the entry.
TEST(StreamBackup, NamesAreUpperCasedCharacterByCharacter) {
    const struct {
        const char* name;
        QString given;
        QString stored;
    } cases[] = {
        {"sharp s stays one character", QStringLiteral("straße"), QStringLiteral("STRAßE")},
        {"thirty sharp s", QString(30, u'ß'), QString(30, u'ß')},
        {"sharp s at the thirtieth place", QString(29, u'a') + u'ß', QString(29, u'A') + u'ß'},
        {"ligature", QStringLiteral("\uFB03x"), QStringLiteral("\uFB03X")},
        {"greek final sigma", QStringLiteral("ς"), QStringLiteral("Σ")},
        {"deseret", QStringLiteral("\U00010428"), QStringLiteral("\U00010400")},
        {"japanese", QStringLiteral("設定a"), QStringLiteral("設定A")},
    };
    TStreamBackup b;
    for (const auto& c : cases)
        ASSERT_TRUE(b.AddStream(c.given, c.given.toUtf8())) << c.name;
    TStreamBackup r;
    r.LoadFromBytes(Image(b));
    // Entries take slots in the order they were added, so row i of the table is slot i of the
    // directory.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const TFileInfo& info = r.DataList().FileInfo[i];
        EXPECT_EQ(QString::fromUtf16(info.Name.data(), c.stored.size()), c.stored);
        EXPECT_EQ(info.Name[c.stored.size()], 0);
        EXPECT_TRUE(r.ExistData(c.given));
        EXPECT_TRUE(r.ExistData(c.stored));
        QByteArray out;
        r.GetStream(c.given, out);
        EXPECT_EQ(out, c.given.toUtf8());
    }
    // A name cut at thirty units is never cut inside a surrogate pair.
    TStreamBackup pair;
    // 29 letters and a surrogate pair make 31 units. A cut at 30 would keep the first half of the
    // pair alone, so the whole pair is dropped and the terminator stands at index 29.
    pair.AddStream(QString(29, u'a') + QStringLiteral("\U0002000B"), QByteArray("x"));
    EXPECT_EQ(pair.DataList().FileInfo[0].Name[28], u'A');
    EXPECT_EQ(pair.DataList().FileInfo[0].Name[29], 0);
}

// The list of pairs as the first entry, so that it is the one found: inflating it to bytes, the
// lines it splits into cost many times more.
QByteArray ImageWithValues(const QByteArray& values, int level) {
    // The values are added under another name, because saving an entry already called INNERVALUES
    // would fail as a duplicate. Afterwards only the name in slot 0 is rewritten; size and
    // position are copied from bytes 17 and 21, so the block itself stays untouched. The save's
    // own INNERVALUES remains in slot 2 and is not the one found.
    TStreamBackup b;
    b.SetCompressLevel(level);
    b.AddStream("Pairs", values);
    b.AddStream("Data", QByteArray("data"));
    QByteArray image = Image(b);
    image.replace(17, 76,
                  Entry(qFromLittleEndian<qint32>(image.constData() + 17),
                        qFromLittleEndian<qint32>(image.constData() + 21), level,
                        QStringLiteral("INNERVALUES")));
    return image;
}

TEST(StreamBackup, TheListOfPairsIsCappedAndReadOnlyWhenAsked) {
    const struct {
        const char* name;
        QByteArray values;
        int level;
        bool fails;
    } cases[] = {
        {"sixteen MiB of line feeds, compressed", QByteArray(16 << 20, '\n'), 3, true},
        {"just past the cap, stored", QByteArray(TStreamBackup::MaxValuesSize + 1, '\n'), -1, true},
        {"a few lines, compressed", "A=1\r\nB=2\r\n", 3, false},
        {"at the cap, stored", QByteArray("B=2\r\n") + QByteArray(TStreamBackup::MaxValuesSize - 5, '\n'), -1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray image = ImageWithValues(c.values, c.level);
        TStreamBackup b;
        ASSERT_NO_THROW(b.LoadFromBytes(image)) << "the pairs are not read on load";
        QByteArray out;
        b.GetStream("Data", out);
        EXPECT_EQ(out, QByteArray("data"));
        if (c.fails) {
            EXPECT_THROW(b.GetValue("A"), EStreamBackupError);
            // Setting a pair fails too, since the existing list has to be read before it can be
            // changed.
            EXPECT_THROW(b.SetValue("A", "x"), EStreamBackupError);
        } else {
            EXPECT_EQ(b.GetValue("B"), QStringLiteral("2"));
            // Unlike AddStream, SetValue works on a loaded container, and it must keep the pairs
            // that came with the image.
            b.SetValue("C", "3");
            EXPECT_EQ(b.GetValue("C"), QStringLiteral("3"));
            EXPECT_EQ(b.GetValue("B"), QStringLiteral("2"));
        }
    }
}

// A device that runs out of memory when read, as a hostile image would make the reader do.
class ExhaustedDevice : public QIODevice {
protected:
    // The exception leaves through the device's read call, so LoadFromStream itself has to turn it
    // into EStreamBackupError.
    qint64 readData(char*, qint64) override { throw std::bad_alloc(); }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(StreamBackup, RunningOutOfMemoryIsTheContainersOwnError) {
    ExhaustedDevice device;
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    TStreamBackup b;
    EXPECT_THROW(b.LoadFromStream(device), EStreamBackupError);
}

// Opening a FIFO that has no writer normally blocks, and /dev/zero never ends, so the kind of file
// must be checked before any read. If that check breaks, this test may hang instead of failing.
// The link shows that the check looks at the target.
TEST(StreamBackup, OnlyRegularFilesAreLoaded) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.dat");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString& path : {fifo, zero, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        TStreamBackup b;
        b.SetFileName(path);
        EXPECT_THROW(b.LoadExecue(), EFileStreamError);
    }
}

TEST(StreamBackup, SaveOnAFullDiskRaisesAndKeepsTheOldFile) {
    const QString reason = TestSupport::RunOnSmallFileSystem(64 * 1024, [&](const QString& folder) {
        const QString path = folder + "/cache.dat";
        TStreamBackup first;
        first.AddStream("A", QByteArray("old"));
        first.SetFileName(path);
        first.SetCheckOverWrite(false);
        first.SaveExecue();
        const QByteArray before = ReadFileBytes(path);
        ASSERT_TRUE(TestSupport::FillFileSystem(folder, 0));
        TStreamBackup next;
        // Stored uncompressed so that the save really needs 20000 bytes for the block; compressed,
        // the repeated letter would shrink to almost nothing.
        next.SetCompressLevel(-1);
        next.AddStream("A", QByteArray(20000, 'n'));
        next.SetFileName(path);
        next.SetCheckOverWrite(false);
        EXPECT_THROW(next.SaveExecue(), EFileStreamError);
        EXPECT_EQ(ReadFileBytes(path), before);
        // QDir::Hidden is included so that a temporary file with a leading dot would be counted as
        // well.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left";
    });
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
}

TEST(StreamBackup, InflationIsCapped) {
    TStreamBackup bomb;
    bomb.SetCompressLevel(3);
    bomb.AddStream("Bomb", QByteArray(8 << 20, '\0'));
    const QByteArray image = Image(bomb);
    ASSERT_LT(image.size(), 100000);

    TStreamBackup b;
    b.SetMaxEntrySize(1 << 20);
    // The cap does not affect the load, which leaves the block compressed. It applies when the
    // entry is read, so raising it later makes the same loaded container give the entry. The limit
    // is inclusive: 8 MiB pass a cap of 8 MiB.
    b.LoadFromBytes(image);
    QByteArray out;
    try {
        b.GetStream("Bomb", out);
        FAIL() << "no error";
    } catch (const EStreamBackupError& e) {
        EXPECT_TRUE(e.Message().contains(u"BOMB")) << e.Message().toStdString();
    }
    // A refused read gives no partial data.
    EXPECT_TRUE(out.isEmpty());
    b.SetMaxEntrySize(8 << 20);
    b.GetStream("Bomb", out);
    EXPECT_EQ(out.size(), 8 << 20);
}

// A small file whose entries all name one block of 16 MiB of zeros: reading them one after the
// other would inflate the block again and again. Blocks never share bytes, so the load refuses
// it and nothing of it stays loaded.
TEST(StreamBackup, EntriesSharingABlockAreRefused) {
    TStreamBackup bomb;
    bomb.SetCompressLevel(3);
    bomb.AddStream("B0", QByteArray(16 << 20, '\0'));
    const QByteArray good = Image(bomb);
    ASSERT_LT(good.size(), 7617 + 64 * 1024);
    // Size and position of the one large block, taken from slot 0, for the damaged slots to point
    // at.
    const qint32 size = qFromLittleEndian<qint32>(good.constData() + 17);
    const qint32 pos = qFromLittleEndian<qint32>(good.constData() + 17 + 4);

    struct Case {
        const char* Name;
        std::function<void(QByteArray&)> Damage;
        QString Detail; // in the message
    };
    const Case cases[] = {
        {"99 entries over one block",
         [&](QByteArray& i) {
             // Slot 0 is B0 and slot 1 is INNERVALUES, so slots 2 to 99 are replaced; together
             // with B0 that makes 99 entries over one block. Messages count from 1, so slots 0 and
             // 2 are reported as 1 and 3.
             for (int k = 2; k < 100; ++k)
                 i.replace(17 + k * 76, 76, Entry(size, pos, 3, QStringLiteral("B%1").arg(k)));
         },
         QStringLiteral("データ 1 とデータ 3 の位置が重なっています")},
        {"one byte shared with the next block",
         [&](QByteArray& i) { PutInt32(i, 17 + 76 + 4, pos + size - 1); },
         QStringLiteral("データ 1 とデータ 2 の位置が重なっています")},
        {"a block inside another",
         [&](QByteArray& i) { i.replace(17 + 50 * 76, 76, Entry(4, pos + 8, -1, QStringLiteral("IN"))); },
         QStringLiteral("データ 1 とデータ 51 の位置が重なっています")},
        {"a block over the directory",
         [&](QByteArray& i) { i.replace(17 + 50 * 76, 76, Entry(100, 17, -1, QStringLiteral("DIR"))); },
         QStringLiteral("データ 51 の位置またはサイズが不正です")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray image = good;
        c.Damage(image);
        TStreamBackup b;
        // Allows the full 16 MiB, so that the refusal can only come from the layout and not from
        // the size of an entry.
        b.SetMaxEntrySize(16 << 20);
        try {
            b.LoadFromBytes(image);
            FAIL() << "loaded";
        } catch (const EStreamBackupError& e) {
            EXPECT_TRUE(e.Message().contains(c.Detail)) << e.Message().toStdString();
        }
        EXPECT_FALSE(b.ExistData("B0"));
        EXPECT_EQ(b.GetValue("anything"), QString());
    }

    // Blocks of zero bytes share no byte, wherever they point; the writer puts them at the end.
    TStreamBackup empties;
    // Needed to get blocks of zero bytes, since compressing empty data still writes a zlib stream.
    empties.SetCompressLevel(-1);
    empties.AddStream("E1", QByteArray());
    empties.AddStream("E2", QByteArray());
    empties.AddStream("Data", QByteArray("x"));
    QByteArray image = Image(empties);
    // Points E1 at the magic, where a block with content would be refused.
    PutInt32(image, 17 + 4, 0);
    TStreamBackup b;
    ASSERT_NO_THROW(b.LoadFromBytes(image));
    QByteArray out;
    b.GetStream("E1", out);
    EXPECT_TRUE(out.isEmpty());
    b.GetStream("Data", out);
    EXPECT_EQ(out, "x");
}

// Every entry is within its own cap, yet all of them together are past the image's allowance:
// the entry that would pass it fails with its own message and gives nothing, and entries read
// before stay readable (reading one again does not count it twice).
TEST(StreamBackup, InflationIsCappedForTheWholeImage) {
    TStreamBackup w;
    w.SetCompressLevel(3);
    for (const char* name : {"A", "B", "C"})
        w.AddStream(name, QByteArray(1 << 20, *name));
    const QByteArray image = Image(w);

    TStreamBackup b;
    // 2.5 MiB: A and B take 2 MiB together, and C would bring the total to 3 MiB.
    b.SetMaxTotalSize((5 << 20) / 2);
    b.LoadFromBytes(image);
    QByteArray out;
    // Counted on every read, three rounds over A and B would come to 6 MiB and fail in the second
    // round.
    for (int round = 0; round < 3; ++round) {
        b.GetStream("A", out);
        EXPECT_EQ(out, QByteArray(1 << 20, 'A'));
        b.GetStream("B", out);
        EXPECT_EQ(out, QByteArray(1 << 20, 'B'));
    }
    try {
        b.GetStream("C", out);
        FAIL() << "no error";
    } catch (const EStreamBackupError& e) {
        EXPECT_TRUE(
            e.Message().contains(u"データ「C」を展開するとファイル全体の展開後のサイズが大きすぎます"))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(b.GetValue("K"), QString());
    b.GetStream("A", out);
    EXPECT_EQ(out.size(), 1 << 20);

    // Loading anew starts the allowance afresh.
    b.SetMaxTotalSize(3 << 20);
    b.LoadFromBytes(image);
    for (const char* name : {"A", "B", "C"}) {
        b.GetStream(name, out);
        EXPECT_EQ(out, QByteArray(1 << 20, *name));
    }
}

TEST(StreamBackup, NameWithoutTerminatorIsRead) {
    QByteArray image = ValidImage();
    const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); // 32 units, no NUL
    // The 32 units fill the name field to its last byte, overwriting DATA completely. The reader
    // has to stop at the field's end instead of looking for a terminator in the next slot. A save
    // never writes such a name, as it cuts at 30.
    for (int k = 0; k < 32; ++k)
        qToLittleEndian<quint16>(longName[k].unicode(), image.data() + 17 + 12 + 2 * k);
    TStreamBackup b;
    b.LoadFromBytes(image);
    EXPECT_TRUE(b.ExistData(longName.toLower()));
    EXPECT_FALSE(b.ExistData("Data"));
    QByteArray out;
    b.GetStream(longName, out);
    EXPECT_EQ(out, QByteArray(5000, 'd'));
}

TEST(StreamBackup, NamesAreStoredCutToThirtyCharacters) {
    TStreamBackup b;
    const QString name = QString(31, u'n');
    b.AddStream(name, QByteArray("x"));
    TStreamBackup r;
    r.LoadFromBytes(Image(b));
    EXPECT_FALSE(r.ExistData(name)); // lookups compare the whole name
    EXPECT_TRUE(r.ExistData(name.left(30)));
    // The 31st unit must be zero, so that the cut name is terminated.
    EXPECT_EQ(r.DataList().FileInfo[0].Name[30], 0);
}

TEST(StreamBackup, StringStreamHelpers) {
    const QString text = QStringLiteral("日本語𠀋a");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("xx");
    StringToStream(buffer, text);
    // The text is written at the current position as bare UTF-16 units with no length in front:
    // three characters, a surrogate pair and "a" make 6 units, or 12 bytes.
    EXPECT_EQ(buffer.data(), QByteArray("xx") + QByteArray(reinterpret_cast<const char*>(text.utf16()), 12));
    QString back;
    // Reading ignores the position, which is at the end after the write. The two bytes 0x78 0x78
    // form the unit 0x7878.
    StreamToString(buffer, back); // from the start: the "xx" prefix is one character
    EXPECT_EQ(back, QChar(0x7878) + text);

    // Three bytes hold one whole unit; the single byte left over is dropped.
    QBuffer odd;
    odd.setData(QByteArray("a\0b", 3));
    odd.open(QIODevice::ReadOnly);
    StreamToString(odd, back);
    EXPECT_EQ(back, QStringLiteral("a"));

    // A device that was never opened gives an empty string and no error, and the old content of
    // the output does not survive.
    QBuffer closed;
    back = "stale";
    StreamToString(closed, back);
    EXPECT_EQ(back, QString());
}

} // namespace
