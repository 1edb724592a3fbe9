// Values are held exactly: date-times to the microsecond with zone, BC years and infinity,
// decimals to every digit, variant cells in their class; display may cut, comparisons never do.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"
#include "tests/Platform/Data/DataSetTestPeer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Reads a text as an exact value for use inside an expression. A text that cannot be read marks
// the test failed and is named, but the run goes on with v as it stands; ASSERT would need a
// function returning void.
TExactDateTime Iso(const char* text, TExactKind kind = TExactKind::ekDateTime) {
    TExactDateTime v;
    EXPECT_TRUE(TryIsoToExact(text, int(std::strlen(text)), kind, v)) << text;
    return v;
}

struct TIsoCase {
    const char* Text;
    TExactKind Kind;
};

// Each text reads and comes back byte for byte: what a driver binds is what it fetched.
TEST(ExactDateTime, IsoTextComesBackAsItWasRead) {
    // Together these fix how the parts are written: a fraction keeps its digits with no zeros
    // added (".123" stays three long), a zone shows only the parts it needs ("+09", "+05:30",
    // "+09:18:59"), BC ends the text, and 24:00:00 is a time of its own, not 00:00:00.
    const TIsoCase cases[] = {
        {"2024-01-01 12:34:56.123456", TExactKind::ekDateTime},
        {"2024-01-01 12:34:56.123", TExactKind::ekDateTime},
        {"2024-01-01 12:34:56", TExactKind::ekDateTime},
        {"0044-03-15 12:00:00+00 BC", TExactKind::ekDateTime},
        {"0001-01-01 00:00:00 BC", TExactKind::ekDateTime},
        {"12345-06-07 00:00:00.000001", TExactKind::ekDateTime},
        {"2024-01-01 12:34:56.999999+09", TExactKind::ekDateTime},
        {"1900-06-01 08:00:00+05:30", TExactKind::ekDateTime},
        {"1850-01-01 00:00:00+09:18:59", TExactKind::ekDateTime},
        {"infinity", TExactKind::ekDateTime},
        {"-infinity", TExactKind::ekDate},
        {"0200-01-01 BC", TExactKind::ekDate},
        {"2024-02-29", TExactKind::ekDate},
        {"23:59:59.9999", TExactKind::ekTime},
        {"24:00:00", TExactKind::ekTime},
        {"12:34:56.5+09", TExactKind::ekTime},
        {"00:00:00-03:30", TExactKind::ekTime},
    };
    for (const TIsoCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ExactToIso(Iso(c.Text, c.Kind), c.Kind), QString::fromLatin1(c.Text));
    }
}

TEST(ExactDateTime, TextThatIsNoExactValueIsRefused) {
    // Among these are a day missing from a common year, hour 25, a time past 24:00:00, a seventh
    // fraction digit, and year 0, which does not exist because 1 BC comes right before AD 1.
    for (const char* t : {"2023-02-29", "2024-01-01 25:00:00", "24:00:01", "12:34:56.1234567", "someday",
                          "0000-01-01 BC", ""}) {
        SCOPED_TRACE(t);
        TExactDateTime v;
        EXPECT_FALSE(TryIsoToExact(t, int(std::strlen(t)),
                                   std::strchr(t, '-') ? TExactKind::ekDateTime : TExactKind::ekTime, v));
    }
}

TEST(ExactDateTime, OrderIsExactAcrossZonesBCAndInfinity) {
    // The +09 and +00 entries show the same clock time, so comparing without the zone would call
    // them equal; the .123 and .123001 entries are one microsecond apart.
    const std::vector<TExactDateTime> ascending = {
        Iso("-infinity"),
        Iso("0044-03-15 12:00:00 BC"),
        Iso("0044-03-15 12:00:00"),
        Iso("2024-01-01 12:34:56+09"), // 03:34:56 UTC
        Iso("2024-01-01 12:34:56+00"),
        Iso("2024-01-01 12:34:56.123"),
        Iso("2024-01-01 12:34:56.123001"),
        Iso("12345-01-01 00:00:00"),
        Iso("infinity"),
    };
    // Each pair is compared in both directions and each value with itself, 81 calls for nine
    // values, so a lopsided order fails too. The two checks together also demand a positive result
    // for i > j.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            const int c = CompareExact(ascending[i], ascending[j]);
            EXPECT_EQ(c < 0, i < j);
            EXPECT_EQ(c == 0, i == j);
        }
}

