// Statements with parameters run from a page of the main window: the run stops and the parameter
// frame appears beside the editor, the user fills in values, types and sizes there (the type
// question answered as a user does), runs from the frame, and the next run of the same statement
// goes at once with what was entered. Selects and commands, ":name", "@" and "?" markers, long
// values, empty values and a chosen NULL.
#include "UserPathFixture.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/DialogService.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/workspace/ui/FormParamType.h"
#include "Project/Main/workspace/ui/FrameParam.h"
#include "tests/support/Screenshot.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

namespace {

using namespace user_paths;

// Answers the next type question as a user does: picks the type and presses the button.
void AnswerParamType(const QString& type, const char* button, QStringList* asked) {
    // The function returns before any dialog exists. The timer fires later, inside the modal loop
    // that the dialog opens during the caller's ClickAndWait, so this must be called before the
    // run that asks.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, type, button, asked] {
        auto* d = qobject_cast<TFormParamType*>(QApplication::activeModalWidget());
        // Ticks that find no modal window, or another kind of dialog, do nothing, and the timer
        // looks again 5 ms later.
        if (!d)
            return;
        // Stopped before the click so that one call answers one question; a second question needs
        // a second call. deleteLater is used because the timer is still emitting the signal that
        // runs this lambda.
        timer->stop();
        timer->deleteLater();
        // The pointer is used after AnswerParamType has returned, so the caller's list must live
        // until the question is answered. Null means that the caller does not want the name.
        if (asked)
            *asked << d->LbPramName->text();
        // findText gives -1 for a type the list does not offer, which would leave the box without
        // a selection, so the text must match an entry exactly.
        d->CbDataType->setCurrentIndex(d->CbDataType->findText(type));
        // The button is looked up by its object name and not checked for null, so a caller must
        // pass a name that the dialog really has.
        d->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
    timer->start();
}

// Each test starts with a table of three rows, a connected window and one new SQL page. The
// helpers drive that page and its parameter frame, while Sql and Scalar prepare and check the rows
// apart from the page's own commands.
class UserPathParams : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before anything is built on it.
        if (FSkipped || HasFatalFailure())
            return;
        // The application's common module, which the frame does not make when started offscreen.
        FOldCommonMod = CommonMod;
        // An existing common module is left in place; FCommon only fills a null pointer. TearDown
        // tells the two cases apart by comparing the pointer with &FCommon.
        if (!CommonMod)
            CommonMod = &FCommon;
        // Firebird has no TEXT type; its VARCHAR holds the long values of the tests.
        const bool firebird = std::string(GetParam().Engine) == "Firebird";
        // The note column must take the 121 characters of the long value test, which the 40 of the
        // name column could not.
        Sql(QStringLiteral("CREATE TABLE prm_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), note %1)")
                .arg(firebird ? QStringLiteral("VARCHAR(2000)") : QStringLiteral("TEXT")));
        // The tests count on these rows: ids 1 to 3, with the notes a, b and c, are the values
        // they expect to find unchanged after a stopped run.
        Sql(QStringLiteral("INSERT INTO prm_t VALUES (1, '東京', 'a')"));
        Sql(QStringLiteral("INSERT INTO prm_t VALUES (2, '大阪', 'b')"));
        Sql(QStringLiteral("INSERT INTO prm_t VALUES (3, '名古屋', 'c')"));
        // Over ODBC the schema fetch of the connect asks before it reads without a filter.
        if (std::string(GetParam().Engine) == "ODBC_SQLite")
            for (int i = 0; i < 4; ++i)
                ScriptedDialogs().ExpectMessage(mrOk);
        FWindow = ConnectWindow();
        // Answers the connect did not use are dropped here. Left over, they would answer a message
        // of the test itself and make its final check of Pending() fail.
        ScriptedDialogs().Clear();
        // A failed assertion in SetUp keeps the test body from running, so the tests use FWindow
        // and FPage without checking them again.
        ASSERT_TRUE(FWindow && FWindow->Connected());
        FPage = NewSqlPage(*FWindow);
        ASSERT_TRUE(FPage);
    }
    TFrameSql& Frame() { return *FPage->FrSql; }
    // Null as long as the splitter holds no parameter frame. FrameShown and ParamRows accept that,
    // TypeParam fails on it, and the tests check FrameShown before they use the result directly.
    TFrameParam* ParamFrame() { return Frame().SpliParam->findChild<TFrameParam*>(); }
    // Update brings the enabled state up to date first, since triggering a disabled action would
    // do nothing and the test would go on with an old result. A failed assertion leaves only this
    // helper, not the test that called it.
    void ClickAndWait(TAction* a) {
        a->Update();
        ASSERT_TRUE(a->Enabled()) << a->Caption().toStdString();
        a->Action()->trigger();
        WaitIdle(FPage);
    }
    // Typing into a cell of the frame's grid, as the grid's editor writes it.
    void TypeParam(const QString& name, const QString& field, const QString& text) {
        // Finds the column by field name and the row by the parameter's name, then writes through
        // the model. The frame must exist and its dataset must be open.
        TFrameParam* f = ParamFrame();
        ASSERT_TRUE(f);
        TDataSetModel* m = f->ParamModel;
        int col = -1;
        // The column is searched by its field, not by a fixed number, and columns without a field
        // are passed over. If none matches, col stays -1 and the assertion below stops the helper.
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == field)
                col = c;
        ASSERT_GE(col, 0);
        // Record r counted from First is taken to be model row r. For the parameters note and id,
        // "id" is found at r = 1, after First and MoveBy(1), and row 1 of the model is written.
        for (int r = 0; r < m->rowCount(); ++r) {
            f->ParamCds.First();
            f->ParamCds.MoveBy(r);
            if (f->ParamCds.FieldByName(QStringLiteral("Name"))->AsString() == name) {
                // The write must be accepted by the model; the dataset's cursor stays on this row
                // afterwards.
                ASSERT_TRUE(m->setData(m->index(r, col), text, Qt::EditRole));
                return;
            }
        }
        FAIL() << "no parameter row " << name.toStdString();
    }
    // Gives the parameter names in the order of the dataset, or an empty list when there is no
    // frame or no open dataset. It leaves the cursor at the end, so a test that reads a field next
    // calls First again.
    QStringList ParamRows() {
        QStringList l;
        TFrameParam* f = ParamFrame();
        if (!f || !f->ParamCds.Active())
            return l;
        for (f->ParamCds.First(); !f->ParamCds.Eof(); f->ParamCds.Next())
            l << f->ParamCds.FieldByName(QStringLiteral("Name"))->AsString();
        return l;
    }
    // isVisibleTo asks whether the frame would show if the page did, so the answer does not depend
    // on the page itself being on screen.
    bool FrameShown() {
        TFrameParam* f = ParamFrame();
        return f && f->isVisibleTo(FPage);
    }
    // Compares only the beginning of each message, so a test can leave out what follows the part
    // it is interested in.
    bool Shown(const QString& head) const {
        for (const QString& t : MessagesShown())
            if (t.startsWith(head))
                return true;
        return false;
    }
    // The command's count message, on either path.
    void ExpectCountMessage() { ScriptedDialogs().ExpectMessage(mrOk); }
    // Dereferences without a check: a test must know that the page has a dataset, which is why
    // some conditions ask Ds(*FPage) first.
    TDataSet& Result() { return *Ds(*FPage); }

    // The base is torn down while CommonMod still points to FCommon. The pointer is put back
    // afterwards because FCommon is a member and dies with the fixture, which would leave the
    // global dangling for the next test.
    void TearDown() override {
        UserPath::TearDown();
        if (CommonMod == &FCommon)
            CommonMod = FOldCommonMod;
    }

    TFormMain* FWindow = nullptr;
    TFormDataSet* FPage = nullptr;
    TCommonMod FCommon;
    TCommonMod* FOldCommonMod = nullptr;
};

