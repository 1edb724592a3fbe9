/*
 * Checks that a grid's columns, bands and view options survive being saved as text and read back,
 * and that a restore either applies the whole text or changes nothing. Tests fill a column set and
 * options, usually with MakeRichSet, save them with SaveGridLayout, pass that text or a hand-made
 * one to RestoreGridLayout, and compare fields or save again. Where a restore must fail, the text
 * saved beforehand serves as the snapshot. The last argument of RestoreGridLayout decides whether
 * columns that the text names but the set lacks are created. The final test takes the same path
 * through a file.
 */
#include "Platform/Grid/GridLayout.h"

#include "Platform/Core/Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Name, FieldName and Caption all get the same string, so a test that must tell them apart
// overrides one afterwards. The band has to exist in the set that takes the column.
TGridColumn Col(const QString& name, int band = 0) {
    TGridColumn c;
    c.Name = name;
    c.FieldName = name;
    c.Caption = name;
    c.BandIndex = band;
    return c;
}

// A set whose every stored setting differs from the defaults.
void MakeRichSet(TGridColumnSet& set, TGridViewOptions& options) {
    // Reset leaves one band, index 0, so the two bands added below become 1 and 2, the numbers the
    // columns refer to.
    set.Reset();
    // The layout holds one key per line, so the line break in this caption has to be escaped to
    // survive.
    set.Band(0).Caption = QStringLiteral("基本\n情報");
    // The equals sign in the caption checks that only the first one on a line separates key from
    // value.
    set.AddBand(TGridBand{QStringLiteral("左 = 固定"), true, TGridFixedKind::fkLeft, 3});
    set.AddBand(TGridBand{QStringLiteral("右\\固定"), false, TGridFixedKind::fkRight, -2});
    TGridColumn id = Col(QStringLiteral("ID"), 1);
    // Spaces at both ends and a tab are part of the caption, so a reader that trimmed values would
    // fail the round trip.
    id.Caption = QStringLiteral("  番号\t(主キー)  ");
    id.Width = 40;
    id.SortOrder = TGridSortOrder::soDescending;
    // The sort order runs against the order of adding: this column sorts second, 名前 first.
    id.SortIndex = 1;
    id.Properties.Kind = TGridEditorKind::ekCalc;
    set.AddColumn(id);
    TGridColumn name = Col(QStringLiteral("名前"));
    // Differs from Name, so that a restore that mixed up the two would show.
    name.FieldName = QStringLiteral("NAME_FIELD");
    name.Width = 200;
    name.GroupIndex = 0;
    name.MergeCells = true;
    name.SortOrder = TGridSortOrder::soAscending;
    name.SortIndex = 0;
    name.Properties.Kind = TGridEditorKind::ekMemo;
    set.AddColumn(name);
    // The name looks like a section header, but as a value after "Name=" it must not start a
    // section.
    TGridColumn hidden = Col(QStringLiteral("[Column]"), 2);
    hidden.Visible = false;
    // These are the five characters a, =, b, backslash and n. They must come back as a backslash
    // and a letter, not as a line break.
    hidden.Caption = QStringLiteral("a=b\\n");
    hidden.Properties.Kind = TGridEditorKind::ekPickList; // the last kind has a stored name too
    set.AddColumn(hidden);
    // The move does not renumber the columns: the tests still find ID at Column(0) and 名前 at
    // Column(1).
    set.MoveColumn(1, 0, 0);
    options.BandHeaders = false;
    options.Footer = true;
    options.GroupByBox = true;
    options.GroupFooters = TGridGroupFooters::gfAlwaysVisible;
    options.MultiSelect = true;
    options.TabCycles = false;
    options.FixedBandSeparatorWidth = 3;
    options.BestFitMaxRowCount = 100;
    options.NullMarker = QStringLiteral("(ヌル)\n");
}

