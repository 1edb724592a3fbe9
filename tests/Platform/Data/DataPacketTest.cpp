#include "Platform/Data/DataPacket.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"
#include "tests/Platform/Data/DataSetTestPeer.h"
#include "tests/Platform/Data/DataTestPrinters.h"
#include "tests/support/Stress.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One field of every type; row 0 holds a value in each, row 1 NULL in each, row 2 awkward values.
void MakeEveryType(TMemTable& t) {
    for (int i = 0; i < FieldTypeCount; ++i) {
        auto type = TFieldType(i);
        TFieldDef& d = t.FieldDefs().Add(QStringLiteral("F_%1").arg(FieldTypeName(type)), type, 20);
        d.Precision = i;
        d.Required = type == TFieldType::ftInteger;
        d.ReadOnly = i % 5 == 0;
        d.Hidden = i % 7 == 0;
        d.DisplayLabel = i % 2 ? QStringLiteral("表示名%1").arg(i) : QString();
    }
    t.CreateDataSet();
    auto value = [](TFieldType type, int variant) -> QVariant {
        switch (StorageKindOf(type)) {
        case TStorageKind::skBoolean:
            return variant == 0;
        case TStorageKind::skInt32:
            return variant == 0 ? 42 : -7;
        case TStorageKind::skInt64:
            return variant == 0 ? qlonglong(1) << 40 : -qlonglong(3);
        case TStorageKind::skFloat:
            return variant == 0 ? 3.141592653589793 : -1e-300;
        case TStorageKind::skDateTime:
            return variant == 0 ? 45351.573032407 : -0.25;
        case TStorageKind::skText:
            if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)
                return variant == 0 ? QStringLiteral("12345678901234567890.123456789")
                                    : QStringLiteral("-0.5");
            return variant == 0 ? QStringLiteral("日本語 <&> \"quote\" 'x'")
                                : QStringLiteral("ctl\x01\r\n\ttab  ");
        case TStorageKind::skBytes:
            return variant == 0 ? QByteArray("\x00\xFF\x01 bin", 7) : QByteArray();
        case TStorageKind::skVariant:
            break;
        }
        return QVariant();
    };
    TRowAppender a = t.BeginAppend();
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < FieldTypeCount; ++c)
            if (row != 1)
                a.SetValue(c, value(TFieldType(c), row == 0 ? 0 : 1));
        a.Post();
    }
    a.Finish();
}

// Every row's raw cells and state, and the log order, as text: equal tables give equal dumps.
std::string Dump(TMemTable& t) {
    std::string out;
    const TRowStore& s = *StoreOf(t);
    for (const TFieldDef& d : s.Defs())
        out += QStringLiteral("%1:%2:%3:%4:%5%6%7:%8\n")
                   .arg(d.Name, FieldTypeMemberName(d.DataType))
                   .arg(d.Size)
                   .arg(d.Precision)
                   .arg(d.Required)
                   .arg(d.ReadOnly)
                   .arg(d.Hidden)
                   .arg(d.DisplayLabel)
                   .toStdString() +
               QStringLiteral("  from %1|%2|%3|%4\n")
                   .arg(d.BaseSchema, d.BaseTable, d.BaseColumn)
                   .arg(d.InKey)
                   .toStdString();
    auto cells = [&s](TRowId r) {
        std::string line;
        for (int c = 0; c < s.ColumnCount(); ++c) {
            QVariant v = s.CellValue(r, c);
            line += v.isValid() ? (v.typeId() == QMetaType::QByteArray ? v.toByteArray().toHex().toStdString()
                                   : v.typeId() == QMetaType::Double
                                       ? QString::number(v.toDouble(), 'g', 17).toStdString()
                                       : v.toString().toStdString())
                                : "<null>";
            line += "|";
        }
        return line;
    };
    for (int i = 0; i < t.RecordCount(); ++i) {
        TRowId r = t.RowIdAt(i);
        out += std::to_string(int(s.Status(r))) + " " + cells(r);
        if (s.OriginalOf(r) != r && s.OriginalOf(r) != InvalidRowId)
            out += " was " + cells(s.OriginalOf(r));
        out += "\n";
    }
    for (TRowId r : s.Log())
        out += "log " + std::to_string(int(s.Status(r))) + " " + cells(r) + "\n";
    for (const auto& [name, value] : t.OptionalParams())
        out += "param " + name.toStdString() + "=" + value.toString().toStdString() + "\n";
    return out;
}