// Follows one page through the whole life of a parameter: stop, value, type question, run, second
// run without a question, reset, and a statement that needs no frame.
TEST_P(UserPathParams, ASelectStopsForItsValuesRunsWithThemAndRunsAtOnceNextTime) {
    Type(*FPage, QStringLiteral("SELECT id, name FROM prm_t WHERE id = :id"));
    ClickAndWait(Frame().ActSelectExecute);
    ASSERT_TRUE(FrameShown());
    EXPECT_EQ(ParamRows(), QStringList{QStringLiteral("id")});
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join('|').toStdString();
    // The stopped run must not have shown rows. The dataset pointer is tested first because
    // Result() would dereference null when nothing has been run yet.
    EXPECT_FALSE(Ds(*FPage) && Result().Active() && Result().RecordCount() > 0);
    EXPECT_EQ(ParamFrame()->ActExecute->Caption(), QStringLiteral("セレクト実行"));

    // Only the value is entered. The type is left open on purpose, since that is what brings up
    // the type question on the run.
    TypeParam(QStringLiteral("id"), QStringLiteral("Value"), QStringLiteral("2"));
    QStringList asked;
    AnswerParamType(QStringLiteral("Integer"), "BtnOK", &asked);
    ClickAndWait(ParamFrame()->ActExecute);
    EXPECT_EQ(asked, QStringList{QStringLiteral("id")});
    ASSERT_TRUE(Ds(*FPage) && Result().Active());
    ASSERT_EQ(Result().RecordCount(), 1);
    EXPECT_EQ(Result().FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("大阪"));
    // The value cell's drop-down now offers the value given to that name.
    {
        TGridColumnSet& cs = ParamFrame()->GrvParam->Columns();
        const TGridEditorProperties& value = cs.Column(cs.IndexOfField(QStringLiteral("Value"))).Properties;
        ASSERT_TRUE(value.OnGetPickList);
        // The pick list belongs to the current record, so the cursor is put on the row of "id"
        // before it is asked for.
        ParamFrame()->ParamCds.First();
        EXPECT_TRUE(value.OnGetPickList().contains(QStringLiteral("2")))
            << value.OnGetPickList().join('|').toStdString();
    }

    // The same statement again from the editor: the value and the type are kept, nothing is asked.
    Sql(QStringLiteral("UPDATE prm_t SET name = '難波' WHERE id = 2"));
    // The row was changed to 難波 just before, so finding that name proves that the statement was
    // run again and the rows are not those of the first run.
    ClickAndWait(Frame().ActSelectExecute);
    EXPECT_EQ(asked.size(), 1);
    ASSERT_TRUE(Result().Active());
    ASSERT_EQ(Result().RecordCount(), 1);
    EXPECT_EQ(Result().FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("難波"));
    EXPECT_TRUE(FrameShown());

    // "リセット" reads the editor's statement again: the values go, names and types stay.
    Type(*FPage, QStringLiteral("SELECT id, name FROM prm_t WHERE id = :id OR name = :name"));
    // The editor now names a second parameter. The reset must add a row for it and still know that
    // id is an Integer.
    ClickAndWait(ParamFrame()->ActParamReset);
    EXPECT_EQ(ParamRows(), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    ParamFrame()->ParamCds.First();
    // After the reset the value is empty text and not NULL; the two are different inputs to a run,
    // so both are checked.
    EXPECT_EQ(ParamFrame()->ParamCds.FieldByName(QStringLiteral("Value"))->AsString(), QString());
    EXPECT_FALSE(ParamFrame()->ParamCds.FieldByName(QStringLiteral("Value"))->IsNull());
    EXPECT_EQ(ParamFrame()->ParamCds.FieldByName(QStringLiteral("Type"))->AsString(),
              QStringLiteral("Integer"));

    // A statement without parameters hides the frame.
    Type(*FPage, QStringLiteral("SELECT id FROM prm_t"));
    ClickAndWait(Frame().ActSelectExecute);
    EXPECT_FALSE(FrameShown());
    EXPECT_EQ(Result().RecordCount(), 3);
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

TEST_P(UserPathParams, ACommandTakesValuesOfAnyLengthAndKeepsThemForTheNextRun) {
    // Ten characters repeated twelve times plus one make 121, and the last one differs so that a
    // value cut short anywhere would not compare equal.
    const QString longValue = QStringLiteral("長い備考の文章です。").repeated(12) + QStringLiteral("終");
    ASSERT_GT(longValue.size(), 50);
    Type(*FPage, QStringLiteral("UPDATE prm_t SET note = :note WHERE id = :id"));
    ClickAndWait(Frame().ActSQLExecute);
    ASSERT_TRUE(FrameShown());
    EXPECT_EQ(ParamRows(), (QStringList{QStringLiteral("note"), QStringLiteral("id")}));
    EXPECT_EQ(ParamFrame()->ActExecute->Caption(), QStringLiteral("実行"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 1")), QStringLiteral("a"));

    // Both types are entered in the grid beside the values, so no type question comes up and none
    // is prepared for.
    TypeParam(QStringLiteral("note"), QStringLiteral("Value"), longValue);
    TypeParam(QStringLiteral("note"), QStringLiteral("Type"), QStringLiteral("WideString"));
    TypeParam(QStringLiteral("id"), QStringLiteral("Value"), QStringLiteral("1"));
    TypeParam(QStringLiteral("id"), QStringLiteral("Type"), QStringLiteral("Integer"));
    ExpectCountMessage();
    // Enter in the parameter grid runs it.
    QTest::keyClick(ParamFrame()->GrvParam, Qt::Key_Return);
    WaitIdle(FPage);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 1")), longValue);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 2")), QStringLiteral("b"));

    // Overwrites the note so that finding the long value again can only come from the second run,
    // which is started from the editor without touching the frame.
    Sql(QStringLiteral("UPDATE prm_t SET note = 'x' WHERE id = 1"));
    ExpectCountMessage();
    ClickAndWait(Frame().ActSQLExecute);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 1")), longValue);
    EXPECT_TRUE(Shown(QStringLiteral("1件処理されました。")));
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

TEST_P(UserPathParams, AnEmptyValueIsNeverRunAsNullUnlessTheUserChoseNull) {
    struct TCase {
        const char* Name;
        const char* Note;   // typed into the note's value cell
        const char* Id;     // typed into the id's value cell
        const char* Stored; // note of row 2 afterwards
        bool Refused;
    };
    // In the second case "<null>" is both what is typed and what Scalar gives back for a NULL. In
    // the third the note would become z if the run went, so b shows that it was refused.
    const TCase cases[] = {
        {"empty text", "", "2", "", false},
        {"chosen NULL", "<null>", "2", "<null>", false},
        {"empty number", "z", "", "b", true},
    };
    // The second half of the condition is a tripwire: if an empty id were bound as NULL, row 3
    // would be updated. Each case therefore checks that row 3 still holds c.
    Type(*FPage,
         QStringLiteral(
             "UPDATE prm_t SET note = :note WHERE id = :id OR (CAST(:id AS INTEGER) IS NULL AND id = 3)"));
    ClickAndWait(Frame().ActSQLExecute);
    ASSERT_TRUE(FrameShown());
    // The types are entered once and must hold for all the runs of the loop, where only the values
    // change.
    TypeParam(QStringLiteral("note"), QStringLiteral("Type"), QStringLiteral("WideString"));
    TypeParam(QStringLiteral("id"), QStringLiteral("Type"), QStringLiteral("Integer"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        // Rows 2 and 3 go back to b and c before each case, so a result cannot come from the case
        // before.
        Sql(QStringLiteral("UPDATE prm_t SET note = 'b' WHERE id = 2"));
        Sql(QStringLiteral("UPDATE prm_t SET note = 'c' WHERE id = 3"));
        TypeParam(QStringLiteral("note"), QStringLiteral("Value"), QString::fromUtf8(c.Note));
        TypeParam(QStringLiteral("id"), QStringLiteral("Value"), QString::fromUtf8(c.Id));
        // Both outcomes show one message that is closed with OK, a count or a refusal. The check
        // of the text further down tells which of them it was.
        if (c.Refused)
            ScriptedDialogs().ExpectMessage(mrOk);
        else
            ExpectCountMessage();
        ClickAndWait(ParamFrame()->ActExecute);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 2")), QString::fromUtf8(c.Stored));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 3")), QStringLiteral("c"));
        EXPECT_EQ(Shown(QStringLiteral("パラメータ「id」の値を入力してください。")), c.Refused)
            << MessagesShown().join('|').toStdString();
        EXPECT_TRUE(FrameShown());
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
    }
}