// A setting added to the layout has to be added here too, or the column tests will not notice its
// loss.
void ExpectSameColumn(const TGridColumn& a, const TGridColumn& b) {
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.FieldName, b.FieldName);
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.ColPosition, b.ColPosition);
    EXPECT_EQ(a.BandIndex, b.BandIndex);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Visible, b.Visible);
    EXPECT_EQ(a.SortOrder, b.SortOrder);
    EXPECT_EQ(a.SortIndex, b.SortIndex);
    EXPECT_EQ(a.GroupIndex, b.GroupIndex);
    EXPECT_EQ(a.MergeCells, b.MergeCells);
    EXPECT_EQ(a.Properties.Kind, b.Properties.Kind);
}

void ExpectSameOptions(const TGridViewOptions& a, const TGridViewOptions& b) {
    // The layout text holds every option: equal texts are equal options.
    TGridColumnSet empty;
    // Both sides use the same empty set, so only the options can make the texts differ.
    EXPECT_EQ(SaveGridLayout(empty, a), SaveGridLayout(empty, b));
    // Compared directly as well, so that this check does not depend on how the writer escapes the
    // marker.
    EXPECT_EQ(a.NullMarker, b.NullMarker);
}

TEST(GridLayout, RoundTripIntoAnEmptySetCreatesEverything) {
    TGridColumnSet set;
    TGridViewOptions options;
    MakeRichSet(set, options);
    const QByteArray text = SaveGridLayout(set, options);

    TGridColumnSet restored;
    // The target starts with one band and no columns, so the restore has to add two bands and all
    // three columns.
    restored.Reset();
    TGridViewOptions restoredOptions;
    RestoreGridLayout(text, restored, restoredOptions, true);
    // A wrong count must stop the test here, because the loop below indexes both sets by the count
    // of the original.
    ASSERT_EQ(restored.ColumnCount(), set.ColumnCount());
    for (int i = 0; i < set.ColumnCount(); ++i)
        ExpectSameColumn(restored.Column(i), set.Column(i));
    ASSERT_EQ(restored.BandCount(), set.BandCount());
    for (int b = 0; b < set.BandCount(); ++b) {
        EXPECT_EQ(restored.Band(b).Caption, set.Band(b).Caption);
        EXPECT_EQ(restored.Band(b).Visible, set.Band(b).Visible);
        EXPECT_EQ(restored.Band(b).Fixed, set.Band(b).Fixed);
        EXPECT_EQ(restored.Band(b).Position, set.Band(b).Position);
    }
    EXPECT_EQ(restored.DisplayColumns(), set.DisplayColumns());
    ExpectSameOptions(restoredOptions, options);
    // Saving the restored state must give the same bytes, which also catches stored settings that
    // the comparisons above leave out.
    EXPECT_EQ(SaveGridLayout(restored, restoredOptions), text);
}

TEST(GridLayout, AColumnThatNoLongerExistsIsIgnoredUnlessCreated) {
    TGridColumnSet set;
    TGridViewOptions options;
    MakeRichSet(set, options);
    const QByteArray text = SaveGridLayout(set, options);

    // The query now gives ID and a new column, no longer 名前 and [Column].
    TGridColumnSet now;
    now.Reset();
    // Bands 1 and 2 match the three bands of the text. ID starts in band 0 and has to end up in
    // band 1.
    now.AddBand(TGridBand{});
    now.AddBand(TGridBand{});
    now.AddColumn(Col(QStringLiteral("ID")));
    TGridColumn fresh = Col(QStringLiteral("NEW"));
    // Values of its own make it visible if the restore resets or overwrites a column the text does
    // not name.
    fresh.Width = 77;
    fresh.ColPosition = 5;
    now.AddColumn(fresh);
    TGridViewOptions nowOptions;
    RestoreGridLayout(text, now, nowOptions, false);
    ASSERT_EQ(now.ColumnCount(), 2);
    ExpectSameColumn(now.Column(0), set.Column(0));
    ExpectSameColumn(now.Column(1), fresh); // not named by the layout: as it was
    EXPECT_EQ(now.IndexOfName(QStringLiteral("名前")), -1);

    // Restoring over the result of the first restore must match ID by name again and not double
    // it: two present plus two created gives four.
    RestoreGridLayout(text, now, nowOptions, true);
    ASSERT_EQ(now.ColumnCount(), 4);
    // Looked up by name, because the index a created column gets is not what this test fixes.
    const int name = now.IndexOfName(QStringLiteral("名前"));
    ASSERT_GE(name, 0);
    ExpectSameColumn(now.Column(name), set.Column(1));
    ExpectSameColumn(now.Column(1), fresh);
}