class Packets : public ::testing::TestWithParam<TDataPacketFormat> {};

TEST_P(Packets, RoundTripEveryTypeNullsJapaneseAndTheChangeLog) {
    TMemTable t;
    MakeEveryType(t);
    t.SetOptionalParam("MyCommandText", QStringLiteral("SELECT * FROM 表 WHERE a = 'x'"));
    t.SetOptionalParam("Count", 3);
    // Changes of every kind: modify row 0, delete row 1 after modifying it, insert one.
    t.First();
    t.Edit();
    t.Fields()[int(TFieldType::ftWideString)]->SetAsString(QStringLiteral("変更後"));
    t.Post();
    t.Next();
    t.Edit();
    t.Fields()[int(TFieldType::ftInteger)]->SetAsInteger(99);
    t.Post();
    t.Delete();
    t.Append();
    t.Fields()[int(TFieldType::ftInteger)]->SetAsInteger(5);
    t.Post();
    std::string before = Dump(t);

    QByteArray bytes = t.SaveToBytes(GetParam());
    TMemTable back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(Dump(back), before);
    EXPECT_EQ(back.ChangeCount(), 3);
    EXPECT_EQ(back.GetOptionalParam("MyCommandText").toString(),
              QStringLiteral("SELECT * FROM 表 WHERE a = 'x'"));
    // The log still works after loading: cancelling brings the deleted row back.
    back.CancelUpdates();
    EXPECT_EQ(back.RecordCount(), 3);
    EXPECT_EQ(back.ChangeCount(), 0);
}

TEST_P(Packets, FilesAndStreams) {
    TMemTable t;
    MakeEveryType(t);
    QTemporaryDir dir;
    QString file = dir.filePath("result.cds");
    t.SaveToFile(file, GetParam());
    TMemTable back;
    back.LoadFromFile(file);
    EXPECT_EQ(Dump(back), Dump(t));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    t.SaveToStream(buffer, GetParam());
    buffer.seek(0);
    TMemTable fromStream;
    fromStream.LoadFromStream(buffer);
    EXPECT_EQ(Dump(fromStream), Dump(t));
}

TEST_P(Packets, DamagedInputRaisesAndLeavesTheTableAlone) {
    TMemTable t;
    MakeEveryType(t);
    QByteArray bytes = t.SaveToBytes(GetParam());
    TMemTable target;
    target.FieldDefs().Add("KEEP", TFieldType::ftInteger);
    target.CreateDataSet();
    target.AppendRecord({1});
    int raised = 0;
    // Every truncation, and a flipped byte at many places, must fail cleanly or load something whole.
    for (qsizetype cut = 0; cut < bytes.size(); cut += std::max<qsizetype>(1, bytes.size() / 120)) {
        try {
            target.LoadFromBytes(bytes.left(cut));
        } catch (const EDatabaseError&) {
            ++raised;
        }
        ASSERT_TRUE(target.Active());
        ASSERT_EQ(target.FieldByName("KEEP")->AsInteger(), 1) << "cut at " << cut;
    }
    EXPECT_GT(raised, 0);
    for (qsizetype at = 0; at < bytes.size(); at += std::max<qsizetype>(1, bytes.size() / 120)) {
        QByteArray bad = bytes;
        bad[at] = char(bad[at] ^ 0x5A);
        TMemTable scratch;
        try {
            scratch.LoadFromBytes(bad);
        } catch (const EDatabaseError&) {
            // A changed byte may still read; the case is that no change crashes or reads past the end.
        }
    }
}