TEST_P(UserPathParams, AValueThatIsNoDateStopsTheRunWithAMessageAndTheFrameStaysForCorrection) {
    // The condition on :d is true for any real date, so row 1 would get the note x if the run went
    // through.
    Type(*FPage, QStringLiteral("UPDATE prm_t SET note = 'x' WHERE id = 1 AND CAST(:d AS DATE) IS NOT NULL"));
    ClickAndWait(Frame().ActSQLExecute);
    ASSERT_TRUE(FrameShown());
    TypeParam(QStringLiteral("d"), QStringLiteral("Type"), QStringLiteral("Date"));
    TypeParam(QStringLiteral("d"), QStringLiteral("Value"), QStringLiteral("来週の月曜"));
    ScriptedDialogs().ExpectMessage(mrOk);
    ClickAndWait(ParamFrame()->ActExecute);
    EXPECT_TRUE(Shown(QStringLiteral("パラメータ「d」の値「来週の月曜」は日付・時刻に変換できません。")))
        << MessagesShown().join('|').toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM prm_t WHERE id = 1")), QStringLiteral("a"));
    EXPECT_TRUE(FrameShown());
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

TEST_P(UserPathParams, CancelInTheTypeQuestionRunsNothingAndSaysNothing) {
    Type(*FPage, QStringLiteral("UPDATE prm_t SET name = :name WHERE id = 1"));
    ClickAndWait(Frame().ActSQLExecute);
    ASSERT_TRUE(FrameShown());
    TypeParam(QStringLiteral("name"), QStringLiteral("Value"), QStringLiteral("変更"));
    // Nothing is expected of the scripted dialogs here: after Cancel neither a count nor an error
    // may appear.
    AnswerParamType(QStringLiteral("WideString"), "BtnCancel", nullptr);
    ClickAndWait(ParamFrame()->ActExecute);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM prm_t WHERE id = 1")), QStringLiteral("東京"));
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join('|').toStdString();
    // Asked again next time; "すべて同じ" then types it and the run goes.
    ExpectCountMessage();
    // The first answer was used up by the cancelled question, so a new one is needed for this run.
    AnswerParamType(QStringLiteral("WideString"), "BtnAll", nullptr);
    ClickAndWait(ParamFrame()->ActExecute);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM prm_t WHERE id = 1")), QStringLiteral("変更"));
}

TEST_P(UserPathParams, AtAndQuestionMarkersOfSqlServerTextBecomeParametersOfTheFrame) {
    struct TCase {
        const char* Name;
        bool At;
        const char* Sql;
        QStringList Names;
    };
    // Names are taken from the text for "@", while "?" markers are numbered by position, so the
    // first is P1 and the second, after the line break, is P2.
    const TCase cases[] = {
        {"at", true, "UPDATE prm_t SET name = @name WHERE id = @id", {"name", "id"}},
        {"question", false, "UPDATE prm_t SET name = ?\nWHERE id = ?", {"P1", "P2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        // The case before left 梅田 in row 2; without this the second case would pass even if its
        // command did nothing.
        Sql(QStringLiteral("UPDATE prm_t SET name = '大阪' WHERE id = 2"));
        // The option that belongs to the marker is switched on only when it is off, and before the
        // run, which reads the statement with it.
        TAction* marker = c.At ? Frame().ActAtHennkann : Frame().ActQuestionMark;
        if (!marker->Checked())
            marker->Execute();
        Type(*FPage, QString::fromUtf8(c.Sql));
        ClickAndWait(Frame().ActSQLExecute);
        ASSERT_TRUE(FrameShown());
        // Must be fatal, because the names are indexed below as 0 for the text and 1 for the id.
        ASSERT_EQ(ParamRows(), c.Names);
        TypeParam(c.Names[0], QStringLiteral("Value"), QStringLiteral("梅田"));
        TypeParam(c.Names[0], QStringLiteral("Type"), QStringLiteral("WideString"));
        TypeParam(c.Names[1], QStringLiteral("Value"), QStringLiteral("2"));
        TypeParam(c.Names[1], QStringLiteral("Type"), QStringLiteral("Integer"));
        ExpectCountMessage();
        ClickAndWait(ParamFrame()->ActExecute);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM prm_t WHERE id = 2")), QStringLiteral("梅田"));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM prm_t WHERE id = 1")), QStringLiteral("東京"));
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
    }
}

