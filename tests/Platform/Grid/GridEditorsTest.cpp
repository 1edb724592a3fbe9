/*
 * Drives the grid's in-place editors and their popups, the date pattern reader and the calculator,
 * mostly through the child widgets and key events a user would touch. A typical test fills in a
 * column, has an editor made from it, loads a cell value, acts on a child widget, and then
 * compares the value, the modified flag and the commit and cancel signals. Loading a value counts
 * as a fresh start, while a user's action marks the editor as modified. Tables of cases feed
 * parameterized suites, so one test body serves many kinds, formats or key sequences. Signal spies
 * have to be attached before the action whose signals they count.
 */
#include "Platform/Grid/GridEditors.h"

#include "Platform/Data/MemTable.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

TGridColumn ColumnOf(TGridEditorKind kind, const QString& editFormat = {}) {
    TGridColumn c;
    c.FieldName = QStringLiteral("F");
    c.Properties.Kind = kind;
    c.Properties.EditFormat = editFormat;
    return c;
}

// The factory returns a raw pointer, and without a parent widget no Qt object will delete the
// editor, so the unique_ptr takes ownership. A test that needs a parent calls the factory itself.
std::unique_ptr<TGridInplaceEditor> Make(const TGridColumn& column) {
    return std::unique_ptr<TGridInplaceEditor>(CreateGridEditor(column, nullptr, nullptr));
}

QString KindName(TGridEditorKind kind) {
    // Indexed by the enum's integer value, so the names must stand in the order of
    // TGridEditorKind, one for each kind. A kind added there without a name here would read past
    // the end of the array. The names make a failed comparison print words instead of numbers.
    static const char* const names[] = {"Default", "Text",     "Memo", "RichText", "Image", "Date",
                                        "Time",    "DateTime", "Calc", "CheckBox", "Blob",  "PickList"};
    return QString::fromLatin1(names[int(kind)]);
}

// ---- the kind of editor a field gets

TEST(GridEditorKind, ComesFromTheFieldTypeUnlessTheColumnNamesOne) {
    struct Case {
        TFieldType Type;
        TGridEditorKind Kind;
    };
    const Case cases[] = {
        {TFieldType::ftString, TGridEditorKind::ekText},
        {TFieldType::ftWideString, TGridEditorKind::ekText},
        {TFieldType::ftGuid, TGridEditorKind::ekText},
        {TFieldType::ftDate, TGridEditorKind::ekDate},
        {TFieldType::ftTime, TGridEditorKind::ekTime},
        {TFieldType::ftDateTime, TGridEditorKind::ekDateTime},
        {TFieldType::ftTimeStamp, TGridEditorKind::ekDateTime},
        {TFieldType::ftInteger, TGridEditorKind::ekCalc},
        {TFieldType::ftLargeint, TGridEditorKind::ekCalc},
        {TFieldType::ftFloat, TGridEditorKind::ekCalc},
        {TFieldType::ftFMTBcd, TGridEditorKind::ekCalc},
        {TFieldType::ftBoolean, TGridEditorKind::ekCheckBox},
        {TFieldType::ftMemo, TGridEditorKind::ekMemo},
        {TFieldType::ftWideMemo, TGridEditorKind::ekMemo},
        {TFieldType::ftBlob, TGridEditorKind::ekBlob},
        {TFieldType::ftBytes, TGridEditorKind::ekBlob},
        {TFieldType::ftVarBytes, TGridEditorKind::ekBlob},
        {TFieldType::ftGraphic, TGridEditorKind::ekImage},
    };
    // One table holds a field of each listed type, named after the type, which lets the second
    // loop find the field by the same name. The definitions must be in place before the data set
    // is created, because the fields are looked up from the created table.
    TMemTable table;
    for (const Case& c : cases)
        table.FieldDefs().Add(FieldTypeMemberName(c.Type), c.Type, 20);
    table.CreateDataSet();
    for (const Case& c : cases) {
        const TField* field = table.Fields().FindField(FieldTypeMemberName(c.Type));
        ASSERT_NE(field, nullptr);
        TGridColumn column;
        EXPECT_EQ(KindName(ResolveEditorKind(column, field)), KindName(c.Kind))
            << FieldTypeMemberName(c.Type).toStdString();
        // A kind set on the column wins over the field type, even for an odd pair such as a memo
        // editor on a boolean field.
        column.Properties.Kind = TGridEditorKind::ekMemo;
        EXPECT_EQ(ResolveEditorKind(column, field), TGridEditorKind::ekMemo);
    }
    // With neither a kind on the column nor a field to ask, the fallback is plain text.
    EXPECT_EQ(ResolveEditorKind(TGridColumn{}, nullptr), TGridEditorKind::ekText);
}