struct TShowCase {
    TFieldType Type;
    const char* Value;
    const char* Shown;
};

// Display cuts what the format does not show; it never rounds into the next second, day or year.
TEST(ExactDateTime, DisplayIsCutNeverRoundedAndShowsYearsAsTheyAre) {
    // Rounding 23:59:59.9999 would carry the first case into 2025. The single "h" in the time
    // format gives "8:09:10", and the era and the zone follow the formatted text although no
    // format asks for them.
    const TShowCase cases[] = {
        {TFieldType::ftDateTime, "2024-12-31 23:59:59.9999", "2024/12/31 23:59:59"},
        {TFieldType::ftDateTime, "12345-06-07 08:09:10", "12345/06/07 8:09:10"},
        {TFieldType::ftDateTime, "0044-03-15 12:00:00", "0044/03/15 12:00:00"},
        {TFieldType::ftDate, "0200-01-01 BC", "0200/01/01 BC"},
        {TFieldType::ftTime, "23:59:59.9999", "23:59:59"},
        {TFieldType::ftTime, "24:00:00", "24:00:00"},
        {TFieldType::ftDate, "infinity", "infinity"},
        {TFieldType::ftDateTime, "2024-01-01 12:34:56+09", "2024/01/01 12:34:56 +09"},
    };
    // The settings reach beyond this test, so they are put back at the end. The checks in between
    // are EXPECT, which go on after a failure; an ASSERT would return before the restore.
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    FormatSettings().LongTimeFormat = QStringLiteral("h:nn:ss");
    FormatSettings().DateSeparator = QLatin1Char('/');
    FormatSettings().TimeSeparator = QLatin1Char(':');
    for (const TShowCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TMemTable t;
        t.FieldDefs().Add("D", c.Type);
        t.CreateDataSet();
        t.Append();
        t.Fields()[0]->SetAsString(QString::fromLatin1(c.Value));
        t.Post();
        EXPECT_EQ(t.Fields()[0]->AsString(), QString::fromUtf8(c.Shown));
        EXPECT_EQ(ExactToIso(t.Fields()[0]->AsExact(), ExactKindOf(c.Type)), QString::fromLatin1(c.Value));
    }
    FormatSettings() = saved;
}

// A table of every exact kind, its values set through the fields.
void MakeExactTable(TMemTable& t) {
    t.FieldDefs().Add("TS", TFieldType::ftDateTime);
    t.FieldDefs().Add("D", TFieldType::ftDate);
    t.FieldDefs().Add("T", TFieldType::ftTime);
    t.FieldDefs().Add("N", TFieldType::ftFMTBcd);
    t.FieldDefs().Add("F", TFieldType::ftFloat);
    t.FieldDefs().Add("V", TFieldType::ftVariant);
    t.CreateDataSet();
    struct TRow {
        const char *ts, *d, *t, *n;
        double f;
        QVariant v;
    };
    // The packet, filter and order tests all count on these four rows. The first two decimals
    // differ only in the last of 38 digits, far past what a double can tell apart, and their
    // date-times differ by 456 microseconds. V holds an integer, a real, text with trailing blanks
    // and bytes with a leading zero, one class in each row.
    const TRow rows[] = {
        {"2024-01-01 12:34:56.123456", "0200-01-01 BC", "23:59:59.9999",
         "12345678901234567890.123456789012345678", NAN, QVariant(qlonglong(7))},
        {"2024-01-01 12:34:56.123", "infinity", "24:00:00", "12345678901234567890.123456789012345679", 0.0,
         QVariant(7.5)},
        {"0044-03-15 12:00:00+00 BC", "-infinity", "12:34:56.5+09", "NaN", INFINITY,
         QVariant(QStringLiteral("ab   "))},
        {"infinity", "2024-02-29", "00:00:00", "-Infinity", -0.5, QVariant(QByteArray("\x00\xff", 2))},
    };
    for (const TRow& r : rows) {
        t.Append();
        t.FieldByName("TS")->SetAsExact(Iso(r.ts));
        t.FieldByName("D")->SetAsExact(Iso(r.d, TExactKind::ekDate));
        t.FieldByName("T")->SetAsExact(Iso(r.t, TExactKind::ekTime));
        t.FieldByName("N")->SetAsBCD(QString::fromLatin1(r.n));
        t.FieldByName("F")->SetAsFloat(r.f);
        t.FieldByName("V")->SetValue(r.v);
        t.Post();
    }
}

