// The UniDAC page of the saved-connection editor offscreen: choosing providers and their option
// grids, the direct and Unicode switches, saved option lines, the questions of finishing, the port
// refusal, hints, and the test, database and server lists against the real test servers. The
// loader-option frame over a live connection. Screenshots are written for people to look at.
#include "Project/Main/data-access/ui/UniConnectSetteiUnit.h"

#include "Project/Main/data-access/ui/FrameConnectOption.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ValueListEditor.h"
#include "Platform/Uni/UniProviders.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/QtPrint.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"
#include "tests/support/SqliteTestConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

namespace {

// What a person does in the provider drop-down.
void PickProvider(TFormUniConnectSettei& f, const QString& name) {
    // Only the full name matches, so "SQL" would not find "SQL Server". findText gives -1 for an
    // unknown name. The ASSERT below then leaves this helper only and the calling test runs on, so
    // a wrong name shows up as this failure plus others after it.
    const int i = f.CmbProvider->findText(name, Qt::MatchExactly);
    ASSERT_GE(i, 0) << name.toStdString();
    f.CmbProvider->setCurrentIndex(i);
    // Qt sends activated only for a choice made by the user, so setCurrentIndex alone would not
    // raise it. Emitting it by hand also covers a pick of the entry that is already current, such
    // as the preselected SQL Server, where the index does not change.
    emit f.CmbProvider->activated(i);
}

// A value typed into the connection grid's cell, as the user's edit arrives.
void TypeOption(TValueListEditor* g, const QString& name, const QString& value) {
    const int row = g->FindRow(name);
    ASSERT_GE(row, 0) << name.toStdString();
    // Column 1 holds the value. The text goes into the cell itself, and the tests rely on the page
    // noticing it: the direct and Unicode switches and the schema box all follow a value typed
    // this way.
    g->item(row, 1)->setText(value);
}

// Keeps the order of the drop-down, so comparing the result with a list also checks the sequence
// of entries.
QStringList ComboItems(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// Gives each test its own page and records the last hint it sent. The parameterized suites below
// derive from it, so they share the same set-up and tear-down.
class UniConnectSetteiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame = std::make_unique<TFormUniConnectSettei>();
        Frame->resize(600, 420);
        // Each call overwrites the two strings, so a test sees just the latest hint. An empty
        // caption and text therefore mean that the page cleared its hint or has not sent one yet.
        Frame->OnHintText = [this](const QString& caption, const QString& text) {
            HintCaption = caption;
            HintText = text;
        };
    }
    void TearDown() override {
        // A test may end with a list still dropped down, as the ODBC data source test does. The
        // popup is closed while its combo box still exists.
        if (Frame->edServer->view()->isVisible())
            Frame->edServer->hidePopup();
        if (Frame->edDatabase->view()->isVisible())
            Frame->edDatabase->hidePopup();
        // Destroys the page while the hint strings still exist. They are declared after Frame and
        // so would be destroyed before it, which would leave the callback writing into dead
        // strings if the page sent a hint while closing.
        Frame.reset();
    }
    // The page as the host shows it for a saved connection.
    void ShowSaved(const QString& connectionString, const QString& options = QString()) {
        // Both texts have to be in place before FormShow, which carries the saved settings into
        // the editors and the option grid. A test that sets more afterwards, such as the catalog,
        // calls FormShow again.
        Frame->SetConnectionString(connectionString);
        Frame->SetSpecificOptionsStringConnection(options);
        Frame->FormShow();
        Frame->show();
    }
    QString Option(const QString& name) const { return Frame->VLESpecificOptionsConnection->Values(name); }

    std::unique_ptr<TFormUniConnectSettei> Frame;
    QString HintCaption, HintText;
};

TEST_F(UniConnectSetteiTest, ListsEveryProviderAndStartsWithSqlServerOnSetComment) {
    TFormUniConnectSettei& f = *Frame;
    EXPECT_EQ(ComboItems(f.CmbProvider), UniProviderNames());
    EXPECT_EQ(f.CmbProvider->currentText(), "SQL Server");
    // The drop-down already shows SQL Server while the chosen type is still ptNon. The visible
    // text and the chosen provider are two separate states until SetComment or a pick brings them
    // together.
    EXPECT_EQ(f.ProviderType(), TProviderType::ptNon);
    EXPECT_EQ(f.PgCtrlSettei->currentWidget(), f.TabBasic);
    QStringList tabs;
    for (int i = 0; i < f.PgCtrlSettei->count(); ++i)
        tabs << f.PgCtrlSettei->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"基本設定", "スキーマ取得設定", "接続設定", "データセット設定",
                                 "スクリプト設定", "バルクインサート設定", "その他の設定"}));
    ASSERT_NE(f.FrConnectOption, nullptr);
    EXPECT_EQ(f.FrConnectOption->ConnectionType(), TConnectionType::ctUnidac);
    EXPECT_EQ(f.FrConnectOption->parentWidget(), f.TabOther);
    EXPECT_EQ(f.edPassword->echoMode(), QLineEdit::Password);

    f.SetComment(); // no provider chosen yet: the preselected one is chosen
    EXPECT_EQ(f.ProviderType(), TProviderType::ptSQLServer);
    EXPECT_EQ(Option("Provider"), "prDirect");
    EXPECT_EQ(Option("MultipleActiveResultSets"), "True");
    EXPECT_TRUE(f.CbxDirect->isEnabled());
    EXPECT_TRUE(f.CbxDirect->isChecked());
    EXPECT_EQ(f.LbDirectInfo->text(), "Oracleクライアントなどのプロバイダーが不要になります。\r\n"
                                      "通信で接続しますのでExpressではTCP/IPを有効にしてください。");
    EXPECT_EQ(HintCaption, "補足");
    // Only the last line of the hint is pinned here, so the lines before it can change without
    // breaking this test.
    EXPECT_TRUE(
        HintText.endsWith("システムテーブルが見えちゃった場合、スキーマ名に dbo を入れるといいかも。"));
}