// ---- every kind gives back what it was given, NULL included, while the user changes nothing

struct RoundTrip {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within the
    // suite and free of spaces and punctuation.
    const char* Name;
    TGridEditorKind Kind;
    QVariant Value;
};

class EditorRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// One editor is loaded three times, with the value, with NULL and with the value again, so state
// left over from an earlier load would show up in a later comparison.
TEST_P(EditorRoundTrip, ValueAndNullComeBackUntouched) {
    const RoundTrip& c = GetParam();
    auto editor = Make(ColumnOf(c.Kind));
    ASSERT_EQ(editor->Kind(), c.Kind);
    editor->SetValue(c.Value);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->Value(), c.Value);
    // Equality of variants is not enough here, because Qt compares numbers of different types by
    // value. An editor that turned a qlonglong into a double could pass the line above and still
    // change the type of the cell's data.
    EXPECT_EQ(editor->Value().metaType(), c.Value.metaType());
    editor->SetValue(QVariant());
    EXPECT_FALSE(editor->Value().isValid());
    editor->SetValue(c.Value); // and back again after a NULL
    EXPECT_EQ(editor->Value(), c.Value);
}

// The 999 milliseconds are there to be lost: an editor that rebuilt its value from text showing
// whole seconds would give 23:59:58.000 and fail the comparison.
const QDateTime MicroMoment(QDate(2024, 2, 29), QTime(23, 59, 58, 999));

// The values are picked so that a detour through displayed text or a double is noticed.
// 9007199254740993 is 2^53 + 1, which a double can only hold as 9007199254740992. The sum 0.1 +
// 0.2 is slightly more than 0.3 as a double, so shortening it for display would change it. The
// decimal text has more digits than a double can keep. The blob is given an explicit length
// because its first byte is zero and would otherwise end the string, and the image bytes must
// survive although they are no picture.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EditorRoundTrip,
    ::testing::Values(RoundTrip{"Text", TGridEditorKind::ekText, QVariant(QStringLiteral("日本語 text"))},
                      RoundTrip{"EmptyText", TGridEditorKind::ekText, QVariant(QString(""))},
                      RoundTrip{"Memo", TGridEditorKind::ekMemo, QVariant(QStringLiteral("一行目\n二行目"))},
                      RoundTrip{"Date", TGridEditorKind::ekDate, QVariant(QDate(1850, 7, 1))},
                      RoundTrip{"Time", TGridEditorKind::ekTime, QVariant(QTime(13, 5, 7, 250))},
                      RoundTrip{"DateTime", TGridEditorKind::ekDateTime, QVariant(MicroMoment)},
                      RoundTrip{"CalcBigInteger", TGridEditorKind::ekCalc,
                                QVariant(qlonglong(9007199254740993LL))},
                      RoundTrip{"CalcDouble", TGridEditorKind::ekCalc, QVariant(0.1 + 0.2)},
                      RoundTrip{"CalcDecimalText", TGridEditorKind::ekCalc,
                                QVariant(QStringLiteral("12345678901234567890.123456789"))},
                      RoundTrip{"CheckTrue", TGridEditorKind::ekCheckBox, QVariant(true)},
                      RoundTrip{"CheckFalse", TGridEditorKind::ekCheckBox, QVariant(false)},
                      RoundTrip{"Blob", TGridEditorKind::ekBlob, QVariant(QByteArray("\x00\x01\xff", 3))},
                      RoundTrip{"Image", TGridEditorKind::ekImage, QVariant(QByteArray("not a picture"))},
                      RoundTrip{"PickList", TGridEditorKind::ekPickList, QVariant(QStringLiteral("抽出値"))}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.Name); });