TEST(GridLayout, SurplusBandsGoAndTheirColumnsStay) {
    TGridColumnSet set;
    set.Reset();
    set.AddColumn(Col(QStringLiteral("A")));
    TGridViewOptions options;
    const QByteArray text = SaveGridLayout(set, options); // one band

    TGridColumnSet wide;
    wide.Reset();
    wide.AddBand(TGridBand{QStringLiteral("extra")});
    wide.AddColumn(Col(QStringLiteral("B"), 1));
    // The text has one band and column A only. Band 1 of the target goes, A is not created, and B
    // must move to band 0 because its old index would point past the end.
    RestoreGridLayout(text, wide, options, false);
    EXPECT_EQ(wide.BandCount(), 1);
    EXPECT_EQ(wide.ColumnCount(), 1);
    EXPECT_EQ(wide.Column(0).BandIndex, 0);
}

TEST(GridLayout, OptionsAndKeysTheTextDoesNotNameKeepTheirValues) {
    TGridColumnSet set;
    set.Reset();
    set.AddColumn(Col(QStringLiteral("A")));
    set.Column(0).Width = 99;
    TGridViewOptions options;
    options.Footer = true;
    options.NullMarker = QStringLiteral("NULL");
    // Version 1 is accepted although the text holds an unknown option, an unknown section and an
    // unknown column key, all of which are skipped. Footer, NullMarker and Width are not mentioned
    // and so must keep the values set above.
    const QByteArray text = "[Layout]\nVersion=1\n[Options]\nNavigator=1\nSomethingNewer=5\n"
                            "[Later]\nAnything=at all\n[Column]\nName=A\nCaption=エー\nHint=x\n";
    RestoreGridLayout(text, set, options, false);
    EXPECT_TRUE(options.Navigator);
    EXPECT_TRUE(options.Footer);
    EXPECT_EQ(options.NullMarker, QStringLiteral("NULL"));
    EXPECT_EQ(set.Column(0).Caption, QStringLiteral("エー"));
    EXPECT_EQ(set.Column(0).Width, 99);
}

TEST(GridLayout, ARestoreIsHeardOnce) {
    TGridColumnSet set;
    TGridViewOptions options;
    MakeRichSet(set, options);
    const QByteArray text = SaveGridLayout(set, options);
    int heard = 0;
    // Attached only after the set is built and saved, so that the changes made by MakeRichSet are
    // not counted.
    set.OnChanged = [&] { ++heard; };
    // The text touches several bands, columns and options, yet listeners must get a single
    // notification for all of it.
    RestoreGridLayout(text, set, options, true);
    EXPECT_EQ(heard, 1);
}

// ---- damaged text raises and changes nothing

struct DamagedCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* Name;
    // Raw bytes and not a string, since some cases hold invalid UTF-8 or zero bytes.
    QByteArray Text;
};

class DamagedLayout : public ::testing::TestWithParam<DamagedCase> {};

// The smallest valid start of a layout. Cases that begin with it fail because of what follows, not
// because of a missing section or version.
const QByteArray Head = "[Layout]\nVersion=1\n";

TEST_P(DamagedLayout, RaisesAndChangesNothing) {
    TGridColumnSet set;
    TGridViewOptions options;
    MakeRichSet(set, options);
    // The saved text is the snapshot: if it is the same after the failed restore, no stored
    // setting has changed.
    const QByteArray before = SaveGridLayout(set, options);
    int heard = 0;
    set.OnChanged = [&] { ++heard; };
    // Creating columns is allowed here, so columns added before the damage was found would show in
    // the comparison below.
    EXPECT_THROW(RestoreGridLayout(GetParam().Text, set, options, true), EConvertError);
    EXPECT_EQ(SaveGridLayout(set, options), before);
    // Applying part of the text and then undoing it would not do either if listeners heard of it.
    EXPECT_EQ(heard, 0);
}