TEST_P(UserPathParams, TheFrameBesideTheEditorInAPicture) {
    // The picture does not depend on the engine, so only the synchronous SQLite case makes it. The
    // values are entered but the statement is not run again.
    if (GetParam().Async || std::string(GetParam().Engine) != "SQLite")
        GTEST_SKIP() << "one picture is enough";
    Type(*FPage, QStringLiteral("SELECT * FROM prm_t WHERE id = :社員番号 AND name = :氏名"));
    ClickAndWait(Frame().ActSelectExecute);
    ASSERT_TRUE(FrameShown());
    TypeParam(QStringLiteral("社員番号"), QStringLiteral("Value"), QStringLiteral("2"));
    TypeParam(QStringLiteral("氏名"), QStringLiteral("Value"), QStringLiteral("大阪"));
    EXPECT_TRUE(QFileInfo::exists(SaveScreenshot(FPage, QStringLiteral("frameparam_page"))));
}

// ---------------------------------------------------------------- the ADO back end

// A saved ADO connection to a CSV folder through the file engine (synchronous, as ADO runs).
class AdoParamPath : public UserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetConnectionType(QStringLiteral("ADO"));
        ASSERT_TRUE(FFolder.isValid());
        QFile csv(FFolder.filePath(QStringLiteral("prm.csv")));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        // The header line gives the column names that the SELECT uses. The file is closed before
        // the connection is configured, so the engine finds it complete.
        csv.write("id,name\r\n1,tokyo\r\n2,osaka\r\n3,nagoya\r\n");
        csv.close();
        TAdoConnectionMod::SetConnectionStringNode(node, AdoCsvFolderConnectionString(FFolder.path()));
    }
    // The folder and its file are deleted with the fixture object, which is after TearDown.
    QTemporaryDir FFolder;
};