// Reads the store behind the table, not the fields, so no field conversion can hide a difference.
// Cells come row by row: with the six columns of MakeExactTable, index 14 is row 2, column 2, the
// third row's T.
std::vector<QVariant> Cells(const TMemTable& t) {
    std::vector<QVariant> out;
    for (TRowId r = 0; r < StoreOf(t)->RowSpan(); ++r)
        for (int c = 0; c < StoreOf(t)->ColumnCount(); ++c)
            out.push_back(StoreOf(t)->CellValue(r, c));
    return out;
}

class ExactPacket : public ::testing::TestWithParam<TDataPacketFormat> {};

TEST_P(ExactPacket, SavesAndLoadsEveryValueExactly) {
    TMemTable t;
    MakeExactTable(t);
    TMemTable back;
    // LoadFromBytes is not told the format; it has to find it from the bytes.
    back.LoadFromBytes(t.SaveToBytes(GetParam()));
    ASSERT_EQ(back.RecordCount(), 4);
    const auto a = Cells(t), b = Cells(back);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        // A plain comparison of doubles would fail on the NaN in F, which does not equal itself.
        EXPECT_TRUE(DataConvert::SameRaw(a[i], b[i]))
            << a[i].toString().toStdString() << " / " << b[i].toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExactPacket,
                         ::testing::Values(TDataPacketFormat::dfBinary, TDataPacketFormat::dfXML),
                         [](const auto& i) {
                             return std::string(i.param == TDataPacketFormat::dfBinary ? "Binary" : "Xml");
                         });

struct TFilterCase {
    const char* Filter;
    int Count;
};

// Filters compare exactly: the last digit of 38, the last microsecond, NaN only equal to itself.
TEST(ExactFilter, ComparesExactlyAndNaNMatchesNothingButItself) {
    TMemTable t;
    MakeExactTable(t);
    // The counts follow from the four rows. "F <> 0" leaves NaN, Infinity and -0.5, so NaN does
    // count as different from 0, yet "F > -1" leaves it out.
    const TFilterCase cases[] = {
        {"N = '12345678901234567890.123456789012345678'", 1},
        {"N < '12345678901234567890.123456789012345679'", 2}, // and -Infinity
        {"N > '12345678901234567890.123456789012345678'", 1}, // NaN stands in no order
        {"N = 'NaN'", 1},
        {"F = 0", 1},
        {"F <> 0", 3},
        {"F > -1", 3}, // 0, -0.5 and Infinity: NaN stands in no order
        {"TS = '2024-01-01 12:34:56.123456'", 1},
        {"TS > '2024-01-01 12:34:56.123'", 2}, // .123456 and infinity
        {"V = 7", 1},
        {"V = 7.5", 1},
        {"V = 'ab   '", 1},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        t.SetFilter(QString::fromLatin1(c.Filter));
        t.SetFiltered(true);
        EXPECT_EQ(t.RecordCount(), c.Count);
        t.SetFiltered(false);
    }
}

TEST(ExactOrder, DecimalsAndDatesSortExactly) {
    TMemTable t;
    MakeExactTable(t);
    t.SetIndexFieldNames("N");
    std::vector<QString> got;
    for (t.First(); !t.Eof(); t.Next())
        got.push_back(t.FieldByName("N")->AsBCD());
    // Sorting needs a place for every value, so NaN, which the filters' "<" and ">" leave out,
    // goes last here, after the numbers.
    EXPECT_EQ(got, (std::vector<QString>{"-Infinity", "12345678901234567890.123456789012345678",
                                         "12345678901234567890.123456789012345679", "NaN"}));
    t.SetIndexFieldNames("TS");
    got.clear();
    for (t.First(); !t.Eof(); t.Next())
        got.push_back(ExactToIso(t.FieldByName("TS")->AsExact(), TExactKind::ekDateTime));
    EXPECT_EQ(got, (std::vector<QString>{"0044-03-15 12:00:00+00 BC", "2024-01-01 12:34:56.123",
                                         "2024-01-01 12:34:56.123456", "infinity"}));
}

