/*
 * Checks the message and input dialogs, the version strings and three parsers from text to date
 * and time. Dialog tests queue the user's answers in ScriptedDialogs(), call the function, and
 * then read from Shown() what was displayed; an answer has to be queued before the call that uses
 * it up. Parser tests run tables of texts, where a null expectation means that the parser must
 * throw. The application title, the application name and FormatSettings() are shared by the whole
 * process, so a test that changes them puts them back before it ends.
 */
#include "Project/Main/foundation/MessageDialogs.h"

#include "tests/support/ScriptedDialogService.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// ---- ShowExceptionMessage ------------------------------------------------------------------

struct ChainCase {
    const char* Name;
    std::vector<const char*> Chain; // outermost first
    // The whole text expected in the dialog, including a full stop the function adds.
    const char* Shown;
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.Name;
}

// Adds nothing to the base; it only ties the parameter type to a suite name.
class ShowExceptionMessageTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ShowExceptionMessageTest, ShowsInnermostMessageUnderApplicationTitle) {
    const ChainCase& c = GetParam();
    std::shared_ptr<const Exception> inner;
    // Goes from the innermost message outwards, because each exception needs its inner one ready.
    // For {"outer", "inner"} the first turn makes "inner" with no inner exception and the second
    // makes "outer" holding it, so the pointer ends at the outermost. Clone is needed since e dies
    // with each turn, and the chain must have at least one entry because the pointer is
    // dereferenced below.
    for (auto it = c.Chain.rbegin(); it != c.Chain.rend(); ++it) {
        Exception e(QString::fromUtf8(*it));
        e.SetInnerException(inner);
        inner = e.Clone();
    }
    SetApplicationTitle("Orvanta テスト");
    ScriptedDialogs().ExpectMessage(mrOk);
    ShowExceptionMessage(*inner);
    // Cleared before the fatal assertion, which would leave the function and carry the title into
    // later tests.
    SetApplicationTitle(QString());
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& d = ScriptedDialogs().Shown()[0];
    EXPECT_EQ(d.Text, QString::fromUtf8(c.Shown));
    EXPECT_EQ(d.Caption, "Orvanta テスト");
    EXPECT_EQ(d.DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(d.Buttons, TMsgDlgButtons{TMsgDlgBtn::mbOK});
}

// Two rules meet here. The innermost message is shown, but if it is empty the outermost one is
// taken, not the next one out: {"outer", "middle", ""} gives "outer.". Then a full stop is added
// after a letter, a digit or a Japanese character, including the Japanese full stop, while a text
// ending in ".", ")", "!" or a blank stays as it is. An empty text stays empty.
const ChainCase chainCases[] = {
    {"DepthOneLetter", {"failed"}, "failed."},
    {"DepthOneJapaneseWithoutStop", {"接続できません"}, "接続できません."},
    {"DepthTwoShowsInner", {"outer", "inner"}, "inner."},
    {"DepthThreeShowsInnermost", {"outer", "middle", "innermost"}, "innermost."},
    {"EmptyInnermostShowsOuter", {"outer", "middle", ""}, "outer."},
    {"EndsWithJapaneseStop", {"x", "保存できません。"}, "保存できません。."},
    {"EndsWithDigit", {"code 5"}, "code 5."},
    {"EndsWithFullStop", {"done."}, "done."},
    {"EndsWithParenthesis", {"x", "failed (42)"}, "failed (42)"},
    {"EndsWithExclamation", {"stop!"}, "stop!"},
    {"EndsWithSpace", {"trailing "}, "trailing "},
    {"AllEmpty", {"", ""}, ""},
    {"SingleEmpty", {""}, ""},
};

// The generator turns Name into part of the test name, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Chains, ShowExceptionMessageTest, ::testing::ValuesIn(chainCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ShowExceptionMessage, CaptionDefaultsToApplicationName) {
    // With no title set, the caption has to come from QCoreApplication instead.
    SetApplicationTitle(QString());
    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("OrvantaApp");
    ScriptedDialogs().ExpectMessage(mrOk);
    // A standard exception is accepted too, and gets the same full stop as the others.
    ShowExceptionMessage(std::runtime_error("plain"));
    // Restored before the fatal assertion so that a failure cannot leave the changed name behind.
    QCoreApplication::setApplicationName(saved);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Caption, "OrvantaApp");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, "plain.");
}