// Where each column came from travels with the packet, so a loaded result can still be posted
// back to its table: schema, table, column and key flag, also in Japanese, also partly empty.
TEST_P(Packets, FieldOriginsRoundTrip) {
    TMemTable t;
    TFieldDef& id = t.FieldDefs().Add("ID", TFieldType::ftInteger);
    id.BaseSchema = QStringLiteral("public");
    id.BaseTable = QStringLiteral("受注");
    id.BaseColumn = QStringLiteral("id");
    id.InKey = true;
    TFieldDef& name = t.FieldDefs().Add("名前", TFieldType::ftWideString, 20);
    name.BaseTable = QStringLiteral("受注");
    name.BaseColumn = QStringLiteral("氏名");
    t.FieldDefs().Add("計算", TFieldType::ftInteger); // computed: no origin
    t.CreateDataSet();
    t.AppendRecord({1, QStringLiteral("山田"), 3});
    const std::string before = Dump(t);
    TMemTable back;
    back.LoadFromBytes(t.SaveToBytes(GetParam()));
    EXPECT_EQ(Dump(back), before);
    const TFieldDefs& defs = StoreOf(back)->Defs();
    EXPECT_EQ(defs[0].BaseSchema, QStringLiteral("public"));
    EXPECT_EQ(defs[0].BaseTable, QStringLiteral("受注"));
    EXPECT_TRUE(defs[0].InKey);
    EXPECT_EQ(defs[1].BaseColumn, QStringLiteral("氏名"));
    EXPECT_FALSE(defs[1].InKey);
    EXPECT_TRUE(defs[2].BaseTable.isEmpty());
    // The table's own definitions follow the loaded ones (the fields are made from them).
    EXPECT_EQ(back.FieldDefs()[0].BaseTable, QStringLiteral("受注"));
}

// Texts holding an unpaired UTF-16 surrogate (an NVARCHAR value can hold one, and so can text
// decoded from UTF-7) load back exactly, wherever they stand: field names, labels and origins,
// parameter names and values, field values before and after an edit in the change log. And the
// texts after them keep their names.
TEST_P(Packets, UnpairedSurrogatesLoadBackExactly) {
    const QString high = QStringLiteral("名") + QChar(char16_t(0xD800));
    const QString low = QChar(char16_t(0xDC01)) + QStringLiteral("x");
    const QString swapped = QString(QChar(char16_t(0xDC00))) + QChar(char16_t(0xD800));
    const QString pair = QStringLiteral("絵\U0001F600"); // a proper pair stays one character
    TMemTable t;
    TFieldDef& a = t.FieldDefs().Add(high, TFieldType::ftWideString, 20);
    a.DisplayLabel = low;
    a.BaseTable = swapped;
    a.BaseColumn = high;
    t.FieldDefs().Add(QStringLiteral("Plain"), TFieldType::ftWideMemo);
    t.FieldDefs().Add(QStringLiteral("Any"), TFieldType::ftVariant);
    t.CreateDataSet();
    t.SetOptionalParam(high, low);
    t.SetOptionalParam(QStringLiteral("After"), swapped);
    t.AppendRecord({high, pair, low});
    t.AppendRecord({QStringLiteral("b"), swapped, 1});
    t.MergeChangeLog();
    t.First();
    t.Edit();
    t.Fields()[0]->SetAsString(low);
    t.Post();
    const std::string before = Dump(t);

    TMemTable back;
    back.LoadFromBytes(t.SaveToBytes(GetParam()));
    EXPECT_EQ(Dump(back), before);
    const TFieldDefs& defs = StoreOf(back)->Defs();
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs[0].Name, high);
    EXPECT_EQ(defs[0].DisplayLabel, low);
    EXPECT_EQ(defs[0].BaseTable, swapped);
    EXPECT_EQ(defs[0].BaseColumn, high);
    EXPECT_EQ(defs[1].Name, QStringLiteral("Plain"));
    ASSERT_EQ(back.OptionalParams().size(), 2u);
    EXPECT_EQ(back.OptionalParams()[0].first, high);
    EXPECT_EQ(back.OptionalParams()[0].second.toString(), low);
    EXPECT_EQ(back.OptionalParams()[1].first, QStringLiteral("After"));
    EXPECT_EQ(back.OptionalParams()[1].second.toString(), swapped);
    ASSERT_EQ(back.RecordCount(), 2);
    back.First();
    EXPECT_EQ(back.Fields()[0]->AsString(), low);
    EXPECT_EQ(back.Fields()[1]->AsString(), pair);
    EXPECT_EQ(back.Fields()[2]->AsString(), low);
    back.Next();
    EXPECT_EQ(back.Fields()[1]->AsString(), swapped);
    EXPECT_EQ(back.ChangeCount(), 1);
    back.CancelUpdates();
    back.First();
    EXPECT_EQ(back.Fields()[0]->AsString(), high);
}