TEST_F(UniConnectSetteiTest, CaptionsAreThoseOfThePage) {
    // The keys are Qt object names, which findChild searches for at any depth below the page.
    // Renaming a widget therefore fails here even when its caption is unchanged.
    const std::map<QString, QString> captions{{"LbProvider", "プロバイダー"},
                                              {"LbServer", "サーバー"},
                                              {"LbPort", "ポート"},
                                              {"LbShema", "スキーマ"},
                                              {"LbUserName", "ユーザー"},
                                              {"LbPassword", "パスワード"},
                                              {"LbDatabase", "データベース"},
                                              {"LbCatalog", "カタログ"},
                                              {"LbSchema", "スキーマ"},
                                              {"CbxDirect", "ダイレクト接続"},
                                              {"CbxUniCode", "UNICODE対応"},
                                              {"ChbWhereAll", "全のフィールド値でレコードを特定し更新"},
                                              {"ChbAsyncExec", "非同期で実行"},
                                              {"LbAsyncExec1", "SQL実行を独立したコネクションで実行し、"},
                                              {"LbAsyncExec2", "キャンセル可能になります。"},
                                              {"BtnTest", "テスト"},
                                              {"BtnLoadDefaultOption", "ロードデフォルト"},
                                              {"BtnLoadDefaultOptionBulkInsert", "ロードデフォルト"}};
    for (const auto& [name, text] : captions) {
        QWidget* w = Frame->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        // Reading the text as a Qt property lets one loop serve labels, check boxes and buttons,
        // which have no common base class with a text() method.
        EXPECT_EQ(w->property("text").toString(), text) << name;
    }
    EXPECT_EQ(Frame->GrpSchemaFilter->title(), "スキーマ情報取得フィルタ");
    EXPECT_EQ(Frame->LbWhereAll->text(), "チェックを外すとキーが無いテーブルの更新が出来ません。\r\n"
                                         "更新に支障がある場合、チェックを外ししてください。");
    // The map sorts by action name, so the order of the list below does not matter. The menu check
    // further down compares a list and so does pin the order of its entries.
    std::map<QString, QString> actions;
    for (TAction* a :
         {Frame->ActTest, Frame->ActGetServer, Frame->ActGetDB, Frame->ActFileDialog, Frame->ActDirDialog})
        actions[a->Name()] = a->Caption();
    EXPECT_EQ(actions, (std::map<QString, QString>{{"ActTest", "テスト"},
                                                   {"ActGetServer", "サーバー取得"},
                                                   {"ActGetDB", "DB取得"},
                                                   {"ActFileDialog", "ファイル指定"},
                                                   {"ActDirDialog", "フォルダー指定"}}));
    QStringList menu;
    for (QAction* a : Frame->PopupDB->actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{"DB取得", "ファイル指定", "フォルダー指定"}));
}

TEST_F(UniConnectSetteiTest, SqlServerDefaultsBoldAndTheDirectSwitch) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    PickProvider(f, "SQL Server");
    TValueListEditor* g = f.VLESpecificOptionsConnection;
    const TUniProviderInfo* p = FindUniProvider("SQL Server");
    ASSERT_NE(p, nullptr);
    // This has to stop the test on a mismatch, because the loop below uses each grid row as an
    // index into the provider's option list.
    ASSERT_EQ(g->RowCount(), int(p->ConnectionOptions.size()))
        << "one row per option, in the provider's order";
    for (int r = 0; r < g->RowCount(); ++r)
        EXPECT_EQ(g->Keys(r), p->ConnectionOptions[size_t(r)].Name);
    // Bold marks a value that differs from the provider's own default, not one that the user
    // edited. The page itself sets prDirect, so the row is bold before anything is typed, and it
    // turns plain once the switch below puts prAuto back.
    EXPECT_TRUE(g->ValueBold(g->FindRow("Provider"))) << "prDirect differs from the default";
    EXPECT_TRUE(g->ValueBold(g->FindRow("MultipleActiveResultSets")));
    EXPECT_FALSE(g->ValueBold(g->FindRow("ConnectionTimeout")));
    EXPECT_EQ(g->PickList(g->FindRow("Provider")),
              p->FindOption(TSpecificOptionType::soConnection, "Provider")->AllowedValues);
    EXPECT_TRUE(f.CbxDirect->isChecked());

    // click() acts like the user's click, so the switch's handler runs and writes the matching
    // value into the grid: unchecked gives prAuto.
    f.CbxDirect->click();
    EXPECT_FALSE(f.CbxDirect->isChecked());
    EXPECT_EQ(Option("Provider"), "prAuto");
    EXPECT_FALSE(g->ValueBold(g->FindRow("Provider")));
    // The odd casing does two jobs. It shows that the comparison with prDirect ignores case, and
    // it leaves a trace: if checking the box ran the switch's handler, the row would be rewritten
    // as prDirect and the capitals would be gone.
    TypeOption(g, "Provider", "PRDIRECT");
    EXPECT_TRUE(f.CbxDirect->isChecked()) << "the grid's Provider mirrors into the switch";
    EXPECT_EQ(Option("Provider"), "PRDIRECT") << "the mirror does not run the switch's handler";
    EXPECT_FALSE(f.LbDirectCommnet->isVisible()) << "the server-format hint is Oracle's";

    // "ロードデフォルト" reloads the grid with the page's SQL Server defaults.
    TypeOption(g, "ConnectionTimeout", "99");
    // The reload drops both edits: the typed timeout of 99 returns to 15, and PRDIRECT becomes
    // prDirect again. The page's own choice of direct mode wins over the provider's default of
    // prAuto.
    QTest::mouseClick(f.BtnLoadDefaultConnection, Qt::LeftButton);
    EXPECT_EQ(Option("ConnectionTimeout"), "15");
    EXPECT_EQ(Option("Provider"), "prDirect");
}

