// Connection strings as OLE DB reads them, as the layer writes them back, and as messages show
// them (passwords masked).
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ado/AdoConnection.h"
#include "Platform/Ado/AdoDataSet.h"
#include "Platform/Ado/AdoProviders.h"
#include "Platform/Data/Field.h"
#include "Platform/Secret/Secret.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/Growth.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Stress.h"
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>

namespace {

// Flattens items to one string, so that a single comparison covers their number, order, keys and
// values. Nothing is escaped: a '|' or a bracket inside a key or value could make two different
// lists look alike, so test data should avoid them.
std::string Shown(const std::vector<TAdoConnectionItem>& items) {
    std::string out;
    for (const auto& i : items)
        out += "[" + i.Key.toStdString() + "|" + i.Value.toStdString() + "]";
    return out;
}

struct TSplitCase {
    const char* Name;
    const char* Text;
    const char* Items; // "[key|value]..."
    // False marks a malformed text. Items still lists what must be read from it, since a bad item
    // does not stop the reading.
    bool Ok;
};

class AdoSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(AdoSplit, ItemsAreReadAsOleDbReadsThem) {
    const TSplitCase& c = GetParam();
    // Starts as the opposite of what is expected, so a split that forgets to set the flag fails
    // the check below.
    bool ok = !c.Ok;
    const auto items = AdoSplitConnectionString(QString::fromUtf8(c.Text), &ok);
    EXPECT_EQ(Shown(items), std::string(c.Items)) << c.Text;
    EXPECT_EQ(ok, c.Ok) << c.Text;
}

// The last column is false where the text is broken, and the items show how it is read all the
// same. In `A="abc;B=2` the quote never closes, so A takes `abc;B=2` and there is no item B. In
// `A="x"y;B=2` the stray y is dropped and B is still read. An item without '=' is left out of the
// list.
const TSplitCase kSplitCases[] = {
    {"Plain", "Provider=MSDASQL;Data Source=x", "[Provider|MSDASQL][Data Source|x]", true},
    {"BlanksAroundKeysAndValues", "  Provider = MSDASQL ;  Data Source = my dsn  ",
     "[Provider|MSDASQL][Data Source|my dsn]", true},
    {"DoubleQuotesHoldSemicolons", "Extended Properties=\"Excel 8.0;HDR=Yes;IMEX=1\";A=1",
     "[Extended Properties|Excel 8.0;HDR=Yes;IMEX=1][A|1]", true},
    {"SingleQuotesHoldSemicolons", "Password='a;b';User ID=u", "[Password|a;b][User ID|u]", true},
    {"DoubledDoubleQuote", "Password=\"a\"\"b\"", "[Password|a\"b]", true},
    {"DoubledSingleQuote", "Password='it''s'", "[Password|it's]", true},
    {"OtherQuoteInsideQuotes", "Password=\"it's\";X='say \"hi\"'", "[Password|it's][X|say \"hi\"]", true},
    {"BlanksInsideQuotesKept", "A=\"  x  \"", "[A|  x  ]", true},
    {"BracesHoldSemicolons", "Extended Properties={DSN=x;UID=y};B=2",
     "[Extended Properties|DSN=x;UID=y][B|2]", true},
    {"DoubledClosingBrace", "PWD={a}}b}", "[PWD|a}b]", true},
    {"DoubledEqualsBelongsToTheKey", "a==b=c", "[a=b|c]", true},
    {"EqualsInsideAValue", "A=b=c", "[A|b=c]", true},
    {"EmptyItemsSkipped", ";;A=1;;B=2;", "[A|1][B|2]", true},
    {"EmptyValue", "A=;B=2", "[A|][B|2]", true},
    {"ItemWithoutEquals", "A=1;junk;B=2", "[A|1][B|2]", false},
    {"UnterminatedQuoteTakesTheRest", "A=\"abc;B=2", "[A|abc;B=2]", false},
    {"TextAfterClosingQuote", "A=\"x\"y;B=2", "[A|x][B|2]", false},
    {"UnterminatedBrace", "A={abc;B=2", "[A|abc;B=2]", false},
    {"RepeatsKeptInOrder", "User ID=a;user id=b", "[User ID|a][user id|b]", true},
};
// The name column becomes the test's suffix, so gtest needs each name to be unique in its table
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, AdoSplit, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<TSplitCase>& i) {
                             return std::string(i.param.Name);
                         });