TEST(ShowExceptionMessage, RaisedChainKeepsInnermost) {
    try {
        try {
            throw EConvertError("'abc' は正しい日付ではありません");
        } catch (...) {
            // Called inside the handler, where the conversion error is still the current exception
            // and can become the inner one of the exception thrown here.
            RaiseOuterException(Exception("貼り付けできません。"));
        }
    } catch (const Exception& e) {
        // The text is the inner one, with a full stop added because it ends in a Japanese letter.
        EXPECT_EQ(ExceptionMessageText(e), "'abc' は正しい日付ではありません.");
    }
}

// ---- dialogs ---------------------------------------------------------------------------------

TEST(MyMessageDlg, PassesKindButtonsHelpAndReturnsAnswer) {
    ScriptedDialogs().ExpectMessage(mrCancel);
    EXPECT_EQ(MyMessageDlg("続行しますか？", TMsgDlgType::mtWarning, mbOKCancel, 12), mrCancel);
    // Each answer is queued just before its call, and both dialogs stay in Shown() in the order of
    // the calls.
    ScriptedDialogs().ExpectMessage(IDYES);
    EXPECT_EQ(MyMessageBox("本文", "題名", MB_YESNO | MB_ICONQUESTION), IDYES);
    const auto& shown = ScriptedDialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "続行しますか？");
    EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown[0].Buttons, mbOKCancel);
    EXPECT_EQ(shown[0].HelpCtx, 12);
    // The dialog form has no caption argument and hands on an empty caption, unlike the message
    // box, which passes its title.
    EXPECT_EQ(shown[0].Caption, "");
    EXPECT_EQ(shown[1].Kind, TShownDialog::MessageBox);
    EXPECT_EQ(shown[1].Caption, "題名");
    EXPECT_EQ(shown[1].Flags, MB_YESNO | MB_ICONQUESTION);
    // The message box takes its kind from the icon flag: MB_ICONQUESTION is recorded as a
    // confirmation.
    EXPECT_EQ(shown[1].DlgType, TMsgDlgType::mtConfirmation);
}

TEST(MyInputQuery, CancelledLeavesValueAndOkReplacesIt) {
    QString value = "元の値";
    // The false makes the user cancel after typing, so the typed text is there but must not reach
    // the variable.
    ScriptedDialogs().ExpectInput({"入力した値"}, false);
    EXPECT_FALSE(MyInputQuery("名前", "新しい名前:", value));
    EXPECT_EQ(value, "元の値");

    ScriptedDialogs().ExpectInput({"入力した値"});
    EXPECT_TRUE(MyInputQuery("名前", "新しい名前:", value));
    EXPECT_EQ(value, "入力した値");

    const auto& shown = ScriptedDialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Caption, "名前");
    EXPECT_EQ(shown[0].Prompts, QStringList{"新しい名前:"});
    // The dialog opens with the variable's current content as its first value.
    EXPECT_EQ(shown[0].Values, QStringList{"元の値"});
}