TEST_F(UniConnectSetteiTest, OracleOptionsSurviveATripToSqlServer) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    PickProvider(f, "Oracle");
    TValueListEditor* g = f.VLESpecificOptionsConnection;
    // The Schema row and the schema box show one setting. Typing in the grid fills the box here,
    // and the round-trip test below types in the box and reads the grid.
    TypeOption(g, "Schema", "HR");
    TypeOption(g, "ConnectionTimeout", "30");
    EXPECT_EQ(f.EdShema->text(), "HR");
    PickProvider(f, "SQL Server");
    // The grid is rebuilt for the chosen provider, and SQL Server has no Schema row. The Oracle
    // values must therefore be kept outside the grid to be found again on the way back.
    EXPECT_EQ(g->FindRow("Schema"), -1);
    EXPECT_EQ(Option("Provider"), "prDirect");
    TypeOption(g, "ApplicationName", "tool");
    PickProvider(f, "Oracle");
    EXPECT_EQ(Option("Schema"), "HR");
    EXPECT_EQ(Option("ConnectionTimeout"), "30");
    EXPECT_EQ(f.EdShema->text(), "HR");
    // Going back once more shows that the lines are kept in both directions: ApplicationName was
    // typed under SQL Server and survives the stay at Oracle.
    PickProvider(f, "SQL Server");
    EXPECT_EQ(Option("ApplicationName"), "tool") << "each provider keeps its own lines";
}

TEST_F(UniConnectSetteiTest, OracleDirectModeTurnsUnicodeOnAndShowsTheServerFormat) {
    TFormUniConnectSettei& f = *Frame;
    // The page must be shown for the visibility checks to mean anything. isVisible is false for
    // every child of a hidden window, so the EXPECT_TRUE checks would fail and the EXPECT_FALSE
    // checks would pass for the wrong reason.
    f.show();
    PickProvider(f, "Oracle");
    // Choosing a provider with a direct mode switches it on.
    EXPECT_TRUE(f.CbxDirect->isChecked());
    EXPECT_EQ(Option("Direct"), "True");
    // Turning direct mode on sets three rows together: Direct, UseUnicode and UnicodeEnvironment.
    // The Unicode switch is narrower and touches UseUnicode alone, as the click further down
    // shows.
    EXPECT_EQ(Option("UseUnicode"), "True");
    EXPECT_EQ(Option("UnicodeEnvironment"), "True");
    EXPECT_TRUE(f.CbxUniCode->isChecked());
    EXPECT_TRUE(f.LbDirectCommnet->isVisible());
    EXPECT_TRUE(f.LbDirectCommnet->text().startsWith("サーバーの設定の書式\r\n\r\n  Host:Port:SID\r\n"));
    EXPECT_TRUE(f.LbDirectCommnet->text().contains("  例) "));
    // In direct mode the port is part of the server text, written as Host:Port:SID, so the
    // separate port box and the server listing are hidden. They come back once direct mode is
    // switched off.
    EXPECT_FALSE(f.edPort->isVisible());
    EXPECT_FALSE(f.BtnGetSetver->isVisible());
    EXPECT_FALSE(f.ActGetServer->Visible());
    EXPECT_EQ(f.LbUniCode->text(), "激しく文字化けする場合はチェックをいれてみてください。\r\n"
                                   "接続設定のUnicodeEnvironmentもTrueに変更します。");

    f.CbxUniCode->click();
    EXPECT_EQ(Option("UseUnicode"), "False");
    EXPECT_EQ(Option("UnicodeEnvironment"), "True") << "the Unicode switch changes only UseUnicode";
    EXPECT_EQ(Option("Direct"), "True");

    f.CbxDirect->click();
    EXPECT_EQ(Option("Direct"), "False");
    EXPECT_FALSE(f.LbDirectCommnet->isVisible());
    EXPECT_TRUE(f.edPort->isVisible());
    EXPECT_TRUE(f.BtnGetSetver->isVisible());
    // Lower case on purpose: the page writes "True" itself, but a value typed as "true" must check
    // the box as well.
    TypeOption(f.VLESpecificOptionsConnection, "UseUnicode", "true");
    EXPECT_TRUE(f.CbxUniCode->isChecked());
}

