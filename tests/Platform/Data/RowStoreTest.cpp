#include "Platform/Data/RowStore.h"
#include "Platform/Core/Exception.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/MemTable.h"
#include "tests/Platform/Data/DataSetTestPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One column of each storage kind.
void MakeColumns(TMemTable& t) {
    t.FieldDefs().Add("B", TFieldType::ftBoolean);
    t.FieldDefs().Add("I", TFieldType::ftInteger);
    t.FieldDefs().Add("L", TFieldType::ftLargeint);
    t.FieldDefs().Add("F", TFieldType::ftFloat);
    t.FieldDefs().Add("D", TFieldType::ftDateTime);
    t.FieldDefs().Add("S", TFieldType::ftWideString, 4000);
    t.FieldDefs().Add("U", TFieldType::ftString, 40);
    t.FieldDefs().Add("X", TFieldType::ftBlob);
    t.CreateDataSet();
}

bool IsNullCell(int row, int col) {
    return (row + col) % 7 == 0;
}

// Text of every length class: empty, short ASCII, non-ASCII, and long enough to need more room than
// an in-place write takes.
QString TextOf(int row) {
    switch (row % 5) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("r%1").arg(row);
    case 2:
        return QStringLiteral("日本語テキスト %1 \U0001F600").arg(row);
    case 3:
        return QString(2000, QChar(u'あ')) + QString::number(row);
    default:
        return QStringLiteral("note for row %1").arg(row);
    }
}

void AppendRows(TMemTable& t, int from, int count) {
    TRowAppender a = t.BeginAppend();
    for (int row = from; row < from + count; ++row) {
        for (int c = 0; c < 8; ++c) {
            if (IsNullCell(row, c))
                continue; // left unset: must read NULL
            switch (c) {
            case 0:
                a.SetBool(c, row % 2 == 1);
                break;
            case 1:
                a.SetInt32(c, row * 3 - 1000);
                break;
            case 2:
                a.SetInt64(c, (int64_t(row) << 33) + 5);
                break;
            case 3:
                a.SetFloat(c, row * 0.25);
                break;
            case 4:
                a.SetDateTime(c, 45000.5 + row);
                break;
            case 5:
                a.SetText(c, TextOf(row));
                break;
            case 6: {
                QByteArray u = QStringLiteral("名%1").arg(row).toUtf8();
                a.SetUtf8(c, u.constData(), size_t(u.size()));
                break;
            }
            case 7: {
                QByteArray b(row % 13, char(row & 0xFF));
                a.SetBytes(c, b.constData(), size_t(b.size()));
                break;
            }
            }
        }
        a.Post();
    }
    a.Finish();
}

QVariant Expected(int row, int col) {
    if (IsNullCell(row, col))
        return QVariant();
    switch (col) {
    case 0:
        return row % 2 == 1;
    case 1:
        return row * 3 - 1000;
    case 2:
        return qlonglong((int64_t(row) << 33) + 5);
    case 3:
        return row * 0.25;
    case 4:
        return QVariant::fromValue(ExactFromDateTime(45000.5 + row, TExactKind::ekDateTime));
    case 5:
        return TextOf(row);
    case 6:
        return QStringLiteral("名%1").arg(row);
    default:
        return QByteArray(row % 13, char(row & 0xFF));
    }
}

void ExpectRows(const TMemTable& t, int count) {
    const TRowStore& s = *StoreOf(t);
    ASSERT_GE(int(s.RowSpan()), count);
    for (int row = 0; row < count; ++row)
        for (int c = 0; c < 8; ++c) {
            QVariant got = s.CellValue(TRowId(row), c);
            QVariant want = Expected(row, c);
            if (got != want || got.isValid() != want.isValid()) {
                ADD_FAILURE() << "row " << row << " column " << c << ": "
                              << got.toString().left(40).toStdString() << " instead of "
                              << want.toString().left(40).toStdString();
                return;
            }
        }
}

} // namespace

// Row counts around the points where column storage grows: inside the first small block, at and
// past its limit, and across several later blocks.
TEST(RowStoreGrowth, AppendedValuesAndNullsSurviveEveryGrowthStep) {
    for (int count : {1, 15, 17, 16383, 16384, 16385, 50001}) {
        SCOPED_TRACE(count);
        TMemTable t;
        MakeColumns(t);
        AppendRows(t, 0, count);
        EXPECT_EQ(t.RecordCount(), count);
        ExpectRows(t, count);
    }
}