TEST(MyInputQuery, SeveralPromptsWithCloseQuery) {
    QStringList values{"host", "5432"};
    // One call uses up both queued inputs: the check refuses the first, the dialog stays open, and
    // the second is accepted.
    ScriptedDialogs().ExpectInput({"db", "port?"}); // refused: not a number
    ScriptedDialogs().ExpectInput({"db", "6543"});
    QStringList checked;
    // Runs on each attempt to confirm and receives all values, not only the changed one. Returning
    // false refuses the input; "port?" fails the conversion and "6543" passes, which leaves both
    // in checked.
    const bool ok = MyInputQuery("接続", {"サーバー", "ポート"}, values, [&](const QStringList& v) {
        checked << v[1];
        bool isNumber = false;
        v[1].toInt(&isNumber);
        return isNumber;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(values, (QStringList{"db", "6543"}));
    EXPECT_EQ(checked, (QStringList{"port?", "6543"}));
    // Two prompts need two values. The assignment shortens the list to one and passes that same
    // list on, so the counts differ and the call throws.
    EXPECT_THROW(MyInputQuery("x", {"a", "b"}, values = {"1"}), EArgumentException);
}

TEST(ConfirmClose, NoForbidsClosingAndYesLeavesIt) {
    QObject form;
    // A plain object with a windowTitle property is enough for a form, as the caption is read from
    // that property; no widget is needed.
    form.setProperty("windowTitle", "テーブルコピー");
    bool canClose = true;
    ScriptedDialogs().ExpectMessage(mrYes);
    ConfirmClose(&form, canClose);
    EXPECT_TRUE(canClose);
    ScriptedDialogs().ExpectMessage(mrNo);
    ConfirmClose(&form, canClose);
    EXPECT_FALSE(canClose);
    // The flag is only ever lowered, never raised, by the question.
    canClose = false;
    ScriptedDialogs().ExpectMessage(mrYes);
    ConfirmClose(&form, canClose);
    EXPECT_FALSE(canClose) << "Yes does not overrule an earlier refusal";

    const auto& shown = ScriptedDialogs().Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Text, "終了してよろしいですか？");
    EXPECT_EQ(shown[0].Caption, "テーブルコピー");
    EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(shown[0].Buttons, mbYesNo);
}

TEST(ConfirmClose, UnexpectedQuestionFailsTheTest) {
    bool canClose = true;
    // No answer is queued, so the dialog service reports a test failure that contains the
    // question. The macro catches that failure and turns it into the expected outcome. This
    // overload takes the caption itself instead of a form.
    EXPECT_NONFATAL_FAILURE(ConfirmClose("窓", canClose), "終了してよろしいですか？");
    EXPECT_FALSE(canClose) << "a dismissed question keeps the window open";
}

// ---- version ---------------------------------------------------------------------------------

TEST(VersionInfo, EntriesComeFromTheProjectVersion) {
    EXPECT_EQ(GetVersionInfoString(3), "0.1.0.1");  // FileVersion
    EXPECT_EQ(GetVersionInfoString(10), "0.1.0.1"); // ProductVersion
    EXPECT_EQ(GetVersionInfoString(9), "Orvanta");  // ProductName
    EXPECT_EQ(GetVersionInfoString(4), "Orvanta");  // InternalName
    EXPECT_EQ(GetVersionInfoString(1), "");         // CompanyName: not defined
    // An index outside the entries gives the same empty string as an entry without a value; it
    // does not throw.
    EXPECT_EQ(GetVersionInfoString(-1), "");
    EXPECT_EQ(GetVersionInfoString(12), "");
    QString major, minor, release, build;
    // Splits the version at its points into four texts, which are compared as texts and not as
    // numbers.
    GetExeVersion(major, minor, release, build);
    EXPECT_EQ((QStringList{major, minor, release, build}), (QStringList{"0", "1", "0", "1"}));
}

// ---- date-time parsers ---------------------------------------------------------------------

QString show(TDateTime v) {
    return FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", v, DefaultFormatSettings());
}

// Shared by the three parser suites, which differ in how strictly they check the error.
struct TextCase {
    const char* Name;
    const char* Text;
    const char* Expected; // "yyyy/mm/dd hh:nn:ss.zzz", or nullptr: raises with the text as message
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.Name;
}

class FlexibleStrToDateTimeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FlexibleStrToDateTimeTest, Parses) {
    const TextCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    if (c.Expected) {
        EXPECT_EQ(show(FlexibleStrToDateTime(text)), QString::fromUtf8(c.Expected));
        return;
    }
    try {
        FlexibleStrToDateTime(text);
        // Reached only when the parser accepts a text it should refuse.
        ADD_FAILURE() << "no error for " << c.Text;
    } catch (const EConvertError& e) {
        // The message must be the text as given, with its blanks: three blanks come back as three
        // blanks.
        EXPECT_EQ(e.Message(), text);
    }
}

// One kind of separator must be used throughout: "2024/3/5" and "2024-3-5" are read, "2024/3-5" is
// refused. Outer blanks are ignored, a year of two digits such as 24 becomes 2024, and a missing
// time or missing seconds count as zero.
const TextCase flexibleCases[] = {
    {"SlashSeconds", "2024/3/5 14:07:09", "2024/03/05 14:07:09.000"},
    {"SlashMinutes", "2024/03/05 14:07", "2024/03/05 14:07:00.000"},
    {"SlashDate", "2024/3/5", "2024/03/05 00:00:00.000"},
    {"HyphenSeconds", "2024-3-5 14:07:09", "2024/03/05 14:07:09.000"},
    {"HyphenMinutes", "2024-03-05 14:07", "2024/03/05 14:07:00.000"},
    {"HyphenDateWithBlanks", "  2024-3-5  ", "2024/03/05 00:00:00.000"},
    {"TwoDigitYearSlash", "24/3/5", "2024/03/05 00:00:00.000"},
    {"TwoDigitYearHyphen", "24-3-5", "2024/03/05 00:00:00.000"},
    {"Milliseconds", "2024/3/5 14:07:09.250", "2024/03/05 14:07:09.250"},
    {"MonthThirteen", "2024/13/1", nullptr},
    {"Letters", "abc", nullptr},
    {"Blank", "   ", nullptr},
    {"Empty", "", nullptr},
    {"MixedSeparators", "2024/3-5", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Texts, FlexibleStrToDateTimeTest, ::testing::ValuesIn(flexibleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class JapaneseStrToDateTimeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JapaneseStrToDateTimeTest, Parses) {
    const TextCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    if (c.Expected) {
        EXPECT_EQ(show(JapaneseStrToDateTime(text)), QString::fromUtf8(c.Expected));
        return;
    }
    try {
        JapaneseStrToDateTime(text);
        ADD_FAILURE() << "no error for " << c.Text;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), text);
    }
}