// One provider together with the grid rows expected after the same saved option text has been
// applied to it.
struct TSavedLineCase {
    const char* Name;
    const char* Provider;
    std::map<QString, QString> Expected; // row -> value; an empty value: no such row
};

// GoogleTest finds this overload by the type of its argument and uses it to show the case's name
// in its messages. Without it the struct would be printed as raw bytes.
void PrintTo(const TSavedLineCase& c, std::ostream* os) {
    *os << c.Name;
}

class UniConnectSetteiSavedLines : public UniConnectSetteiTest,
                                   public ::testing::WithParamInterface<TSavedLineCase> {};

TEST_P(UniConnectSetteiSavedLines, PrefixedLinesApplyToTheirProviderOnly) {
    const TSavedLineCase& c = GetParam();
    // One option text serves all cases. A line such as MySQL.Protocol=mpTCP counts only while
    // MySQL is chosen and lands in the row Protocol, without the prefix. ConnectionTimeout=42 has
    // no prefix and applies to whichever provider has that row.
    ShowSaved(
        QStringLiteral("ProviderName=%1\r\nServer=db1\r\n").arg(c.Provider),
        "MySQL.Protocol=mpTCP\r\nPostgreSQL.SSLMode=smRequire\r\nConnectionTimeout=42\r\nNoSuchOption=1\r\n");
    for (const auto& [row, value] : c.Expected) {
        if (value.isEmpty())
            EXPECT_EQ(Frame->VLESpecificOptionsConnection->FindRow(row), -1) << row;
        else
            EXPECT_EQ(Option(row), value) << row;
    }
    EXPECT_EQ(Frame->VLESpecificOptionsConnection->FindRow("NoSuchOption"), -1)
        << "a saved line writes only into a row that exists";
    EXPECT_EQ(Frame->VLESpecificOptionsConnection->FindRow("MySQL.Protocol"), -1);
}