// Keys match in any case. Of `User ID=a` and the later `user id=b` the value is b, but of two
// providers the first counts, so `PROVIDER=Second` changes nothing.
TEST(AdoConnectionString, TheLastOccurrenceOfAKeyWinsButTheFirstProviderDoes) {
    const QString text = QStringLiteral("Provider=First;User ID=a;Data Source=x;user id=b;PROVIDER=Second");
    EXPECT_EQ(AdoConnectionStringValue(text, QStringLiteral("USER ID")), QStringLiteral("b"));
    EXPECT_EQ(AdoConnectionStringValue(text, QStringLiteral("provider")), QStringLiteral("First"));
    // An empty and a null QString compare equal, so this does not tell a missing key from one with
    // an empty value.
    EXPECT_EQ(AdoConnectionStringValue(text, QStringLiteral("Missing")), QString());
    // The value of the last item needs no semicolon after it.
    EXPECT_EQ(
        AdoConnectionStringValue(QStringLiteral("A=1;Data Source=c:\\x.xls"), QStringLiteral("data source")),
        QStringLiteral("c:\\x.xls"));
}

// In `A=1;B=2;a=3` the last A is the one that counts. It gets the 9 in its place and keeps its own
// spelling `a`, and the first A goes. A key that is not there yet, like C, is added at the end.
TEST(AdoConnectionString, SetItemValueReplacesTheCountingOccurrenceAndDropsTheOthers) {
    auto items = AdoSplitConnectionString(QStringLiteral("A=1;B=2;a=3"));
    AdoSetItemValue(items, QStringLiteral("A"), QStringLiteral("9"));
    EXPECT_EQ(Shown(items), "[B|2][a|9]");
    AdoSetItemValue(items, QStringLiteral("C"), QStringLiteral("x"));
    EXPECT_EQ(Shown(items), "[B|2][a|9][C|x]");
}

struct TQuoteCase {
    const char* Name;
    const char* Value;
    const char* Written;
};
class AdoQuote : public testing::TestWithParam<TQuoteCase> {};