// Adds the year, month and day signs to the forms with slashes and hyphens. The parts are still
// checked as a date: 30 February is refused although its form is right.
const TextCase japaneseCases[] = {
    {"KanjiDate", "2024年3月5日", "2024/03/05 00:00:00.000"},
    {"KanjiDateAndTime", "2024年3月5日 14:07:09", "2024/03/05 14:07:09.000"},
    {"Hyphens", "2024-03-05", "2024/03/05 00:00:00.000"},
    {"HyphensWithMilliseconds", "2024-03-05 14:07:09.123", "2024/03/05 14:07:09.123"},
    {"Slashes", "2024/3/5 9:05", "2024/03/05 09:05:00.000"},
    {"MonthThirteen", "2024/13/1", nullptr},
    {"KanjiInvalidDay", "2024年2月30日", nullptr},
    {"Blank", " ", nullptr},
    {"Letters", "三月五日", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Texts, JapaneseStrToDateTimeTest, ::testing::ValuesIn(japaneseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(JapaneseStrToDateTime, ReadsWithProcessWideSettings) {
    // A copy of the shared settings, since FormatSettings() gives access to the object the whole
    // process uses. The last line of the test writes it back.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings s = saved;
    s.ShortDateFormat = "dd/MM/yyyy"; // day first: the text's order follows the process-wide format
    FormatSettings() = s;
    // With the day first, 5/3 is 5 March; with the year first this text would have no valid
    // reading in the same order.
    EXPECT_EQ(show(JapaneseStrToDateTime("5/3/2024")), "2024/03/05 00:00:00.000");
    s.DateSeparator = '.'; // the text's separators become "/", which no longer match
    FormatSettings() = s;
    EXPECT_THROW(JapaneseStrToDateTime("2024年3月5日"), EConvertError);
    FormatSettings() = saved;
}

class SQLTimeStampTest : public ::testing::TestWithParam<TextCase> {};

// Here only the type of the error is checked, not its message.
TEST_P(SQLTimeStampTest, Parses) {
    const TextCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    if (c.Expected)
        EXPECT_EQ(show(SQLTimeStampStrToDateTime(text)), QString::fromUtf8(c.Expected));
    else
        EXPECT_THROW(SQLTimeStampStrToDateTime(text), EConvertError);
}

// A fixed form with hyphens and a full time; a date alone, slashes or text after the time are
// refused. The fraction counts as a decimal part of a second: ".5" is 500 milliseconds, ".045" is
// 45, and ".123456" is cut to 123. Hour 24 is out of range.
const TextCase sqlCases[] = {
    {"Seconds", "2024-03-05 14:07:09", "2024/03/05 14:07:09.000"},
    {"Milliseconds", "2024-03-05 14:07:09.045", "2024/03/05 14:07:09.045"},
    {"OneFractionDigit", "2024-03-05 14:07:09.5", "2024/03/05 14:07:09.500"},
    {"Microseconds", " 2024-03-05 14:07:09.123456 ", "2024/03/05 14:07:09.123"},
    {"UnpaddedParts", "2024-3-5 4:07:09", "2024/03/05 04:07:09.000"},
    {"DateOnly", "2024-03-05", nullptr},
    {"SlashDate", "2024/03/05 14:07:09", nullptr},
    {"BadMonth", "2024-13-05 14:07:09", nullptr},
    {"BadHour", "2024-03-05 24:00:00", nullptr},
    {"TrailingText", "2024-03-05 14:07:09 x", nullptr},
    {"Empty", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Texts, SQLTimeStampTest, ::testing::ValuesIn(sqlCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