std::vector<DamagedCase> DamagedCases() {
    // Some cases need care. WidthOverflowingInt is 2^32 + 40, which cut to 32 bits would pass as
    // the plausible width 40. BandNamesNoBand defines one band, so only index 0 exists, while
    // BandNamesNoBandOfTheSet defines none and is checked against the three bands of the set.
    // BinaryNoise gives its length of 9 because it starts with a zero byte and would otherwise be
    // taken as empty.
    std::vector<DamagedCase> cases = {
        {"Empty", ""},
        {"OnlyComments", "; nothing\n# here\n"},
        {"NotUtf8", Head + "[Column]\nName=\xff\xfe\n"},
        {"NoLayoutSection", "[Options]\nFooter=1\n"},
        {"NoVersion", "[Layout]\n[Options]\nFooter=1\n"},
        {"NoVersionAtAll", "[Layout]\n"},
        {"NewerVersion", "[Layout]\nVersion=2\n"},
        {"VersionNotANumber", "[Layout]\nVersion=one\n"},
        {"TwoLayoutSections", Head + "[Layout]\nVersion=1\n"},
        {"KeyBeforeAnySection", "Version=1\n[Layout]\n"},
        {"LineWithoutEquals", Head + "[Column]\nName=ID\nWidth\n"},
        {"EmptyKey", Head + "[Column]\n=ID\n"},
        {"UnterminatedSection", Head + "[Column\nName=ID\n"},
        {"ColumnWithoutName", Head + "[Column]\nWidth=10\n[Column]\nName=ID\n"},
        {"LastColumnWithoutName", Head + "[Column]\nName=ID\n[Column]\nWidth=10\n"},
        {"WidthNotANumber", Head + "[Column]\nName=ID\nWidth=abc\n"},
        {"WidthNegative", Head + "[Column]\nName=ID\nWidth=-5\n"},
        {"WidthHuge", Head + "[Column]\nName=ID\nWidth=99999999999999999999\n"},
        {"WidthOverflowingInt", Head + "[Column]\nName=ID\nWidth=4294967336\n"},
        {"PositionTooLow", Head + "[Column]\nName=ID\nPosition=-2\n"},
        {"BoolWord", Head + "[Column]\nName=ID\nVisible=yes\n"},
        {"SortWord", Head + "[Column]\nName=ID\nSortOrder=up\n"},
        {"EditorWord", Head + "[Column]\nName=ID\nEditor=ekSpinner\n"},
        {"BandNamesNoBand", Head + "[Band]\nCaption=x\n[Column]\nName=ID\nBand=1\n"},
        {"BandNamesNoBandOfTheSet", Head + "[Column]\nName=ID\nBand=7\n"},
        {"FixedWord", Head + "[Band]\nFixed=top\n"},
        {"OptionFlagWord", Head + "[Options]\nFooter=true\n"},
        {"OptionNumberNegative", Head + "[Options]\nBestFitMaxRowCount=-1\n"},
        {"SeparatorTooWide", Head + "[Options]\nFixedBandSeparatorWidth=1000\n"},
        {"GroupFootersWord", Head + "[Options]\nGroupFooters=sometimes\n"},
        {"BadEscape", Head + "[Column]\nName=I\\qD\n"},
        {"TrailingBackslash", Head + "[Column]\nName=ID\\\n"},
        {"BinaryNoise", QByteArray("\x00\x01\x02[\x03]=\x04\n", 9)},
    };
    QByteArray manyBands = Head;
    // 1001 bands must be refused, so the accepted maximum is 1000 or less.
    for (int i = 0; i < 1001; ++i)
        manyBands += "[Band]\n";
    cases.push_back({"TooManyBands", manyBands});
    // A damaged line late in a long, otherwise good text: the good part must not be applied.
    QByteArray lateDamage = Head + "[Options]\nFooter=0\n";
    // Adds C0 to C49, none of which the set has, so applying sections as they are read would leave
    // new columns behind. Footer=0 would show as well, since MakeRichSet turns the footer on.
    for (int i = 0; i < 50; ++i)
        lateDamage += "[Column]\nName=C" + QByteArray::number(i) + "\nWidth=5\n";
    lateDamage += "[Column]\nName=ID\nWidth=x\n";
    cases.push_back({"DamageAfterManyGoodColumns", lateDamage});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, DamagedLayout, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             // Gives readable test names such as
                             // Texts/DamagedLayout.RaisesAndChangesNothing/Empty instead of
                             // numbers.
                             return std::string(info.param.Name);
                         });