// ---- what a changed editor gives

TEST(GridTextEditor, TypedTextIsTheValueAndEnterCommitsOnce) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekText));
    editor->SetValue(QVariant());
    auto* edit = editor->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Attached before the typing, so a commit sent for an ordinary character would be counted too.
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QSignalSpy cancels(editor.get(), &TGridInplaceEditor::Cancel);
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("abc")));
    // The first Return settles the edit. The second Return and the Escape after it must send
    // nothing, so that a listener gets one outcome and not a commit followed by a cancel.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(cancels.count(), 0);
}

TEST(GridPickListEditor, OffersItsValuesAndTakesFreeText) {
    TGridColumn c = ColumnOf(TGridEditorKind::ekPickList);
    // Ignored once a callback is set: the box ends up with the callback's two items, not with
    // three.
    c.Properties.PickList = {QStringLiteral("never shown")};
    int asked = 0;
    c.Properties.OnGetPickList = [&] {
        ++asked;
        return QStringList{QStringLiteral("="), QStringLiteral("LIKE")};
    };
    c.Properties.DropDownRows = 10;
    auto editor = Make(c);
    // The callback has already run when the editor is made, and only once. The items are therefore
    // there before the list is first dropped down.
    EXPECT_EQ(asked, 1);
    auto* box = editor->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("LIKE"));
    EXPECT_EQ(box->maxVisibleItems(), 10);
    // "L" is the start of the item "LIKE". If the box completed it, merely opening the editor on
    // such a cell would change its value.
    editor->SetValue(QStringLiteral("L"));
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(box->currentText(), QStringLiteral("L"))
        << "a value that starts an item is not completed to it";
    // A choice from the list counts as a user's change, unlike the load above, although both alter
    // the box's text.
    box->setCurrentIndex(1);
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("LIKE")));
    // Loading NULL also empties the text, so the typed "A%" stands alone and is not added to
    // "LIKE".
    editor->SetValue(QVariant());
    QTest::keyClicks(box->lineEdit(), QStringLiteral("A%"));
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("A%")));
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(commits.count(), 1);
}

// Without a list and without a callback the box has no items but can still be edited. Escape only
// reports the cancel: the loaded value stays readable in the editor afterwards.
TEST(GridPickListEditor, EscapeCancelsAndAnEmptyListIsAllowed) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekPickList));
    auto* box = editor->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 0);
    editor->SetValue(QStringLiteral("x"));
    QSignalSpy cancels(editor.get(), &TGridInplaceEditor::Cancel);
    QTest::keyClick(box->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("x")));
}

TEST(GridTextEditor, EscapeCancels) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekText));
    editor->SetValue(QStringLiteral("x"));
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QSignalSpy cancels(editor.get(), &TGridInplaceEditor::Cancel);
    QTest::keyClick(editor->findChild<QLineEdit*>(), Qt::Key_Escape);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(commits.count(), 0);
}

TEST(GridTextEditor, FocusMovingToAnotherWidgetCommits) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    // The window is the editor's parent and deletes it, so the pointer is not put into a
    // unique_ptr as elsewhere.
    auto* editor = CreateGridEditor(ColumnOf(TGridEditorKind::ekText), nullptr, &window);
    editor->move(0, 40);
    editor->SetValue(QStringLiteral("x"));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    // Focus given to the editor has to arrive at its inner line edit. Some platforms give a test
    // window no keyboard focus at all, and then there is no focus to move away, so the test is
    // skipped instead of failing.
    if (QApplication::focusWidget() != editor->findChild<QLineEdit*>())
        GTEST_SKIP() << "the platform gives no keyboard focus";
    // Attached only after the editor has the focus, so that just the move to the other widget is
    // counted.
    QSignalSpy commits(editor, &TGridInplaceEditor::Commit);
    other->setFocus();
    EXPECT_EQ(commits.count(), 1);
}