// Large columns live in blocks of 2 MB, so a block holds a different number of rows for each
// value size, and text is addressed by offsets that run past 1 MB within a block. One row past
// the block limit of 8-byte values also crosses that of 16-byte date-times (half as many rows)
// twice; every value is read back.
TEST(RowStoreGrowth, ValuesSurviveTheLargeBlockLimits) {
    const int exactRows = int(TChunkedColumn<TExactDateTime>::ChunkRows);
    const int count = int(TChunkedColumn<int64_t>::ChunkRows) + 1;
    ASSERT_EQ(size_t(exactRows) * sizeof(TExactDateTime), RowStoreMemory::HugeBlockBytes);
    ASSERT_EQ(count, 2 * exactRows + 1);
    TMemTable t;
    t.FieldDefs().Add("L", TFieldType::ftLargeint);
    t.FieldDefs().Add("D", TFieldType::ftDateTime);
    t.FieldDefs().Add("S", TFieldType::ftWideMemo);
    t.CreateDataSet();
    auto text = [](int row) {
        std::string s;
        for (int k = 0; k <= row % 3; ++k)
            s += "text of row " + std::to_string(row) + ' ';
        return s;
    };
    auto exact = [](int row) {
        return TExactDateTime{int64_t(row) * 1000003, row % 5 == 0 ? 540 : TExactDateTime::NoZone};
    };
    {
        TRowAppender a = t.BeginAppend();
        for (int row = 0; row < count; ++row) {
            a.SetInt64(0, (int64_t(row) << 32) | 7);
            if (row % 13 != 0)
                a.SetExact(1, exact(row));
            const std::string s = text(row);
            a.SetUtf8(2, s.data(), s.size());
            a.Post();
        }
        a.Finish();
    }
    ASSERT_EQ(t.RecordCount(), count);
    const TRowStore& s = *StoreOf(t);
    for (int row = 0; row < count; ++row) {
        const TRowId r = TRowId(row);
        ASSERT_EQ(s.Column(0).Int64(r), (int64_t(row) << 32) | 7) << row;
        ASSERT_EQ(s.Column(1).IsNull(r), row % 13 == 0) << row;
        if (row % 13 != 0) {
            ASSERT_EQ(s.Column(1).Exact(r), exact(row)) << row;
        }
        ASSERT_EQ(s.Column(2).Bytes(r), text(row)) << row;
    }
}

TEST(RowStoreGrowth, AppendsInSeveralRoundsWithEditsBetweenKeepEveryRow) {
    TMemTable t;
    MakeColumns(t);
    AppendRows(t, 0, 10000);
    // An edit keeps the original in a hidden row, made between appended rows.
    t.First();
    t.Edit();
    t.FieldByName("I")->SetValue(QVariant());
    t.Post();
    ASSERT_EQ(StoreOf(t)->Status(0), TUpdateStatus::usModified);
    const TRowId original = StoreOf(t)->OriginalOf(0);
    AppendRows(t, 20000, 30000);
    EXPECT_EQ(t.RecordCount(), 40000);
    EXPECT_FALSE(StoreOf(t)->CellValue(0, 1).isValid());
    EXPECT_EQ(StoreOf(t)->CellValue(original, 1), Expected(0, 1));
    // The rows of the second round follow the hidden copy.
    for (TRowId r = original + 1; r < StoreOf(t)->RowSpan(); r += 997)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(StoreOf(t)->CellValue(r, c), Expected(int(r - original - 1) + 20000, c))
                << r << ":" << c;
}

TEST(RowStoreGrowth, EmptiedTableStartsAgainWithNullRows) {
    TMemTable t;
    MakeColumns(t);
    AppendRows(t, 0, 20000);
    t.EmptyDataSet();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_LT(StoreOf(t)->MemoryBytes(), size_t(4096));
    // Rows made without values read NULL in every column, even where the earlier rows had values.
    TRowAppender a = t.BeginAppend();
    for (int i = 0; i < 20000; ++i)
        a.Post();
    a.Finish();
    ASSERT_EQ(t.RecordCount(), 20000);
    for (TRowId r = 0; r < 20000; r += 331)
        for (int c = 0; c < 8; ++c)
            ASSERT_FALSE(StoreOf(t)->CellValue(r, c).isValid()) << r << ":" << c;
}

TEST(RowStoreGrowth, MemoryStaysCloseToThePayload) {
    TMemTable t;
    t.FieldDefs().Add("L", TFieldType::ftLargeint);
    t.CreateDataSet();
    TRowAppender a = t.BeginAppend();
    for (int i = 0; i < 200000; ++i) {
        a.SetInt64(0, i);
        a.Post();
    }
    a.Finish();
    // 8 bytes a value plus row flags and NULL bits; growth leaves at most one block unused.
    EXPECT_LT(StoreOf(t)->MemoryBytes(), size_t(200000 * 8 * 1.25 + 200000 * 2));
}

TEST(RowStoreGrowth, DecimalTextIsNormalisedOrRefusedAsByValue) {
    TMemTable t;
    t.FieldDefs().Add("N", TFieldType::ftFMTBcd, 12).Precision = 2;
    t.CreateDataSet();
    TRowAppender a = t.BeginAppend();
    a.SetText(0, u"007.50");
    a.Post();
    a.SetText(0, u" -1e2 ");
    a.Post();
    EXPECT_THROW(a.SetText(0, u"12 apples"), EConvertError);
    a.Post();
    a.Finish();
    EXPECT_EQ(StoreOf(t)->CellValue(0, 0).toString(), QStringLiteral("7.50"));
    EXPECT_EQ(StoreOf(t)->CellValue(1, 0).toString(), QStringLiteral("-100"));
    EXPECT_FALSE(StoreOf(t)->CellValue(2, 0).isValid());
}