// The same at scale: every row's text holds an unpaired surrogate among ordinary characters, and
// each comes back as it was, in the order written.
TEST_P(Packets, ManyHostileTextsLoadBackExactly) {
    const int rows = StressRun() ? 200000 : 500;
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("K") + QChar(char16_t(0xDBFF)), TFieldType::ftWideString, 40);
    t.CreateDataSet();
    auto text = [](int i) {
        return QStringLiteral("値%1").arg(i) + QChar(char16_t(0xD800 + i % 0x800)) + QStringLiteral("&<]]>");
    };
    TRowAppender a = t.BeginAppend();
    for (int i = 0; i < rows; ++i) {
        a.SetValue(0, text(i));
        a.Post();
    }
    a.Finish();
    TMemTable back;
    back.LoadFromBytes(t.SaveToBytes(GetParam()));
    ASSERT_EQ(back.RecordCount(), rows);
    EXPECT_EQ(back.Fields()[0]->FieldName(), QStringLiteral("K") + QChar(char16_t(0xDBFF)));
    int i = 0, wrong = 0;
    for (back.First(); !back.Eof(); back.Next(), ++i)
        wrong += back.Fields()[0]->AsString() != text(i);
    EXPECT_EQ(wrong, 0);
}

// Stored bytes that are not UTF-8 (a driver hands over what the server holds) come back byte for
// byte rather than as U+FFFD.
TEST_P(Packets, TextBytesThatAreNotUtf8LoadBackAsTheyWere) {
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("S"), TFieldType::ftString, 20);
    t.CreateDataSet();
    const std::string raw("ok\xFF\xFE end\xC3", 9);
    TRowAppender ap = t.BeginAppend();
    ap.SetUtf8(0, raw.data(), raw.size());
    ap.Post();
    ap.Finish();
    TMemTable back;
    back.LoadFromBytes(t.SaveToBytes(GetParam()));
    ASSERT_EQ(back.RecordCount(), 1);
    const TRowStore& s = *StoreOf(back);
    EXPECT_EQ(std::string(s.Column(0).Bytes(back.RowIdAt(0))), raw);
}

INSTANTIATE_TEST_SUITE_P(Formats, Packets,
                         ::testing::Values(TDataPacketFormat::dfBinary, TDataPacketFormat::dfXML),
                         [](const auto& info) {
                             return std::string(info.param == TDataPacketFormat::dfBinary ? "Binary" : "Xml");
                         });

// A packet large enough to be written in row ranges side by side loads back row for row in its
// order, NULLs, texts of every length, an edited row with its original and a deleted one
// included, and its bytes are those of the same rows written again.
TEST(Packets, LargePacketsWrittenInRangesLoadBackRowForRow) {
    const int rows = int(DataPacket::ParallelRecordRows) * 2 + 7;
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("N"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("S"), TFieldType::ftWideString, 300);
    t.FieldDefs().Add(QStringLiteral("B"), TFieldType::ftBoolean);
    t.CreateDataSet();
    auto text = [](int i) { return QString(i % 257, QChar(u'a' + i % 26)) + QString::number(i); };
    TRowAppender a = t.BeginAppend();
    for (int i = 0; i < rows; ++i) {
        a.SetInt32(0, i);
        if (i % 3 != 0)
            a.SetText(1, text(i));
        if (i % 5 != 0)
            a.SetBool(2, i % 2 == 0);
        a.Post();
    }
    a.Finish();
    // An edit and a delete in the last range: the change log keeps the original and the deletion.
    const int edited = rows - 4, deleted = rows - 2;
    t.SetRecNo(edited + 1);
    t.Edit();
    t.FieldByName(QStringLiteral("S"))->SetAsString(QStringLiteral("変更"));
    t.Post();
    t.SetRecNo(deleted + 1);
    t.Delete();
    const QByteArray bytes = t.SaveToBytes(TDataPacketFormat::dfBinary);
    EXPECT_EQ(bytes, t.SaveToBytes(TDataPacketFormat::dfBinary));
    TMemTable back;
    back.LoadFromBytes(bytes);
    ASSERT_EQ(back.RecordCount(), rows - 1);
    int at = 0, wrong = 0;
    for (back.First(); !back.Eof(); back.Next(), ++at) {
        const int i = at < deleted ? at : at + 1;
        const QString expected = i == edited ? QStringLiteral("変更") : i % 3 != 0 ? text(i) : QString();
        wrong += back.Fields()[0]->AsInteger() != i || back.Fields()[1]->IsNull() != expected.isEmpty() ||
                 back.Fields()[1]->AsString() != expected || back.Fields()[2]->IsNull() != (i % 5 == 0) ||
                 (i % 5 != 0 && back.Fields()[2]->AsBoolean() != (i % 2 == 0));
    }
    EXPECT_EQ(wrong, 0);
    back.SetRecNo(edited + 1);
    EXPECT_EQ(back.UpdateStatus(), TUpdateStatus::usModified);
    back.CancelUpdates();
    ASSERT_EQ(back.RecordCount(), rows);
    back.SetRecNo(edited + 1);
    EXPECT_EQ(back.Fields()[1]->AsString(), text(edited));
}