// Partially checked stands for NULL, checked for true and unchecked for false. Qt steps a
// three-state box from partial to checked to unchecked and back to partial, so three clicks
// starting at NULL pass through both values and end at NULL.
TEST(GridCheckEditor, TheThirdStateIsNull) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekCheckBox));
    auto* box = editor->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    editor->SetValue(QVariant());
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click(); // partial -> checked
    EXPECT_EQ(editor->Value(), QVariant(true));
    box->click(); // checked -> unchecked
    EXPECT_EQ(editor->Value(), QVariant(false));
    box->click(); // unchecked -> partial: NULL again, as a change
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(editor->Value().isValid());
    // The box changes state here as it does on a click, but a load must clear the modified flag
    // instead of setting it.
    editor->SetValue(true);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_FALSE(editor->Modified());
}

// ---- dates and times honour the column's formats

struct DateCase {
    const char* Name;
    TGridEditorKind Kind;
    const char* EditFormat;
    QVariant Value;
    const char* Shown; // the editor's text for Value
    const char* Typed; // what the user then types
    QVariant Expected; // what Value gives afterwards
};

class DateEditorFormats : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateEditorFormats, ShowAndReadByThePattern) {
    const DateCase& c = GetParam();
    // Formats and texts are read as UTF-8 because some of them hold Japanese characters, which
    // fromLatin1 would garble.
    auto editor = Make(ColumnOf(c.Kind, QString::fromUtf8(c.EditFormat)));
    auto* edit = editor->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    editor->SetValue(c.Value);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.Shown));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->insert(QString::fromUtf8(c.Typed)); // as typing does, Japanese text included
    ASSERT_TRUE(editor->Modified());
    EXPECT_EQ(editor->Value(), c.Expected);
    // The type has to fit the kind as well: a date editor gives a QDate, a time editor a QTime,
    // and text that cannot be read stays a string.
    EXPECT_EQ(editor->Value().metaType(), c.Expected.metaType());
}

// The cases pin down how a pattern is read. In "hh:mm" the mm follows hours and so means minutes,
// while in "dd.mm.yyyy" it means the month. One digit is accepted where the pattern has two, so
// "7.1.2025" is 7 January. Digits after the last point are a decimal fraction, so ".5" under "zzz"
// is 500 milliseconds, not 5. "12:15 am" is a quarter past midnight, 0:15. 31 February does not
// exist, so the typed text itself becomes the value and the user's input is not lost.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateEditorFormats,
    ::testing::Values(DateCase{"DayFirstDate", TGridEditorKind::ekDate, "dd.mm.yyyy", QDate(2024, 3, 5),
                               "05.03.2024", "17.11.2023", QDate(2023, 11, 17)},
                      DateCase{"OneDigitParts", TGridEditorKind::ekDate, "dd.mm.yyyy", QDate(2024, 3, 5),
                               "05.03.2024", "7.1.2025", QDate(2025, 1, 7)},
                      DateCase{"DefaultDate", TGridEditorKind::ekDate, "", QDate(2024, 3, 5), "2024/03/05",
                               "1999/12/31", QDate(1999, 12, 31)},
                      DateCase{"JapaneseLiterals", TGridEditorKind::ekDate, "yyyy'年'm'月'd'日'",
                               QDate(2024, 3, 5), "2024年3月5日", "2026年12月16日", QDate(2026, 12, 16)},
                      DateCase{"MinutesAfterHours", TGridEditorKind::ekTime, "hh:mm", QTime(7, 5), "07:05",
                               "23:59", QTime(23, 59)},
                      DateCase{"TimeWithMillis", TGridEditorKind::ekTime, "hh:nn:ss.zzz", QTime(1, 2, 3, 40),
                               "01:02:03.040", "12:34:56.5", QTime(12, 34, 56, 500)},
                      DateCase{"TwelveHourClock", TGridEditorKind::ekTime, "h:nn am/pm", QTime(15, 30),
                               "3:30 pm", "12:15 am", QTime(0, 15)},
                      DateCase{"DateTime", TGridEditorKind::ekDateTime, "yyyy/mm/dd hh:nn:ss",
                               QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), "2024/01/02 03:04:05",
                               "2025/06/07 08:09:10", QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10))},
                      DateCase{"UnreadableStaysText", TGridEditorKind::ekDate, "dd.mm.yyyy",
                               QDate(2024, 3, 5), "05.03.2024", "31.02.2024",
                               QVariant(QStringLiteral("31.02.2024"))},
                      DateCase{"EmptyIsNull", TGridEditorKind::ekDateTime, "",
                               QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), "2024/01/02 3:04:05", "",
                               QVariant()}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.Name); });