// Redshift is the telling case: it has an SSLMode row too, but the saved line is prefixed with
// PostgreSQL, so the row stays at smPrefer instead of becoming smRequire. The names returned by
// the lambda become parts of test names, where GoogleTest allows no spaces.
INSTANTIATE_TEST_SUITE_P(
    Providers, UniConnectSetteiSavedLines,
    ::testing::Values(
        TSavedLineCase{"MySQL", "MySQL", {{"Protocol", "mpTCP"}, {"ConnectionTimeout", "42"}}},
        TSavedLineCase{"PostgreSQL",
                       "PostgreSQL",
                       {{"SSLMode", "smRequire"}, {"ConnectionTimeout", "42"}, {"Protocol", ""}}},
        TSavedLineCase{"Redshift", "Redshift", {{"SSLMode", "smPrefer"}, {"ConnectionTimeout", "42"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UniConnectSetteiTest, ShowAndFinishWithoutChecksRoundTripTheSettings) {
    ShowSaved("ProviderName=PostgreSQL\r\nServer=db.example\r\nPort=5433\r\nDatabase=sales\r\n"
              "Username=alice\r\nPassword=s3cret\r\n",
              "Schema=public\r\nSSLMode=smRequire\r\n");
    // Catalog and schema are not part of the connection text and have setters of their own. They
    // arrive after ShowSaved has filled the page, so FormShow has to run again to bring them into
    // their boxes.
    Frame->SetCatalog("cat");
    Frame->SetSchema("sch");
    Frame->FormShow();
    TFormUniConnectSettei& f = *Frame;
    EXPECT_EQ(f.CmbProvider->currentText(), "PostgreSQL");
    EXPECT_EQ(f.edServer->currentText(), "db.example");
    EXPECT_EQ(f.edPort->text(), "5433");
    EXPECT_EQ(f.edDatabase->currentText(), "sales");
    EXPECT_EQ(f.edUserName->text(), "alice");
    EXPECT_EQ(f.edPassword->text(), "s3cret");
    EXPECT_EQ(f.EditCatalog->text(), "cat");
    EXPECT_EQ(f.EditSchema->text(), "sch");
    EXPECT_EQ(f.EdShema->text(), "public");
    EXPECT_TRUE(
        f.VLESpecificOptionsConnection->ValueBold(f.VLESpecificOptionsConnection->FindRow("SSLMode")));

    f.edUserName->setText("bob");
    // Real key presses, so the box reports an edit as it would for a user. The cursor stands at
    // the end of the loaded text, and "public" becomes "public2".
    QTest::keyClicks(f.EdShema, "2");
    EXPECT_EQ(Option("Schema"), "public2") << "typing in the schema box writes the option";
    f.Finish(true);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << "Finish(True) asks nothing";
    // The whole text is compared, which pins the order of the six lines and the CRLF after each,
    // the last one included. Only the edited user name differs from what was loaded.
    EXPECT_EQ(f.ConnectionString(),
              "ProviderName=PostgreSQL\r\nServer=db.example\r\nPort=5433\r\nDatabase=sales\r\n"
              "Username=bob\r\nPassword=s3cret\r\n");
    EXPECT_TRUE(f.SpecificOptionsStringConnection().contains("Schema=public2\r\n"));
    EXPECT_TRUE(f.SpecificOptionsStringConnection().contains("SSLMode=smRequire\r\n"));
    // No data set or bulk insert options were passed in, so these lines come from the page's own
    // grids. Finish writes out those lists even when nothing was saved for them.
    EXPECT_TRUE(f.SpecificOptionsStringDataSet().contains("ExtendedFieldsInfo=True"));
    EXPECT_TRUE(f.SpecificOptionsStringBulkInsert().contains("BufferSize=65536"));
    EXPECT_EQ(f.Catalog(), "cat");

    // An empty text stands for the six empty lines: nothing but the port's number remains.
    f.SetConnectionString(QString());
    EXPECT_EQ(f.ConnectionString(), "Port=0\r\n");
    // A bad port in saved settings is tolerated and read as 0, whereas the same mistake typed into
    // the box makes Finish refuse the page.
    f.SetConnectionString("ProviderName=MySQL\r\nPort=abc\r\n");
    EXPECT_EQ(f.Port(), 0) << "a saved port that is not a number reads as 0";
}

TEST_F(UniConnectSetteiTest, FinishAsksAboutABlankSchemaAndAFalseDirect) {
    ShowSaved("ProviderName=Oracle\r\nServer=ora:1521/XE\r\nUsername=scott\r\n", "Direct=False\r\n");
    TFormUniConnectSettei& f = *Frame;
    EXPECT_FALSE(f.CbxDirect->isChecked());
    ASSERT_EQ(Option("Schema"), "");

    // Answers are queued before the call, because Finish opens its questions while it runs and
    // takes the scripted answers in order.
    ScriptedDialogs().ExpectMessage(mrCancel);
    EXPECT_THROW(f.Finish(false), EAbort);
    // Cancelling the schema question ends Finish with EAbort before the question about Direct is
    // reached, so just one dialog is recorded although both settings would be asked about.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text,
              "プロバイダーのオプション設定にある Schema がブランクです。\r\n"
              "この設定をしないと具合が悪い場合があります。\r\n\r\n"
              "よろしかったですか？？");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Buttons, mbOKCancel);
    EXPECT_EQ(f.SpecificOptionsStringConnection(), "Direct=False\r\n")
        << "a cancelled finish keeps the old lists";

    // Clearing empties the record of shown dialogs, so the counts and indexes below start again
    // from zero.
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrOk);
    // Ok accepts the blank schema and lets Finish go on to the second question. No then means that
    // a false Direct was not intended: Finish switches it to True and completes without raising
    // EAbort.
    ScriptedDialogs().ExpectMessage(mrNo);
    f.Finish(false);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_EQ(ScriptedDialogs().Shown()[1].Text,
              "プロバイダーのオプション設定にある Direct が False ですがよろしかったですか？。\r\n"
              "（Falseの場合、該当DB用のクライアントが必要です。）");
    EXPECT_EQ(ScriptedDialogs().Shown()[1].Buttons, (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
    EXPECT_TRUE(f.SpecificOptionsStringConnection().contains("Direct=True\r\n")) << "No turns Direct on";

    ScriptedDialogs().Clear();
    // Direct is already True from the answer above, so filling in the schema removes the last
    // reason to ask.
    f.VLESpecificOptionsConnection->SetValues("Schema", "SCOTT");
    f.Finish(false);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << "a set schema and a true Direct ask nothing";
}

TEST_F(UniConnectSetteiTest, APortThatIsNoNumberIsRefused) {
    ShowSaved("ProviderName=PostgreSQL\r\nServer=db\r\nPort=5433\r\n", "Schema=public\r\n");
    TFormUniConnectSettei& f = *Frame;
    // The page starts on another tab so that the check further down can show that the refusal
    // brings the tab with the port box to the front.
    f.PgCtrlSettei->setCurrentWidget(f.TabOption);
    f.edPort->setText("54x3");
    // A second, valid edit made along with the bad port. Finding the old server afterwards proves
    // that the port is checked before any box is taken over.
    f.edServer->setEditText("other");
    ScriptedDialogs().ExpectMessage(mrOk);
    // Passing true skips the questions but not this check: a port that is not a number is refused
    // in either mode.
    EXPECT_THROW(f.Finish(true), EAbort);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, "ポートには数値を入力してください。");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(f.edPort->text(), "54x3") << "the box keeps what was typed";
    EXPECT_EQ(f.PgCtrlSettei->currentWidget(), f.TabBasic);
    EXPECT_EQ(f.Port(), 5433);
    EXPECT_TRUE(f.ConnectionString().contains("Server=db\r\n")) << "nothing is taken from a refused page";

    ScriptedDialogs().Clear();
    f.edPort->clear();
    f.Finish(true);
    EXPECT_EQ(f.Port(), 0) << "an empty port is the provider's default";
    // The stored port is 0, but the box stays empty and does not show the zero to the user.
    EXPECT_EQ(f.edPort->text(), "");
    // Spaces around the number are ignored: " 6543 " is stored as 6543.
    f.edPort->setText(" 6543 ");
    f.Finish(true);
    EXPECT_EQ(f.Port(), 6543);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// A provider with the hint lines expected for it, without line breaks. The test joins them with
// CRLF, so an empty list stands for an empty hint text.
struct THintCase {
    const char* Provider;
    QStringList Lines;
};

void PrintTo(const THintCase& c, std::ostream* os) {
    *os << c.Provider;
}

class UniConnectSetteiHints : public UniConnectSetteiTest, public ::testing::WithParamInterface<THintCase> {};

TEST_P(UniConnectSetteiHints, HintsFollowTheProviderAndThePage) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    PickProvider(f, GetParam().Provider);
    EXPECT_EQ(HintCaption, "補足");
    EXPECT_EQ(HintText, GetParam().Lines.join("\r\n"));
    // The hint belongs to the basic page. Leaving that page clears both caption and text, and
    // coming back sends the same hint again without a new choice of provider.
    f.PgCtrlSettei->setCurrentWidget(f.TabOption);
    EXPECT_EQ(HintCaption, "");
    EXPECT_EQ(HintText, "");
    f.PgCtrlSettei->setCurrentWidget(f.TabBasic);
    EXPECT_EQ(HintText, GetParam().Lines.join("\r\n"));
}

// SQLite has no hint lines, yet its caption must still be 補足. An empty text with a caption is thus
// different from the cleared state on the other pages, where both are empty.
INSTANTIATE_TEST_SUITE_P(
    Providers, UniConnectSetteiHints,
    ::testing::Values(
        THintCase{"InterBase",
                  {"文字化けする場合はCharsetに適当な値と設定してください。",
                   "UNICODEを使用する場合は、Charset を UTF8 にしてください。"}},
        THintCase{
            "MySQL",
            {"文字化けする場合はCharsetに適当な値と設定してください。", "　※MySQL Clientが不要になります。"}},
        THintCase{
            "Oracle",
            {"UNICODEを使用する場合は、UseUnicodeをTrueにしてください。",
             "ダイレクトモードを使用する場合はDirectをTrueにしてください。",
             "　※Oracle Clientが不要になります。", "　※エラーメッセージが文字化けする場合は、",
             "　　　UnicodeEnvironment = True", "　　　UseUnicode = True", "　　にしてください。",
             "初回接続が異常に遅い場合は、スキーマ名を指定するか、全カラム情報事前取得をFalseにしてください。"}},
        THintCase{"SQLite", {}}),
    [](const auto& info) { return std::string(info.param.Provider); });

TEST_F(UniConnectSetteiTest, EditorsFollowTheProvider) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    PickProvider(f, "SQLite");
    EXPECT_FALSE(f.edServer->isEnabled());
    EXPECT_FALSE(f.LbServer->isEnabled());
    EXPECT_FALSE(f.edUserName->isEnabled());
    EXPECT_FALSE(f.edPort->isEnabled());
    EXPECT_TRUE(f.edDatabase->isEnabled()) << "SQLite's database is its file";
    EXPECT_TRUE(f.ActFileDialog->Enabled());
    EXPECT_FALSE(f.EdShema->isEnabled());
    EXPECT_FALSE(f.CbxDirect->isEnabled());
    EXPECT_FALSE(f.LbDirectInfo->isVisible());

    const QString chosen = QDir::temp().filePath("chosen.db");
    QString startSeen;
    // Stands in for the file dialog, so the test runs unattended. It records the path offered as
    // the starting point, which must be the text now in the database box, and returns the file as
    // if it had been chosen.
    f.OnChooseFile = [&](QWidget*, const QString& start) {
        startSeen = start;
        return chosen;
    };
    f.edDatabase->setEditText("/old.db");
    f.ActFileDialog->Execute();
    EXPECT_EQ(startSeen, "/old.db");
    EXPECT_EQ(f.edDatabase->currentText(), chosen);

    // DBF takes a folder as its database, so the folder action is used here, and its result lands
    // in the same box as a chosen file.
    PickProvider(f, "DBF");
    QString caption;
    f.OnChooseFolder = [&](QWidget*, const QString& c, const QString&) {
        caption = c;
        return QStringLiteral("/data/dbf");
    };
    f.ActDirDialog->Execute();
    EXPECT_EQ(caption, "フォルダーを選択肢します。");
    EXPECT_EQ(f.edDatabase->currentText(), "/data/dbf");
    // An empty result is how a cancelled dialog reports itself, and it must not wipe the path set
    // just before.
    f.OnChooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    f.ActDirDialog->Execute();
    EXPECT_EQ(f.edDatabase->currentText(), "/data/dbf") << "nothing chosen leaves the box";

    PickProvider(f, "ODBC");
    EXPECT_TRUE(f.edServer->isEnabled());
    EXPECT_FALSE(f.edDatabase->isEnabled());
    EXPECT_FALSE(f.ActGetDB->Enabled());
    EXPECT_FALSE(f.edPort->isEnabled());
    PickProvider(f, "PostgreSQL");
    // After SQLite, DBF and ODBC have each disabled some editors, PostgreSQL must enable all of
    // these again, so no restriction may stick. The list type is spelled out because the pointers
    // have different widget classes and no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{f.edServer, f.edPort, f.edDatabase, f.edUserName,
                                                      f.edPassword, f.EdShema})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