// Checks the exact quoting first, then puts the value between two other attributes. A value that
// broke out of its quotes would change the number of items or what the neighbours hold.
TEST_P(AdoQuote, AValueIsWrittenSoItReadsBackAsItself) {
    const TQuoteCase& c = GetParam();
    const QString value = QString::fromUtf8(c.Value);
    EXPECT_EQ(AdoQuoteValue(value), QString::fromUtf8(c.Written));
    // Whatever the value holds, it stays one attribute and reads back unchanged.
    const QString text = AdoJoinConnectionString({{"Provider", "Microsoft.ACE.OLEDB.12.0"},
                                                  {"Data Source", value},
                                                  {"Persist Security Info", "False"}});
    bool ok = false;
    const auto items = AdoSplitConnectionString(text, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    // Fatal, because the next line indexes items[1].
    ASSERT_EQ(items.size(), 3u) << text.toStdString();
    EXPECT_EQ(items[1].Value, value);
    EXPECT_EQ(AdoConnectionStringValue(text, "Provider"), QStringLiteral("Microsoft.ACE.OLEDB.12.0"));
}

// Quotes are added just where the reading needs them. Double quotes come first, single ones when
// the value holds a double quote but no single one, and with both kinds the inner double quotes
// are doubled: `a"b'c;...` becomes `"a""b'c;..."`. A leading '=' needs quotes because
// `Key==abc123` would be read as a doubled '=' belonging to the key. A leading brace would open a
// braced value, and blanks at the ends would be trimmed.
const TQuoteCase kQuoteCases[] = {
    {"Plain", "C:\\data\\book1.xlsx", "C:\\data\\book1.xlsx"},
    {"Semicolon", "C:\\a;Provider=Evil\\b.xls", "\"C:\\a;Provider=Evil\\b.xls\""},
    {"DoubleQuote", "a\"b;c", "'a\"b;c'"},
    {"SingleQuote", "it's", "\"it's\""},
    {"BothQuotes", "a\"b'c;Provider=Evil", "\"a\"\"b'c;Provider=Evil\""},
    {"LeadingBrace", "{x}", "\"{x}\""},
    {"LeadingBlank", " x", "\" x\""},
    {"TrailingBlank", "x ", "\"x \""},
    {"Empty", "", ""},
    {"EqualsNeedsNothing", "a=b", "a=b"},
    {"LeadingEquals", "=abc123", "\"=abc123\""},
    {"OnlyEquals", "==", "\"==\""},
};
INSTANTIATE_TEST_SUITE_P(Cases, AdoQuote, testing::ValuesIn(kQuoteCases),
                         [](const testing::TestParamInfo<TQuoteCase>& i) {
                             return std::string(i.param.Name);
                         });

// A single '=' would end the key after `a` and give the value `b=c`.
TEST(AdoConnectionString, AKeyWithEqualsIsWrittenWithTheEqualsDoubled) {
    const QString text = AdoJoinConnectionString({{"a=b", "c"}});
    EXPECT_EQ(text, QStringLiteral("a==b=c"));
    EXPECT_EQ(Shown(AdoSplitConnectionString(text)), "[a=b|c]");
}

struct TMaskCase {
    const char* Name;
    const char* Text;
    const char* Secret; // must not stay
    const char* Kept;   // must stay
};
class AdoMask : public testing::TestWithParam<TMaskCase> {};

// Kept guards against a mask that passes by wiping the whole text, and the stars show that a
// password leaves a mark. From the removing function the test asks just that the secret is gone.
TEST_P(AdoMask, PasswordValuesNeverReachTheMaskedText) {
    const TMaskCase& c = GetParam();
    const QString masked = AdoMaskConnectionString(QString::fromUtf8(c.Text));
    EXPECT_FALSE(masked.contains(QString::fromUtf8(c.Secret))) << masked.toStdString();
    EXPECT_TRUE(masked.contains(QString::fromUtf8(c.Kept))) << masked.toStdString();
    EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
    const QString removed = AdoRemovePasswordItems(QString::fromUtf8(c.Text));
    EXPECT_FALSE(removed.contains(QString::fromUtf8(c.Secret))) << removed.toStdString();
}

// Where a value holds a ';', Secret is the part after it, so a mask that stops at the first ';'
// fails. Malformed texts count too: `stray9` after a closing quote is not part of the value the
// split returns, yet it stands in the text and must go. `Password==abc123` reads as a key with a
// doubled '=' and no value, and is hidden as well. The last row nests more deeply than the reader
// follows, and must still not show its password.
const TMaskCase kMaskCases[] = {
    {"Password", "Provider=MSDASQL;Password=hunter2;User ID=u", "hunter2", "User ID=u"},
    {"Pwd", "DSN=x;PWD=hunter2", "hunter2", "DSN=x"},
    {"AnyCase", "dsn=x;pAsSwOrD=hunter2", "hunter2", "dsn=x"},
    {"JetDatabasePassword",
     "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=hunter2;Data Source=a.mdb", "hunter2",
     "Data Source=a.mdb"},
    {"KeyContainingPwd", "MyPwdKey=hunter2;A=1", "hunter2", "A=1"},
    {"QuotedWithSemicolon", "Password='hun;ter2';A=1", "ter2", "A=1"},
    {"Braced", "PWD={hun;ter2};A=1", "ter2", "A=1"},
    {"NestedInExtendedProperties", "Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=hunter2\"", "hunter2",
     "DSN=x"},
    {"Unterminated", "A=1;Password=\"hunter2;B=2", "hunter2", "A=1"},
    {"Repeated", "PWD=first1;PWD=second2;A=1", "first1", "A=1"},
    {"TextAfterClosingQuote", "PWD=\"abc\"stray9;A=1", "stray9", "A=1"},
    {"ValueStartingWithEqualsAsAnOlderVersionWroteIt", "A=1;Password==abc123;B=2", "abc123", "B=2"},
    {"BareItemNamingAPassword", "A=1;PWD secret7;B=2", "secret7", "B=2"},
    {"NestedAfterABareItem",
     "Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"Excel 8.0;HDR=Yes;PWD=xl5\"", "xl5",
     "Excel 8.0;HDR=Yes"},
    {"NestedTwice", "Extended Properties=\"DSN=x;Extended Properties='DSN=y;PWD=deep7'\";A=1", "deep7",
     "A=1"},
    {"NestedPastTheDepthRead", "A=1;Extended Properties={a={a={a={a={a={a={a={a={a={a={a={a={PWD=deep8",
     "deep8", "A=1"},
};
INSTANTIATE_TEST_SUITE_P(Cases, AdoMask, testing::ValuesIn(kMaskCases),
                         [](const testing::TestParamInfo<TMaskCase>& i) {
                             return std::string(i.param.Name);
                         });

// Generated values and keys of every awkward shape: what join writes, split reads back item for
// item, and the mask hides every password among them, nested ones too.
class AdoGenerated {
public:
    // The seed fixes the numbers drawn, so a failing round can be run again. Picks are made with
    // %, since the standard's distributions may give different results in different libraries.
    explicit AdoGenerated(unsigned seed) : FRandom(seed) {}
    // Glues zero to six random pieces together, so empty texts occur and delimiters meet in odd
    // runs such as `=` followed by `==`. With keyShaped set, the text is cut down to what a key
    // can hold.
    QString Text(bool keyShaped) {
        // The characters the split gives a meaning to, among plain text, blanks, a line break and
        // a non-ASCII letter. None holds '|' or a bracket, which keeps the output of Shown
        // unambiguous.
        static const char16_t* const pieces[] = {u"a",  u"Z9", u" ", u"\t", u";",      u"=",    u"==",
                                                 u"\"", u"'",  u"{", u"}",  u"\u65E5", u"\r\n", u"Excel 8.0"};
        QString out;
        const int n = int(FRandom() % 7);
        for (int i = 0; i < n; ++i)
            out += QString::fromUtf16(pieces[FRandom() % std::size(pieces)]);
        if (!keyShaped)
            return out;
        out.remove(u';'); // a key can never hold ';'
        // Blanks around a key are dropped on reading, so a key with blanks at its ends could not
        // come back as it was. What is left may be empty, and then "k" stands in.
        out = out.trimmed();
        return out.isEmpty() ? QStringLiteral("k") : out;
    }
    // Makes one to five items, about a third of them under a password key. It can happen that none
    // holds the secret, and the callers' checks then hold trivially for those items.
    std::vector<TAdoConnectionItem> Items(const QString& secret) {
        static const char* const passwordKeys[] = {"Password", "PWD", "Jet OLEDB:Database Password"};
        std::vector<TAdoConnectionItem> items;
        const int n = 1 + int(FRandom() % 5);
        for (int i = 0; i < n; ++i) {
            // The secret gets random text on both sides, so it may follow a quote, a ';' or a line
            // break inside the value. The other keys begin with "x", and no piece spells a
            // password key, so the secret stands under password keys alone.
            if (FRandom() % 3 == 0)
                items.push_back(
                    {QString::fromLatin1(passwordKeys[FRandom() % 3]), Text(false) + secret + Text(false)});
            else
                items.push_back({QStringLiteral("x") + Text(true), Text(false)});
        }
        return items;
    }
    // Lets a test draw its own choices from the same sequence, so that one seed decides the whole
    // run.
    unsigned Next() { return unsigned(FRandom()); }

private:
    std::mt19937 FRandom;
};

// Keys may repeat here, "k" above all. The comparison still holds because join and split keep each
// item in its place instead of merging equal keys.
TEST(AdoConnectionString, EveryValueJoinWritesSplitsBackAsItWas) {
    AdoGenerated gen(47);
    for (int round = 0; round < 3000; ++round) {
        std::vector<TAdoConnectionItem> items;
        const int n = 1 + int(gen.Next() % 5);
        for (int i = 0; i < n; ++i)
            items.push_back({gen.Text(true), gen.Text(false)});
        const QString text = AdoJoinConnectionString(items);
        bool ok = false;
        const auto back = AdoSplitConnectionString(text, &ok);
        // Join must not write anything the split calls malformed, even if the items were to come
        // out right.
        ASSERT_TRUE(ok) << text.toStdString();
        ASSERT_EQ(Shown(back), Shown(items)) << text.toStdString();
        // A value of its own is one too.
        ASSERT_EQ(Shown(AdoSplitConnectionString(QStringLiteral("k=") + AdoQuoteValue(items[0].Value))),
                  Shown({{QStringLiteral("k"), items[0].Value}}));
    }
}

TEST(AdoConnectionString, TheMaskHidesEveryGeneratedPasswordNestedOrNot) {
    AdoGenerated gen(4747);
    // No piece and no fixed key contains this text, so finding it in a result means that a
    // password got through.
    const QString secret = QStringLiteral("Q7zq");
    const int rounds = StressRounds(3000, 200000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<TAdoConnectionItem> items = gen.Items(secret);
        // Odd rounds add a nested string at the end, and each third round puts one nested twice at
        // the front. Round 0 has just the double one, round 1 just the single one, round 2 neither
        // and round 3 both.
        if (round % 2)
            items.push_back(
                {QStringLiteral("Extended Properties"), AdoJoinConnectionString(gen.Items(secret))});
        if (round % 3 == 0)
            items.insert(items.begin(),
                         {QStringLiteral("Extended Properties"),
                          AdoJoinConnectionString({{QStringLiteral("Extended Properties"),
                                                    AdoJoinConnectionString(gen.Items(secret))}})});
        // Join quotes the nested string as a value, so quotes inside it are quoted again. The mask
        // has to undo each level to find the passwords in it.
        const QString text = AdoJoinConnectionString(items);
        const QString masked = AdoMaskConnectionString(text);
        ASSERT_FALSE(masked.contains(secret)) << text.toStdString() << "\n" << masked.toStdString();
        ASSERT_FALSE(AdoRemovePasswordItems(text).contains(secret)) << text.toStdString();
        // The description too, line breaks wherever they fall (in keys, in values, nested ones
        // of nested ones), read as a string or as lines.
        ASSERT_FALSE(AdoRemovePasswordItemsFromDescription(text).contains(secret))
            << text.toStdString() << "\n->\n"
            << AdoRemovePasswordItemsFromDescription(text).toStdString();
        // And as one item per line, as option lines are written, each as join writes it.
        QStringList lines;
        // An item whose value has a line break spans several lines here, so the description cannot
        // take each line for a whole item.
        for (const TAdoConnectionItem& it : items)
            lines << AdoJoinConnectionString({it});
        const QString asLines = lines.join(u'\n');
        ASSERT_FALSE(AdoRemovePasswordItemsFromDescription(asLines).contains(secret))
            << asLines.toStdString() << "\n->\n"
            << AdoRemovePasswordItemsFromDescription(asLines).toStdString();
    }
}

TEST(AdoConnectionString, ADescriptionOfAStringWithAMultiLineValueHidesThePasswordsAfterIt) {
    // A value with a line break is written quoted, and the description reads such a string as one
    // string, not one item per line that would cut the value and miss what follows it.
    const QString text = AdoJoinConnectionString(
        {{QStringLiteral("Data Source"), QStringLiteral("a\nb")},
         {QStringLiteral("Password"), QStringLiteral("s3cret")},
         {QStringLiteral("Extended Properties"), QStringLiteral("x=1\n2;PWD=hidden2")}});
    // Makes sure that join did quote the line break, since the rest of the test is about such a
    // quoted value.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Data Source=\"a\nb\";"))) << text.toStdString();
    const QString shown = AdoRemovePasswordItemsFromDescription(text);
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cret"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("hidden2"))) << shown.toStdString();
    // The line break is still there, so the passwords were not hidden by cutting the text at the
    // first line.
    EXPECT_TRUE(shown.contains(QStringLiteral("a\nb"))) << shown.toStdString();
    EXPECT_EQ(AdoSplitConnectionString(text).at(0).Value, QStringLiteral("a\nb"));
}

// A string of many password items is masked, protected and scrubbed in time that grows with its
// length: four times as many items take about four times as long.
TEST(AdoConnectionString, ManyPasswordItemsAreHiddenInLinearTime) {
    // Each value needs full quoting: it begins with '=', and holds a ';' and both kinds of quote.
    // Item 3 has the value `==abc;3"'` and is written `Password3="==abc;3""'"`.
    auto items = [](int n) {
        std::vector<TAdoConnectionItem> out;
        for (int i = 0; i < n; ++i)
            out.push_back({QStringLiteral("Password%1").arg(i), QStringLiteral("==abc;%1\"'").arg(i)});
        return AdoJoinConnectionString(out);
    };
    const int size = StressRun() ? 40000 : 4000;
    // Each size's string is made when first asked for, outside the best of the timed runs.
    std::map<int, QString> texts;
    // The two checks also tie the timing to real work: a call that gave up early would be fast but
    // leave `abc` in the text. Since each key names a password, the description must come out
    // empty.
    auto hide = [&](int n) {
        if (!texts.count(n))
            texts[n] = items(n);
        const QString masked = AdoMaskConnectionString(texts[n]);
        EXPECT_FALSE(masked.contains(QStringLiteral("abc")));
        EXPECT_TRUE(AdoRemovePasswordItemsFromDescription(texts[n]).isEmpty());
    };
    // Compares the time for two sizes instead of setting a limit in seconds, so the speed of the
    // machine matters less. Work that grows with the square of the length would take about sixteen
    // times as long for four times the items.
    EXPECT_LT(GrowthByFour(hide, size), LinearGrowthBound);
    // What the mask writes in one pass is what it wrote item by item.
    EXPECT_EQ(AdoMaskConnectionString(QStringLiteral("A=1;Password==x;B=\"2;3\";PWD={y};C=4")),
              QStringLiteral("A=1;Password=***;B=\"2;3\";PWD=***;C=4"));
}

// A key counts when it contains "password" or "pwd" in any case, as in `SSLPassword` and `MyPwd`.
// "Pass" alone is not enough.
TEST(AdoConnectionString, PasswordKeysAreThoseNamingAPassword) {
    for (const char* k : {"Password", "PWD", "pwd", "Jet OLEDB:Database Password", "SSLPassword", "MyPwd"})
        EXPECT_TRUE(AdoIsPasswordKey(QString::fromLatin1(k))) << k;
    for (const char* k : {"User ID", "Data Source", "Provider", "Pass"})
        EXPECT_FALSE(AdoIsPasswordKey(QString::fromLatin1(k))) << k;
}

struct TOdbcCase {
    const char* Name;
    const char* Ado;
    const char* Odbc;
    const char* User;
    const char* Password;
};
class AdoToOdbc : public testing::TestWithParam<TOdbcCase> {};

// The login comes back through the two pointers and is left out of the ODBC string, so user and
// password can be handed on separately.
TEST_P(AdoToOdbc, AnMsdasqlStringBecomesTheOdbcStringAndTheLogin) {
    const TOdbcCase& c = GetParam();
    QString user, password;
    EXPECT_EQ(AdoOdbcConnectionString(QString::fromUtf8(c.Ado), &user, &password), QString::fromUtf8(c.Odbc));
    EXPECT_EQ(user, QString::fromUtf8(c.User));
    EXPECT_EQ(password, QString::fromUtf8(c.Password));
}

// Names are translated (Data Source to DSN, Initial Catalog to DATABASE), and Provider and Persist
// Security Info are left out. The items inside Extended Properties move up to the top level.
// Braces are written only where a value needs them: `{SQLite3}` loses its own, while `/a;b.db`
// gets a pair for its ';'. With `UID=a` nested and `User ID=b` outside, the user is b.
const TOdbcCase kOdbcCases[] = {
    {"DataSourceIsTheDsn", "Provider=MSDASQL;Data Source=mydsn;User ID=u;Password=p", "DSN=mydsn", "u", "p"},
    {"InitialCatalogIsTheDatabase", "Provider=MSDASQL.1;Data Source=d;Initial Catalog=sales",
     "DSN=d;DATABASE=sales", "", ""},
    {"ExtendedPropertiesAreTheOdbcString",
     "Provider=MSDASQL;Persist Security Info=False;Extended Properties=\"DSN=x;UID=u;PWD=p;Database={/a;b.db}\"",
     "DSN=x;Database={/a;b.db}", "u", "p"},
    {"OtherItemsGoOnAsWritten", "DSN=x;Database=/tmp/a b.db;BigInt=1", "DSN=x;Database=/tmp/a b.db;BigInt=1",
     "", ""},
    {"DriverWinsOverDataSource", "Provider=MSDASQL;Driver={SQLite3};Data Source=ignored;Database=/x.db",
     "Driver=SQLite3;Database=/x.db", "", ""},
    {"ValueWithSemicolonIsBraced", "Provider=MSDASQL;DSN=x;Database='/a;b.db'", "DSN=x;Database={/a;b.db}",
     "", ""},
    {"TopLevelLoginWinsOverExtended", "Extended Properties='DSN=x;UID=a';User ID=b", "DSN=x", "b", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, AdoToOdbc, testing::ValuesIn(kOdbcCases),
                         [](const testing::TestParamInfo<TOdbcCase>& i) {
                             return std::string(i.param.Name);
                         });

TEST(AdoProviders, TheEnumerationReportsTheFileEngineProvidersAndMsdasql) {
    QStringList names;
    GetProviderNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("Microsoft.Jet.OLEDB.4.0")));
    EXPECT_TRUE(names.contains(QStringLiteral("Microsoft.ACE.OLEDB.12.0")));
    EXPECT_TRUE(names.contains(QStringLiteral("MSDASQL")));
}