TEST(GridDateEditor, DisplayFormatIsUsedWithoutAnEditFormat) {
    TGridColumn column = ColumnOf(TGridEditorKind::ekDate);
    // The column has no edit format, so this pattern also serves for editing. Here mm follows the
    // year and gives the month, 12.
    column.Properties.DisplayFormat = QStringLiteral("yyyy-mm-dd");
    auto editor = Make(column);
    editor->SetValue(QDate(2024, 12, 1));
    EXPECT_EQ(editor->findChild<QLineEdit*>()->text(), QStringLiteral("2024-12-01"));
}

TEST(GridDateEditor, ACalendarPickKeepsTheTime) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekDateTime, QStringLiteral("yyyy/mm/dd hh:nn")));
    editor->SetValue(QDateTime(QDate(2024, 1, 2), QTime(10, 30)));
    editor->show();
    editor->ShowPopup();
    ASSERT_NE(editor->Popup(), nullptr);
    auto* calendar = editor->Popup()->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 2));
    // The signal is sent directly, which spares the test from finding the day's cell on screen.
    // Its slots run before emit returns, so the popup is already closed and the value set on the
    // next lines. Only the date is replaced: 10:30 carries over from 2 January to 20 January.
    emit calendar->clicked(QDate(2024, 1, 20));
    EXPECT_FALSE(editor->Popup()->isVisible());
    EXPECT_EQ(editor->Value(), QVariant(QDateTime(QDate(2024, 1, 20), QTime(10, 30))));
}

TEST(DateTimePattern, ReadingRefusesWhatDoesNotFit) {
    const TFormatSettings s = DefaultFormatSettings();
    TDateTime v = 0;
    // Each refused text breaks a different rule: a month out of range, characters left over after
    // the pattern, an hour beyond the day, an hour above 12 next to am/pm, and no text at all.
    EXPECT_FALSE(TryParseDateTimeByFormat(QStringLiteral("2024/13/01"), QStringLiteral("yyyy/mm/dd"), s, v));
    EXPECT_FALSE(TryParseDateTimeByFormat(QStringLiteral("2024/01/01x"), QStringLiteral("yyyy/mm/dd"), s, v));
    EXPECT_FALSE(TryParseDateTimeByFormat(QStringLiteral("25:00"), QStringLiteral("hh:nn"), s, v));
    EXPECT_FALSE(TryParseDateTimeByFormat(QStringLiteral("13:00 pm"), QStringLiteral("h:nn am/pm"), s, v));
    EXPECT_FALSE(TryParseDateTimeByFormat(QString(), QStringLiteral("yyyy"), s, v));
    ASSERT_TRUE(TryParseDateTimeByFormat(QStringLiteral("1899/12/29 06:00"),
                                         QStringLiteral("yyyy/mm/dd hh:nn"), s, v));
    // A TDateTime counts days from 1899-12-30, and its fraction is the time of day, counted away
    // from zero even for negative days. 29 December is day -1 and 06:00 is 0.25 of a day, which
    // gives -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(v, -1.25);
    // A part missing from the pattern gets a default, here day 1 of the month. The Japanese
    // characters need no quotes to be matched as literal text.
    ASSERT_TRUE(TryParseDateTimeByFormat(QStringLiteral("2024年3月"), QStringLiteral("yyyy年m月"), s, v));
    EXPECT_EQ(DateTimeToQDateTime(v).date(), QDate(2024, 3, 1));
}