TEST_P(AdoParamPath, ASelectOnTheFileEngineTakesItsValueFromTheFrame) {
    // The file engine may warn about a file it has no schema for while connecting.
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    // The file engine writes the dot of a file name as #, so [prm#csv] is the file prm.csv in the
    // folder.
    Type(*page, QStringLiteral("SELECT id, name FROM [prm#csv] WHERE name = :name"));
    Run(*page, page->FrSql->ActSelectExecute);
    auto* frame = page->FrSql->SpliParam->findChild<TFrameParam*>();
    ASSERT_TRUE(frame && frame->isVisibleTo(page));
    ASSERT_TRUE(frame->ParamCds.Active());
    frame->ParamCds.First();
    TDataSetModel* m = frame->ParamModel;
    // A column that is not found stays -1, which makes an invalid index, and the setData
    // assertions below would then fail.
    int valueCol = -1, typeCol = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == QLatin1String("Value"))
            valueCol = c;
        if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == QLatin1String("Type"))
            typeCol = c;
    }
    ASSERT_TRUE(m->setData(m->index(0, valueCol), QStringLiteral("osaka"), Qt::EditRole));
    ASSERT_TRUE(m->setData(m->index(0, typeCol), QStringLiteral("WideString"), Qt::EditRole));
    Run(*page, frame->ActExecute);
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsString(), QStringLiteral("2"));
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

// The case asks for a synchronous run. ConfigureConnection sets the connection type to ADO, so the
// statements of the page go to the CSV folder.
const TUserCase kAdoParamCases[] = {{"CSV_folder", "SQLite", false}};
INSTANTIATE_TEST_SUITE_P(Ado, AdoParamPath, ::testing::ValuesIn(kAdoParamCases), UserCaseName);

// Adds six cases to the common ones, each engine once asynchronous and once synchronous. The
// engine names are compared as text in SetUp, so "Firebird" and "ODBC_SQLite" must be spelled the
// same there.
const std::vector<TUserCase>& ParamCases() {
    static const std::vector<TUserCase> cases = [] {
        std::vector<TUserCase> c = UserCases();
        c.push_back({"ODBC_SQLite_async", "ODBC_SQLite", true});
        c.push_back({"ODBC_SQLite_sync", "ODBC_SQLite", false});
        c.push_back({"MariaDB_async", "MySQL", true});
        c.push_back({"MariaDB_sync", "MySQL", false});
        c.push_back({"Firebird_async", "Firebird", true});
        c.push_back({"Firebird_sync", "Firebird", false});
        return c;
    }();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(All, UserPathParams, ::testing::ValuesIn(ParamCases()), UserCaseName);

} // namespace