// No provider at all means ODBC. Case does not matter and a version such as `.1` may follow the
// name, but `MSDASQLX` is refused, so matching the start of the name is not enough.
TEST(AdoProviders, EachProviderGoesItsOwnRoute) {
    const std::pair<const char*, TAdoRoute> cases[] = {
        {"", TAdoRoute::arOdbc},
        {"MSDASQL", TAdoRoute::arOdbc},
        {"msdasql.1", TAdoRoute::arOdbc},
        {"Microsoft.Jet.OLEDB.4.0", TAdoRoute::arFileEngine},
        {"microsoft.ace.oledb.12.0", TAdoRoute::arFileEngine},
        {"SQLOLEDB", TAdoRoute::arUnsupported},
        {"MSDASQLX", TAdoRoute::arUnsupported},
    };
    for (const auto& [name, route] : cases)
        EXPECT_EQ(AdoRouteOf(QString::fromLatin1(name)), route) << name;
}

TEST(AdoProviders, AnUnsupportedProviderIsRefusedByName) {
    TADOConnection c;
    c.SetLoginPrompt(false);
    c.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;Password=hunter2"));
    try {
        c.Open();
        // FAIL leaves the test at once, so the check after the catch runs only when an EADOError
        // came. An exception of another type fails the test too, because gtest reports it.
        FAIL() << "opened";
    } catch (const EADOError& e) {
        // The message gives the provider as the string wrote it, version included, and must not
        // quote the rest of the string, which holds the password.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SQLOLEDB.1"))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("hunter2")));
    }
    EXPECT_FALSE(c.Connected());
}