// ---- numbers: the calculator computes

struct CalcCase {
    const char* Name;
    const char* Start;
    // Each character is one key press. Besides digits, point, operators and equals, N flips the
    // sign, B takes back the last digit (123B+1 is 12+1) and C drops the sum so far.
    const char* Keys;
    const char* Display;
    bool Error;
};

class Calculator : public ::testing::TestWithParam<CalcCase> {};

TEST_P(Calculator, Computes) {
    const CalcCase& c = GetParam();
    TGridCalculator calc;
    calc.Start(QString::fromLatin1(c.Start));
    calc.Press(QString::fromLatin1(c.Keys));
    EXPECT_EQ(calc.Error(), c.Error);
    // After an error only the error flag is compared, so the Display column of those cases has no
    // effect.
    if (!c.Error) {
        EXPECT_EQ(calc.Display(), QString::fromLatin1(c.Display));
    }
}

// A start value serves as the first operand, so 10 followed by +5= gives 15, but a digit pressed
// first replaces it and 7= gives 7. Of two operators in a row the later one counts, which makes
// 3+*2 equal 6, and a second equals does not repeat the addition, so 5+1== stays 6. The result of
// 0.1+0.2 must show as exactly 0.3. After a division by zero, operators and equals are ignored
// until a digit begins a new sum: 3+1= then gives 4.
INSTANTIATE_TEST_SUITE_P(
    Keys, Calculator,
    ::testing::Values(
        CalcCase{"Sum", "", "12+3=", "15", false}, CalcCase{"Quotient", "", "1/4=", "0.25", false},
        CalcCase{"DecimalFractions", "", "0.1+0.2=", "0.3", false},
        CalcCase{"LeftToRight", "", "2*3+4=", "10", false},
        CalcCase{"StartsFromTheCellValue", "10", "+5=", "15", false},
        CalcCase{"ANewNumberReplacesTheValue", "10", "7=", "7", false},
        CalcCase{"OperatorReplacesOperator", "", "3+*2=", "6", false},
        CalcCase{"RepeatedEquals", "", "5+1==", "6", false}, CalcCase{"SignChange", "", "4N-1=", "-5", false},
        CalcCase{"Backspace", "", "123B+1=", "13", false},
        CalcCase{"LeadingDecimalPoint", "", ".5*4=", "2", false}, CalcCase{"Clear", "", "9+9C2=", "2", false},
        CalcCase{"NegativeStart", "-2.5", "*2=", "-5", false},
        CalcCase{"DivisionByZero", "", "5/0=", "", true},
        CalcCase{"ErrorIgnoresOperators", "", "5/0=+*=", "", true},
        CalcCase{"NumberAfterErrorStartsAfresh", "", "5/0=3+1=", "4", false}),
    [](const ::testing::TestParamInfo<CalcCase>& info) { return std::string(info.param.Name); });

TEST(GridCalcEditor, TheCalculatorsResultGoesIntoTheEdit) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekCalc));
    editor->SetValue(qlonglong(12));
    editor->show();
    editor->ShowPopup();
    ASSERT_NE(editor->Popup(), nullptr);
    // The buttons are looked up by object name, "CalcKey_" plus the key, so renaming them breaks
    // this test. The calculator starts from the cell's 12, and 12+30 makes 42.
    for (const char* key : {"+", "3", "0", "="}) {
        auto* button =
            editor->Popup()->findChild<QToolButton*>(QStringLiteral("CalcKey_") + QLatin1String(key));
        ASSERT_NE(button, nullptr) << key;
        button->click();
    }
    EXPECT_EQ(editor->findChild<QLineEdit*>()->text(), QStringLiteral("42"));
    // The cell was loaded with an integer, but once changed the editor gives the number as text.
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("42")));
    // Keys typed into the open calculator work as its buttons do.
    QTest::keyClicks(editor->Popup(), QStringLiteral("*2"));
    // Return works as equals and also closes the popup. The calculator still holds 42 from the
    // buttons, so *2 leaves 84 in the edit.
    QTest::keyClick(editor->Popup(), Qt::Key_Return);
    EXPECT_FALSE(editor->Popup()->isVisible());
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("84")));
}