// ---- against the test servers ----

struct TServerCase {
    const char* Name;
    // The name as it stands in the drop-down, which can differ from the server's: MariaDB is
    // reached through the MySQL provider, and Firebird through InterBase.
    const char* Provider;
    const char* Key; // ORVANTA_TEST_<Key>_...
};

void PrintTo(const TServerCase& c, std::ostream* os) {
    *os << c.Name;
}

// Fills the basic page for the case's server as a person types it; false with why when absent.
bool FillForServer(TFormUniConnectSettei& f, const TServerCase& c, QString& why) {
    // Absence is reported through the return value because GoogleTest's skip and ASSERT macros
    // return without a value and so do not fit a function returning bool. The caller does the
    // skipping.
    const QString key = QString::fromLatin1(c.Key);
    if (key == u"ODBC") {
        const QString dsn = qEnvironmentVariable("ORVANTA_TEST_ODBC_SQLITE_DSN");
        if (dsn.isEmpty()) {
            why = QStringLiteral("ORVANTA_TEST_ODBC_SQLITE_DSN is not set (scripts/test-servers)");
            return false;
        }
        // An ODBC data source name goes into the server box and is all that this case fills in.
        // The port and database boxes are disabled for this provider.
        PickProvider(f, "ODBC");
        f.edServer->setEditText(dsn);
        return true;
    }
    if (!TestServerConfigured(c.Key, c.Name, &why))
        return false;
    // The provider comes first because choosing it rebuilds the option grid. The Schema row
    // written below exists only after PostgreSQL has been chosen.
    PickProvider(f, c.Provider);
    f.edServer->setEditText(TestServerValue(c.Key, "HOST"));
    f.edPort->setText(TestServerValue(c.Key, "PORT"));
    f.edUserName->setText(TestServerValue(c.Key, "USER"));
    f.edPassword->setText(TestServerValue(c.Key, "PASSWORD"));
    f.edDatabase->setEditText(TestServerValue(c.Key, "DB"));
    if (key == u"PG")
        f.VLESpecificOptionsConnection->SetValues("Schema", "public");
    return true;
}