// Protection runs under a key of the test's own.
class AdoProtect : public testing::Test {
protected:
    // gtest makes a new fixture for each test, so each one starts with an empty folder, which is
    // removed again with the fixture.
    QTemporaryDir Dir;
    QByteArray Old;
    void SetUp() override {
        // Saved before it is overwritten. The environment belongs to the whole process, so later
        // tests would otherwise see a folder that is gone.
        Old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    }
    // Runs after a failed ASSERT as well, so the old value comes back in that case too.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", Old); }
};

// Passwords stand at the top level, under a longer key and inside Extended Properties, and each
// must be protected where it is.
TEST_F(AdoProtect, StoredStringsHoldOnlyProtectedPasswordsAndReadBackPlain) {
    const QString plain = QStringLiteral(
        "Provider=MSDASQL;User ID=u;Password='pq;zw\"xy';Extended Properties=\"DSN=x;PWD=inner1\";"
        "Jet OLEDB:Database Password=jet1");
    const QString stored = AdoProtectConnectionString(plain);
    // The first password is looked for in two overlapping parts, one around its ';' and one around
    // its quote. A protection that stops at either character leaves one of them readable.
    for (const char* secret : {"pq;zw", "zw\"xy", "inner1", "jet1"})
        EXPECT_FALSE(stored.contains(QString::fromLatin1(secret))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QString::fromLatin1(Secret::ProtectedPrefix)));
    EXPECT_EQ(AdoConnectionStringValue(stored, "User ID"), QStringLiteral("u"));
    // Protecting twice changes nothing more; reading back gives every password as it was.
    EXPECT_EQ(AdoProtectConnectionString(stored), stored);
    const QString back = AdoUnprotectConnectionString(stored);
    EXPECT_EQ(AdoConnectionStringValue(back, "Password"), QStringLiteral("pq;zw\"xy"));
    EXPECT_EQ(AdoConnectionStringValue(back, "Jet OLEDB:Database Password"), QStringLiteral("jet1"));
    // Two lookups, one inside the other: the first gives the nested string without its quotes, the
    // second finds PWD in it.
    EXPECT_EQ(AdoConnectionStringValue(AdoConnectionStringValue(back, "Extended Properties"), "PWD"),
              QStringLiteral("inner1"));
    // A plain password of an older file reads as it is.
    EXPECT_EQ(AdoUnprotectConnectionString(QStringLiteral("DSN=x;PWD=old")), QStringLiteral("DSN=x;PWD=old"));
}