// Packets of tables without any origin are written exactly as before origins existed (version 2),
// so older readers keep reading them; and a version-2 packet, which has no origin bytes, loads.
TEST(Packets, PacketsWithoutOriginsKeepTheOlderLayout) {
    TMemTable t;
    MakeEveryType(t);
    const QByteArray bytes = t.SaveToBytes(TDataPacketFormat::dfBinary);
    ASSERT_GT(bytes.size(), 10);
    EXPECT_EQ(uint8_t(bytes[8]), 2);
    EXPECT_EQ(uint8_t(bytes[9]), 0);
    TMemTable back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(Dump(back), Dump(t));
    // An origin attribute bit in a version-2 packet is damage, not an origin.
    TMemTable one;
    one.FieldDefs().Add("A", TFieldType::ftInteger);
    one.CreateDataSet();
    QByteArray small = one.SaveToBytes(TDataPacketFormat::dfBinary);
    // magic 8, version 2, flags 2, count 4, name (length 4 + "A"), type 1, size 4, precision 4
    const int attrsAt = 8 + 2 + 2 + 4 + 4 + 1 + 1 + 4 + 4;
    ASSERT_EQ(uint8_t(small[attrsAt]), 0);
    small[attrsAt] = char(8);
    TMemTable scratch;
    EXPECT_THROW(scratch.LoadFromBytes(small), EDatabaseError);
    // XML without origin attributes (every XML packet written before them) loads with none.
    TMemTable x;
    x.LoadFromBytes(t.SaveToBytes(TDataPacketFormat::dfXML));
    for (const TFieldDef& d : x.FieldDefs())
        EXPECT_TRUE(d.BaseTable.isEmpty() && d.BaseColumn.isEmpty() && !d.InKey);
}

TEST(Packets, RecognisedByContentAndUnsafeXmlRefused) {
    TMemTable t;
    EXPECT_THROW(t.LoadFromBytes(QByteArray("plain text")), EDatabaseError);
    EXPECT_THROW(t.LoadFromBytes(QByteArray()), EDatabaseError);
    const char* doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<DataPacket version=\"1\"><Fields><Field name=\"A\" type=\"ftString\"/></Fields><Params/>"
        "<Rows><Row><V>&e;</V></Row></Rows></DataPacket>";
    EXPECT_THROW(t.LoadFromBytes(QByteArray(doctype)), EDatabaseError);
    const char* ok = "\xEF\xBB\xBF  <?xml version=\"1.0\"?><DataPacket version=\"1\"><Fields><Field "
                     "name=\"A\" type=\"ftInteger\"/>"
                     "</Fields><Params/><Rows><Row><V>5</V></Row><Row><N/></Row></Rows></DataPacket>";
    t.LoadFromBytes(QByteArray(ok));
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 5);
    const char* badValue =
        "<DataPacket version=\"1\"><Fields><Field name=\"A\" type=\"ftInteger\"/></Fields><Params/>"
        "<Rows><Row><V>five</V></Row></Rows></DataPacket>";
    EXPECT_THROW(t.LoadFromBytes(QByteArray(badValue)), EDatabaseError);
    const char* badLog =
        "<DataPacket version=\"1\"><Fields><Field name=\"A\" type=\"ftInteger\"/></Fields><Params/>"
        "<Rows><Row state=\"modified\" log=\"0\"><V>1</V></Row></Rows></DataPacket>";
    EXPECT_THROW(t.LoadFromBytes(QByteArray(badLog)), EDatabaseError);
}

} // namespace