TEST(GridCalcEditor, ClearedNumberIsNull) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekCalc));
    editor->SetValue(1.5);
    auto* edit = editor->findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), QStringLiteral("1.5"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Deleting the number is a change like any other, and the empty edit then reads as NULL, not
    // as zero or an empty string.
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(editor->Value().isValid());
}

// ---- memo popup

TEST(GridMemoEditor, CtrlEnterInThePopupCommitsTheText) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekMemo));
    editor->SetValue(QStringLiteral("一行目"));
    editor->show();
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QSignalSpy cancels(editor.get(), &TGridInplaceEditor::Cancel);
    QTest::keyClick(editor->findChild<QLineEdit*>(), Qt::Key_Return); // opens the popup
    ASSERT_NE(editor->Popup(), nullptr);
    ASSERT_TRUE(editor->Popup()->isVisible());
    auto* memo = editor->Popup()->findChild<QPlainTextEdit*>();
    // The break has to land after the loaded text, so this also relies on the popup opening with
    // the cursor at the end. With the cursor at the start, the final comparison would fail.
    QTest::keyClick(memo, Qt::Key_Return); // a line break, no commit
    memo->insertPlainText(QStringLiteral("二行目"));
    EXPECT_EQ(commits.count(), 0);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    // Exactly one commit and no cancel also means that closing the popup sends no further signal
    // of its own.
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_FALSE(editor->Popup()->isVisible());
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("一行目\n二行目")));
}

TEST(GridMemoEditor, EscapeClosesThePopupFirstAndOkCommits) {
    auto editor = Make(ColumnOf(TGridEditorKind::ekMemo));
    editor->SetValue(QVariant());
    editor->show();
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QSignalSpy cancels(editor.get(), &TGridInplaceEditor::Cancel);
    editor->ShowPopup();
    auto* memo = editor->Popup()->findChild<QPlainTextEdit*>();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    // With the popup open, Escape closes just the popup and sends no cancel, so the edit of the
    // cell goes on.
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(editor->Popup()->isVisible());
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_FALSE(editor->Value().isValid()); // the popup's text was dropped
    // The memo pointer from the first opening is used again, so the popup has to be hidden and
    // reused, not deleted. Opening it also reloads the editor's value: if "abc" were still in the
    // memo, the result would not be plain "xyz".
    editor->ShowPopup();
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    editor->Popup()->findChild<QPushButton*>(QStringLiteral("MemoOK"))->click();
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(editor->Value(), QVariant(QStringLiteral("xyz")));
}

// ---- the ellipsis button

TEST(GridBlobEditor, TheEllipsisCallsTheOwnerWithTheColumn) {
    TGridColumn column = ColumnOf(TGridEditorKind::ekBlob);
    // Starts at -1, which is no column index, so a callback that did not run cannot pass for one
    // that did.
    int clicked = -1;
    column.Properties.OnButtonClick = [&](int c) { clicked = c; };
    auto editor = Make(column);
    // The index is handed to the editor separately from the column, and the button passes it on to
    // the callback. The click itself leaves the value alone.
    editor->SetColumnIndex(7);
    editor->SetValue(QByteArray("abc"));
    auto* button = editor->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(clicked, 7);
    EXPECT_EQ(editor->Value(), QVariant(QByteArray("abc")));
}

TEST(GridTextEditor, AnEllipsisOnlyWhenTheColumnAsks) {
    TGridColumn column = ColumnOf(TGridEditorKind::ekText);
    // The editor is a temporary that is destroyed at the end of the statement, so the button
    // pointer may only be compared with null here and not kept. A new editor is made after the
    // column's flag changes.
    EXPECT_EQ(Make(column)->findChild<QToolButton*>(), nullptr);
    column.Properties.EllipsisButton = true;
    EXPECT_NE(Make(column)->findChild<QToolButton*>(), nullptr);
}

} // namespace