// `Excel 8.0` has no '=', so the split leaves it out of its items. Protection that rebuilt the
// string from those items would lose it, and this test holds it in place.
TEST_F(AdoProtect, ProtectingKeepsEveryItemAndItsOrderBareOnesToo) {
    const QString plain = QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.xls;"
        "Extended Properties=\"Excel 8.0;HDR=Yes;PWD=xl5;IMEX=1\";Password==eq1;Jet OLEDB:Database Password=\"=eq2\"");
    const QString stored = AdoProtectConnectionString(plain);
    for (const char* secret : {"xl5", "=eq2"})
        EXPECT_FALSE(stored.contains(QString::fromLatin1(secret))) << stored.toStdString();
    const QString props = AdoConnectionStringValue(stored, "Extended Properties");
    // The protected text takes the place of the value alone: the items before it stay as written,
    // and IMEX=1 still follows it.
    EXPECT_TRUE(props.startsWith(QStringLiteral("Excel 8.0;HDR=Yes;PWD=ovp1:"))) << props.toStdString();
    EXPECT_TRUE(props.endsWith(QStringLiteral(";IMEX=1"))) << props.toStdString();
    // Compares the whole text, not the items, so order, spelling and quoting must come back too,
    // such as the quotes around `=eq2`.
    EXPECT_EQ(AdoUnprotectConnectionString(stored), plain) << "every item back in its place";

    // Generated strings: protect and unprotect give back every item, and the stored one holds no
    // password.
    AdoGenerated gen(7);
    const QString secret = QStringLiteral("Q7zq");
    for (int round = 0; round < 200; ++round) {
        std::vector<TAdoConnectionItem> items = gen.Items(secret);
        // The bare `Excel 8.0` is put in by hand, because join writes key and value pairs and
        // cannot produce an item without '='.
        items.push_back({QStringLiteral("Extended Properties"),
                         QStringLiteral("Excel 8.0;") + AdoJoinConnectionString(gen.Items(secret))});
        const QString text = AdoJoinConnectionString(items);
        const QString kept = AdoProtectConnectionString(text);
        ASSERT_FALSE(kept.contains(secret)) << text.toStdString();
        ASSERT_TRUE(
            AdoConnectionStringValue(kept, "Extended Properties").startsWith(QStringLiteral("Excel 8.0;")));
        ASSERT_EQ(AdoUnprotectConnectionString(kept), text);
    }
}