TEST(ExactDecimal, ExponentsMoveThePointWithoutAFloat) {
    // "-12.345e-2" moves the point two places left to "-0.12345". The 30-digit case has more
    // digits than a double holds, and its last 0 falls away once it stands behind the point.
    const std::pair<const char*, const char*> cases[] = {
        {"1e-20", "0.00000000000000000001"},
        {"1.5E3", "1500"},
        {"-12.345e-2", "-0.12345"},
        {"123456789012345678901234567890e-10", "12345678901234567890.123456789"},
        {"nan", "NaN"},
        {"-inf", "-Infinity"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        QString normal;
        ASSERT_TRUE(DataConvert::TryNormaliseDecimal(QString::fromLatin1(in), normal));
        EXPECT_EQ(normal, QString::fromLatin1(out));
    }
    std::string d;
    ASSERT_TRUE(DataConvert::RealToDecimal(1e-20, d));
    EXPECT_EQ(d, "0.00000000000000000001");
    double r = 0;
    // The digits must read back to the very double they came from. "1.50" fails below because the
    // real 1.5 is written as "1.5".
    EXPECT_TRUE(DataConvert::TryExactReal(d, r));
    EXPECT_EQ(r, 1e-20);
    EXPECT_FALSE(DataConvert::TryExactReal("1.50", r)); // its scale would be lost
}

// A real becomes the shortest plain digits that read back as the same double, whatever its size:
// short decimals, integers, tiny and huge magnitudes, negative values, and a check against the
// standard library's shortest fixed form over many random reals of both kinds.
TEST(ExactDecimal, RealsGiveTheShortestPlainDigitsThatReadBackTheSame) {
    // Minus zero loses its sign, 1e22 is written out without an exponent, and 0.1 + 0.2 needs 17
    // digits because 0.3 reads back as a different double.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-0.05, "-0.05"},
        {12.5, "12.5"},
        {1200.0, "1200"},
        {123.45, "123.45"},
        {0.1 + 0.2, "0.30000000000000004"},
        {999.9999, "999.9999"},
        {0.00001, "0.00001"},
        {123456789.25, "123456789.25"},
        {1e9, "1000000000"},
        {-1e9 - 0.5, "-1000000000.5"},
        {1e22, "10000000000000000000000"},
        {2.5e-5, "0.000025"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        std::string d;
        ASSERT_TRUE(DataConvert::RealToDecimal(value, d));
        EXPECT_EQ(d, text);
    }
    std::string d;
    EXPECT_FALSE(DataConvert::RealToDecimal(std::nan(""), d));
    EXPECT_FALSE(DataConvert::RealToDecimal(INFINITY, d));

    std::mt19937_64 random(20240601);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        if (i % 2 == 0) {
            // A decimal of up to six places below 1e12.
            static constexpr double Scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
            const int k = int(random() % 7);
            // m runs from -5e11 up to 5e11 - 1. It and the power of ten are exact as doubles, so
            // the division gives the double nearest to the decimal: m = 123456 with k = 3 gives
            // 123.456.
            const auto m = int64_t(random() % uint64_t(1e12)) - int64_t(5e11);
            value = double(m) / Scale[k];
        } else {
            // Any bits of a double below 1e12 in magnitude.
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            // Random bits also give NaN, infinities and huge values, which are skipped. So is
            // zero, since to_chars writes minus zero as "-0" where RealToDecimal gives "0".
            if (!std::isfinite(value) || std::fabs(value) >= 1e12 || value == 0)
                continue;
        }
        char fixed[400];
        const auto r = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
        ASSERT_EQ(r.ec, std::errc());
        ASSERT_TRUE(DataConvert::RealToDecimal(value, d));
        // to_chars writes no closing zero, so r.ptr marks the end. ASSERT stops at the first
        // mismatch instead of listing up to 200000 of them.
        ASSERT_EQ(d, std::string(fixed, r.ptr)) << "bits of " << value;
    }
}