// Mutations of a good layout (bytes changed, dropped, doubled; lines cut) either read or raise,
// and a text that raises leaves the set and the options as they were.
TEST(GridLayout, MutatedTextsReadOrRaiseWithoutChanges) {
    TGridColumnSet source;
    TGridViewOptions sourceOptions;
    MakeRichSet(source, sourceOptions);
    const QByteArray good = SaveGridLayout(source, sourceOptions);
    // The fixed seed makes each run try the same mutations, so a failing round can be repeated.
    std::mt19937 random(20261216);
    // Mainly characters with a meaning in the format, plus 0xFF, which never occurs in UTF-8, and
    // 0xE3, which is only valid with continuation bytes after it.
    const char noise[] = "=[]\\\n-9x\xff\xe3";
    int raised = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray text = good;
        const int edits = 1 + int(random() % 4);
        // Earlier edits can leave the text empty, and the modulo by its size would then divide by
        // zero.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = int(random() % uint32_t(text.size()));
            switch (random() % 4) {
            case 0:
                // The size less one leaves out the terminating zero of the array, so the index
                // runs from 0 to 9.
                text[at] = noise[random() % (sizeof(noise) - 1)];
                break;
            case 1:
                // Takes out 1 to 8 bytes, fewer at the end of the text, and may split a multi-byte
                // character.
                text.remove(at, 1 + int(random() % 8));
                break;
            case 2:
                // Inserts a copy of up to 16 bytes in front of themselves, which can double keys,
                // line breaks or section headers.
                text.insert(at, text.mid(at, 1 + int(random() % 16)));
                break;
            default:
                text.truncate(at);
                break;
            }
        }
        // Built anew in each round, so that the outcome of one text cannot hide or cause a failure
        // in the next.
        TGridColumnSet set;
        TGridViewOptions options;
        MakeRichSet(set, options);
        const QByteArray before = SaveGridLayout(set, options);
        try {
            // Even rounds create missing columns and odd rounds do not, so both ways are tried. An
            // exception of another type is not caught and fails the test.
            RestoreGridLayout(text, set, options, round % 2 == 0);
        } catch (const EConvertError&) {
            ++raised;
            ASSERT_EQ(SaveGridLayout(set, options), before) << text.toStdString();
        }
        // Whatever was read, the set is still usable.
        (void)set.DisplayColumns();
        (void)SaveGridLayout(set, options);
    }
    // Without this the test would also pass if no mutated text were ever refused.
    EXPECT_GT(raised, 0);
}

// ---- files

TEST(GridLayoutFile, SavedFileRestoresAndOversizedFilesAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The Japanese file name checks that paths outside ASCII work for both writing and reading.
    const QString path = dir.filePath(QStringLiteral("結果.ini"));
    TGridColumnSet set;
    TGridViewOptions options;
    MakeRichSet(set, options);
    SaveGridLayoutToIni(path, set, options);

    TGridColumnSet restored;
    restored.Reset();
    TGridViewOptions restoredOptions;
    RestoreGridLayoutFromIni(path, restored, restoredOptions, true);
    EXPECT_EQ(SaveGridLayout(restored, restoredOptions), SaveGridLayout(set, options));

    const QString big = dir.filePath(QStringLiteral("big.ini"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = Head;
    // Semicolons make one long comment line after a valid start, so the content is no reason to
    // refuse the file. Together with Head it is 19 bytes over the limit.
    text += QByteArray(int(MaxGridLayoutBytes), ';');
    file.write(text);
    // Closing writes out buffered data, so the restore below sees the full size.
    file.close();
    EXPECT_THROW(RestoreGridLayoutFromIni(big, restored, restoredOptions, true), EFileStreamError);
    // A missing file raises the same type as one that is too large, not the EConvertError of
    // damaged text.
    EXPECT_THROW(
        RestoreGridLayoutFromIni(dir.filePath(QStringLiteral("none.ini")), restored, restoredOptions, true),
        EFileStreamError);
}

} // namespace