TEST(AdoDataSet, AFileCommandLoadsASavedResultAndLoadsBypassTheCommand) {
    QTemporaryDir dir;
    TMemTable t;
    // The fields have to be defined before CreateDataSet, which builds the table that the records
    // are then added to. The name and values are not ASCII, so the saved file must carry such
    // text.
    t.FieldDefs().Add(QStringLiteral("名前"), TFieldType::ftWideString, 20);
    t.CreateDataSet();
    t.AppendRecord({QStringLiteral("一")});
    t.AppendRecord({QStringLiteral("二")});
    const QString file = dir.filePath(QStringLiteral("result.adt"));
    t.SaveToFile(file);

    TADODataSet ds;
    // With cmdFile the command text is the path of a saved result, so Open works here although no
    // connection was set.
    ds.SetCommandType(TCommandType::cmdFile);
    ds.SetCommandText(file);
    ds.Open();
    // Fatal, because reading a field next makes sense only with the records there.
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Fields()[0]->AsString(), QStringLiteral("一"));
    // A dataset without a connection loads a file itself, whatever its command says.
    TADOQuery q;
    // The statement would give something other than the two saved records, so a count of 2 shows
    // that the file was loaded and the SQL was not run.
    q.SetSQL(QStringLiteral("SELECT 1"));
    q.LoadFromFile(file);
    EXPECT_EQ(q.RecordCount(), 2);
    // Opening the command itself needs a connection.
    q.Close();
    EXPECT_THROW(q.Open(), EADOError);
}

} // namespace