// A column that meets a value its type cannot hold becomes a variant column; nothing is lost.
TEST(VariantColumn, ConvertingKeepsEveryValueInTheClassThatHoldsIt) {
    TMemTable t;
    t.FieldDefs().Add("N", TFieldType::ftFMTBcd);
    t.FieldDefs().Add("D", TFieldType::ftDateTime);
    t.FieldDefs().Add("B", TFieldType::ftBoolean);
    t.CreateDataSet();
    {
        TRowAppender a = t.BeginAppend();
        a.SetNormalDecimal(0, "1.5", 3);
        a.SetExact(1, Iso("2024-01-01 12:34:56.5"));
        a.SetBool(2, true);
        a.Post();
        a.SetNormalDecimal(0, "2", 1);
        a.Post();
        // Converts after two rows are posted and before the next one, so values already stored
        // have to change class and the open appender has to go on with the new type.
        for (int c = 0; c < 3; ++c)
            a.ConvertToVariant(c);
        a.SetVariantBytes(0, TVariantClass::vcText, "abc", 3);
        a.Post();
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(t.Fields()[c]->DataType(), TFieldType::ftVariant);
    t.First();
    // In the first row the decimal becomes a real, the date-time its ISO text and the Boolean the
    // integer 1.
    EXPECT_EQ(t.Fields()[0]->Value(), QVariant(1.5));
    EXPECT_EQ(t.Fields()[1]->Value(), QVariant(QStringLiteral("2024-01-01 12:34:56.5")));
    EXPECT_EQ(t.Fields()[2]->Value(), QVariant(qlonglong(1)));
    t.Next();
    // The class is chosen for each value, not for the whole column: "2" becomes an integer beside
    // the real 1.5.
    EXPECT_EQ(t.Fields()[0]->Value().typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.Fields()[0]->AsString(), "2");
    t.Next();
    EXPECT_EQ(t.Fields()[0]->AsString(), "abc");
    // The cursor is on "abc", the third row, so Locate has to go back to reach row 2.
    EXPECT_TRUE(t.Locate("N", QVariant(2)));
    EXPECT_EQ(t.RecNo(), 2);
    // Numbers by value before text, as SQLite orders its classes.
    t.SetIndexFieldNames("N DESC");
    std::vector<QString> order;
    for (t.First(); !t.Eof(); t.Next())
        order.push_back(t.Fields()[0]->AsString());
    // Descending turns the order of the classes round too: text first, then 2, then 1.5.
    EXPECT_EQ(order, (std::vector<QString>{"abc", "2", "1.5"}));
}

// Post writes only the fields the edit changed: another cursor's change to another field stays.
TEST(PostOnlyChanged, AnEditDoesNotUndoAnotherCursorsChangeOfTheSameRow) {
    TMemTable t;
    t.FieldDefs().Add("A", TFieldType::ftWideString, 10);
    t.FieldDefs().Add("B", TFieldType::ftWideString, 10);
    t.CreateDataSet();
    t.Append();
    t.FieldByName("A")->SetAsString("a0");
    t.FieldByName("B")->SetAsString("b0");
    t.Post();
    t.MergeChangeLog();
    TMemTable clone;
    clone.CloneCursor(t);
    t.First();
    t.Edit();
    t.FieldByName("A")->SetAsString("a1");
    clone.First();
    clone.Edit();
    clone.FieldByName("B")->SetAsString("b1");
    clone.Post();
    // t began its edit while B was still "b0" and posts last, so writing its whole row would put
    // "b0" back over "b1". Only A was changed in t, so only A is written.
    t.Post();
    t.First();
    EXPECT_EQ(t.FieldByName("A")->AsString(), "a1");
    EXPECT_EQ(t.FieldByName("B")->AsString(), "b1")
        << "the clone's change was overwritten with the old value";
}

} // namespace

namespace {

// Packets written before date-times were exact still load; a packet of a newer version does not.
TEST(ExactPacketVersions, AnOlderPacketLoadsItsDatesAndANewerOneIsRefused) {
    const char* older =
        "<DataPacket version=\"1\"><Fields><Field name=\"D\" type=\"ftDateTime\"/><Field name=\"V\" type=\"ftVariant\"/>"
        "</Fields><Params/><Rows><Row><V>45000.5</V><V>abc</V></Row></Rows></DataPacket>";
    TMemTable t;
    t.LoadFromBytes(QByteArray(older));
    ASSERT_EQ(t.RecordCount(), 1);
    // The old packet holds the date-time as a day number from 1899-12-30: 45000 days on is
    // 2023-03-15, and .5 is noon.
    EXPECT_EQ(t.FieldByName("D")->AsDateTime(), 45000.5);
    EXPECT_EQ(ExactToIso(t.FieldByName("D")->AsExact(), TExactKind::ekDateTime), "2023-03-15 12:00:00");
    EXPECT_EQ(t.FieldByName("V")->Value(), QVariant(QStringLiteral("abc")));
    const char* newer =
        "<DataPacket version=\"3\"><Fields><Field name=\"D\" type=\"ftDateTime\"/></Fields><Params/>"
        "<Rows></Rows></DataPacket>";
    // This packet is well formed and its one field has a known type, so the version number is what
    // gets it refused.
    EXPECT_THROW(t.LoadFromBytes(QByteArray(newer)), EDatabaseError);
}

} // namespace