class UniConnectSetteiServers : public UniConnectSetteiTest,
                                public ::testing::WithParamInterface<TServerCase> {};

TEST_P(UniConnectSetteiServers, TestSaysSuccessOrTheServersError) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    QString why;
    if (!FillForServer(f, GetParam(), why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    // The success message is a dialog too, so its answer has to be queued before the click that
    // opens it.
    ScriptedDialogs().ExpectMessage(mrOk);
    QTest::mouseClick(f.BtnTest, Qt::LeftButton);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, "成功しました。");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_FALSE(f.TestConnection.Connected()) << "the test connection is closed after the test";

    if (QString::fromLatin1(GetParam().Key) == u"ODBC")
        return; // the SQLite data source has no password to get wrong
    ScriptedDialogs().Clear();
    // The prefix makes the password differ from the right one whatever that is. The full wrong
    // text is also what the check below looks for in the message, to prove that it is not repeated
    // to the user.
    f.edPassword->setText("wrong-" + f.edPassword->text());
    ScriptedDialogs().ExpectMessage(mrOk);
    f.ActTest->Execute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& shown = ScriptedDialogs().Shown()[0];
    EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
    EXPECT_NE(shown.Text, "成功しました。");
    // Each server words a refused login in its own way, so any one of three fragments is enough,
    // in upper or lower case.
    EXPECT_TRUE(shown.Text.contains("password", Qt::CaseInsensitive) ||
                shown.Text.contains("denied", Qt::CaseInsensitive) ||
                shown.Text.contains("not defined", Qt::CaseInsensitive))
        << "the server's own message: " << shown.Text;
    EXPECT_FALSE(shown.Text.contains(f.edPassword->text())) << "the password is never shown";
    EXPECT_FALSE(f.TestConnection.Connected());
}