namespace {

// A connection description as the SQL log file and the connection information show it.
struct TDescriptionCase {
    const char* Name;
    // QString instead of the char pointers of the other tables, since the expected text is
    // compared as it stands, line breaks included.
    QString Text;
    QString Expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it gtest prints the raw bytes of the struct, pointers among them, which differ from run
// to run.
void PrintTo(const TDescriptionCase& c, std::ostream* os) {
    *os << c.Name;
}

class AdoDescriptionScrub : public ::testing::TestWithParam<TDescriptionCase> {};

// Compares the full result, so hiding too much fails just as hiding too little does.
TEST_P(AdoDescriptionScrub, RemovesEveryPasswordItemAndKeepsTheRest) {
    const TDescriptionCase& c = GetParam();
    EXPECT_EQ(AdoRemovePasswordItemsFromDescription(c.Text), c.Expected);
}

// A removed item takes the ';' after it along, not the one before: `Server=h;password=x` leaves
// `Server=h;`. With option lines the whole line goes together with its line break, so
// `Password=p;w` leaves no `w` behind, and CRLF endings stay CRLF. A password inside a nested
// string is masked instead of removed, which keeps the string around it whole.
const TDescriptionCase DescriptionCases[] = {
    {"BracedPasswordHoldingSemicolon", QStringLiteral("Provider=MSDASQL;Password={se;cret};User ID=u"),
     QStringLiteral("Provider=MSDASQL;User ID=u")},
    {"QuotedPwdWithDoubledQuote", QStringLiteral("Data Source=x;PWD=\"a\"\"b;c\";Mode=Read"),
     QStringLiteral("Data Source=x;Mode=Read")},
    {"AnyKeyNamingAPassword", QStringLiteral("Jet OLEDB:Database Password=p;Data Source=f.mdb;NewPwd=q"),
     QStringLiteral("Data Source=f.mdb;")},
    {"LastItem", QStringLiteral("Server=h;password=x"), QStringLiteral("Server=h;")},
    {"NestedStringMasked", QStringLiteral("Provider=MSDASQL;Extended Properties=\"DSN=d;PWD=s\""),
     QStringLiteral("Provider=MSDASQL;Extended Properties=\"DSN=d;PWD=***\"")},
    {"OptionLines", QStringLiteral("ProviderName=PostgreSQL\nServer=h\nPassword=p;w\nDatabase=d\n"),
     QStringLiteral("ProviderName=PostgreSQL\nServer=h\nDatabase=d\n")},
    {"OptionLinesCrLf", QStringLiteral("ProviderName=PostgreSQL\r\nUsername=u\r\nPassword=x\r\n"),
     QStringLiteral("ProviderName=PostgreSQL\r\nUsername=u\r\n")},
    {"OptionLinesAfterThePassword",
     QStringLiteral("ProviderName=PostgreSQL\r\nServer=db\r\nPassword=pw2\r\nUsername=u\r\n"),
     QStringLiteral("ProviderName=PostgreSQL\r\nServer=db\r\nUsername=u\r\n")},
    {"OptionLineWithANestedString",
     QStringLiteral("Server=h\nExtended Properties=\"DSN=d;PWD=s\"\nPassword=p\nUser=u"),
     // The ';' reading of the lines takes what follows the nested password as its value: more
     // is hidden than the lines hold, never less.
     QStringLiteral("Server=h\nExtended Properties=\"DSN=d;PWD=***")},
    {"StringAcrossLines", QStringLiteral("Extended Properties=\"a\nb\";Password=x"),
     QStringLiteral("Extended Properties=\"a\nb\";Password=***")},
    {"NoPassword", QStringLiteral("Provider=SQLite;Data Source=a.db"),
     QStringLiteral("Provider=SQLite;Data Source=a.db")},
};

INSTANTIATE_TEST_SUITE_P(Cases, AdoDescriptionScrub, ::testing::ValuesIn(DescriptionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