INSTANTIATE_TEST_SUITE_P(Servers, UniConnectSetteiServers,
                         ::testing::Values(TServerCase{"PostgreSQL", "PostgreSQL", "PG"},
                                           TServerCase{"MariaDB", "MySQL", "MY"},
                                           TServerCase{"Firebird", "InterBase", "FB"},
                                           TServerCase{"OdbcDsn", "ODBC", "ODBC"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A suite of its own, because the database listing runs for fewer servers than the connection
// test: the cases here are PostgreSQL and MariaDB.
class UniConnectSetteiDatabases : public UniConnectSetteiTest,
                                  public ::testing::WithParamInterface<TServerCase> {};

TEST_P(UniConnectSetteiDatabases, GetDBListsTheServersDatabases) {
    TFormUniConnectSettei& f = *Frame;
    f.show();
    QString why;
    if (!FillForServer(f, GetParam(), why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    // The configured database is remembered before its box is emptied. It must then turn up in the
    // list that the server returns, which proves that the entry was not simply left over from the
    // typed text.
    const QString db = TestServerValue(GetParam().Key, "DB");
    f.edDatabase->setEditText(QString()); // listing needs no database of the user's
    f.ActGetDB->Execute();
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_TRUE(ComboItems(f.edDatabase).contains(db)) << ComboItems(f.edDatabase).join(",");
    EXPECT_FALSE(f.TestConnection.Connected()) << "the listing connection is closed again";
    f.edDatabase->hidePopup();

    // A failing listing shows the server's error and leaves the connection as it was.
    f.edPassword->setText("wrong");
    ScriptedDialogs().ExpectMessage(mrOk);
    f.ActGetDB->Execute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_FALSE(f.TestConnection.Connected());
    // Qt keeps one stack of override cursors for the whole application. A wait cursor left behind
    // by the failed listing would stay on for every window and for the tests that follow.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is restored after an error";
}

INSTANTIATE_TEST_SUITE_P(Servers, UniConnectSetteiDatabases,
                         ::testing::Values(TServerCase{"PostgreSQL", "PostgreSQL", "PG"},
                                           TServerCase{"MariaDB", "MySQL", "MY"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UniConnectSetteiTest, GetServerListsTheOdbcDataSources) {
    QStringList dsns;
    for (const char* v :
         {"ORVANTA_TEST_ODBC_SQLITE_DSN", "ORVANTA_TEST_ODBC_PG_DSN", "ORVANTA_TEST_ODBC_MY_DSN"})
        if (!qEnvironmentVariable(v).isEmpty())
            dsns << qEnvironmentVariable(v);
    // One configured data source is enough to run. The test is skipped only when none of the three
    // variables is set, and it looks just for the names that are.
    if (dsns.isEmpty())
        UNI_SKIP_FOR_MISSING_SERVER(QStringLiteral("no ODBC data source of scripts/test-servers is set"));
    TFormUniConnectSettei& f = *Frame;
    f.show();
    PickProvider(f, "ODBC");
    // Filling a combo box can replace its edit text with an entry from the list, so a text that
    // matches no data source is put in first to show that the listing restores or keeps it.
    f.edServer->setEditText("typed");
    QTest::mouseClick(f.BtnGetSetver, Qt::LeftButton);
    const QStringList items = ComboItems(f.edServer);
    for (const QString& dsn : dsns)
        EXPECT_TRUE(items.contains(dsn)) << dsn << " in " << items.join(",");
    EXPECT_EQ(f.edServer->currentText(), "typed") << "listing keeps the typed text";
    EXPECT_TRUE(f.edServer->view()->isVisible()) << "the list drops down";
}

// ---- the loader-option frame ----

TEST(FrameUnidacSpecificOptions, ListsTheLoaderOptionsOfALiveConnection) {
    QString why;
    if (!PgServerConfigured(&why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    TSqlLogAutoSaveOff noLog;
    TUnidacTestConnection db;
    db.Connect(
        NewSetting(), QStringLiteral("ローダー接続"),
        UnidacTestLines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                         "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
                         "Username=" + TestServerValue("PG", "USER"),
                         "Password=" + TestServerValue("PG", "PASSWORD")}),
        UnidacTestLines({"Schema=public"}), [](TXMLConnectionType& node) {
            // The saved name is cased differently from the provider's BufferSize, and NoSuch is no
            // option of the provider. The frame must match the first regardless of case and drop
            // the second.
            TUnidacConnectionMod::SetSpecificOptionsBlukInsertNode(node, "bufferSIZE=1024\nNoSuch=1\n");
        });
    TFrameUnidacSpecificOptions frame;
    frame.resize(360, 200);
    EXPECT_EQ(frame.Label1->text(), "バルクインサートオプション");
    frame.SetLoaderOptions(db.Conn.get());
    EXPECT_EQ(frame.ConnectionMod(), db.Conn.get());
    // Two saved lines give one entry: bufferSIZE=1024 appears under the provider's own spelling,
    // and NoSuch=1 is left out.
    EXPECT_EQ(frame.Options(), QStringList{"BufferSize=1024"})
        << "saved values by name, the provider's options only";
    const TUniOptionInfo* o =
        FindUniProvider("PostgreSQL")->FindOption(TSpecificOptionType::soLoader, "BufferSize");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(frame.VLEParam->PickList(0), o->AllowedValues);
    SaveScreenshot(&frame, "FrameUnidacSpecificOptions");
    // Stop ends the connection module while the frame is still open. The frame has to forget its
    // pointer by itself, and the choices in its first row go with it.
    db.Stop();
    EXPECT_EQ(frame.ConnectionMod(), nullptr) << "the frame lets go of a freed module";
    EXPECT_TRUE(frame.VLEParam->PickList(0).isEmpty());
}

// ---- pictures ----

class UniConnectSetteiScreenshot : public ::testing::TestWithParam<TScreenshotSkin> {};

TEST_P(UniConnectSetteiScreenshot, BasicAndOptionPages) {
    // Declared before the form so that the skin is active while the form is built and is released
    // only after the form has been destroyed.
    TSkinScope skin(GetParam().Skin);
    TFormUniConnectSettei f;
    f.resize(600, 420);
    f.SetConnectionString("ProviderName=PostgreSQL\r\nServer=db.example\r\nPort=5432\r\nDatabase=sales\r\n"
                          "Username=alice\r\nPassword=s3cret\r\n");
    f.SetSpecificOptionsStringConnection("Schema=public\r\nSSLMode=smRequire\r\n");
    f.SetWhereAll(true);
    f.SetAsyncExec(true);
    // Loads the texts and the two switches set above into the editors. Without this call the first
    // picture would not show the saved connection.
    f.FormShow();
    SaveScreenshot(&f, QStringLiteral("UniConnectSettei_basic_%1").arg(GetParam().Tag));
    f.PgCtrlSettei->setCurrentWidget(f.TabOption);
    SaveScreenshot(&f, QStringLiteral("UniConnectSettei_options_%1").arg(GetParam().Tag));
    f.PgCtrlSettei->setCurrentWidget(f.TabBasic);
    // The last two pictures are taken on the basic page, where the providers differ most visibly:
    // Oracle brings its server format text and hides the port box.
    PickProvider(f, "Oracle");
    SaveScreenshot(&f, QStringLiteral("UniConnectSettei_oracle_%1").arg(GetParam().Tag));
    PickProvider(f, "SQL Server");
    SaveScreenshot(&f, QStringLiteral("UniConnectSettei_sqlserver_%1").arg(GetParam().Tag));
}

// Each skin gives four pictures, eight in all. The skin's tag is part of every file name, so the
// light and dark sets do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Skins, UniConnectSetteiScreenshot,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
