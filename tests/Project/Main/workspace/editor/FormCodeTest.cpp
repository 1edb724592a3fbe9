// The code-generation window: code lines from SQL lines with a template's prefixes and suffixes,
// the conversions of its tool bar, and templates kept in the settings file.
#include "Project/Main/workspace/editor/FormCode.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// An unreadable file and an empty one both give an empty array, so a caller cannot tell them
// apart.
QByteArray FormCodeReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test a program folder with a fresh settings file and a window filled from it. The
// folders are a base class and so outlive the settings and the window, which are members.
class FormCodeTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The file must be complete before TSettingInfo is built on it. Its System element is
        // empty, so no template is stored at the start.
        QFile f(FProgram.filePath(QStringLiteral("OVSettei.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer><System/></Setting>\n");
        f.close();
        Settings = std::make_unique<TSettingInfo>(QStringList{});
        Form = std::make_unique<TFormCode>();
        // The window needs its settings before the names are filled in, because the stored
        // templates come from there and the built-in one is written there.
        Form->SetSettings(Settings.get());
        Form->FillTemplateNames();
    }
    void TearDown() override {
        // The window keeps using the settings through a plain pointer, so it has to go first.
        Form.reset();
        Settings.reset();
    }
    // The first pair wraps the first source line and the second pair wraps each line after it.
    void SetTemplate(const QString& l1, const QString& r1, const QString& l2, const QString& r2) {
        Form->EdLeft1->setText(l1);
        Form->EdRight1->setText(r1);
        Form->EdLeft2->setText(l2);
        Form->EdRight2->setText(r2);
    }
    // Reads the file on disk and not the settings object, so a test using it proves that a change
    // was really written.
    QString SettingsText() const { return QString::fromUtf8(FormCodeReadFile(Settings->SettingPath())); }

    std::unique_ptr<TSettingInfo> Settings;
    std::unique_ptr<TFormCode> Form;
};

TEST_F(FormCodeTest, TheDelphiTemplateIsBuiltInAndStoredOnFirstUse) {
    EXPECT_EQ(Form->windowTitle(), "コード生成");
    EXPECT_EQ(Form->CmbBoxTemplateName->currentText(), "Delphi");
    EXPECT_EQ(Form->EdLeft1->text(), "Add('");
    EXPECT_EQ(Form->EdLeft2->text(), "Add('");
    EXPECT_EQ(Form->EdRight1->text(), "');");
    EXPECT_EQ(Form->EdRight2->text(), "');");
    // No test step has saved anything here: filling the names in SetUp was enough to put the
    // built-in template into the file.
    const QString xml = SettingsText();
    EXPECT_TRUE(xml.contains("<TargetName>Delphi</TargetName>")) << xml;
    EXPECT_TRUE(xml.contains("<CodeLeft1>Add('</CodeLeft1>")) << xml;
}

TEST_F(FormCodeTest, EachSourceLineBecomesOneCodeLine) {
    SetTemplate("a.Add(\"", "\");", "  + \"", "\"");
    // With a single source line the second pair of boxes is not used at all.
    Form->CodeCreateExecute({"SELECT *"});
    EXPECT_EQ(Form->CodeLines(), QStringList{"a.Add(\"SELECT *\");"});
    Form->CodeCreateExecute({"SELECT *", "FROM EMP", "WHERE ID = 1"});
    EXPECT_EQ(Form->CodeLines(),
              (QStringList{"a.Add(\"SELECT *\");", "  + \"FROM EMP\"", "  + \"WHERE ID = 1\""}));
    // The source is kept without prefixes and suffixes, so code can be generated again from it
    // with another template.
    EXPECT_EQ(Form->MotoList(), (QStringList{"SELECT *", "FROM EMP", "WHERE ID = 1"}));
}

TEST_F(FormCodeTest, DoublingQuotesWorksOnACopyOfTheSource) {
    Form->CodeCreateExecute({"WHERE N = 'O''Neil'", "AND \"c\" = 1"});
    Form->ActSingle2ko->Execute();
    // Each single quote of the source is doubled, so the pair inside O''Neil becomes four. The
    // quotes of the template itself stay single, because doubling comes before wrapping.
    EXPECT_EQ(Form->CodeLines(), (QStringList{"Add('WHERE N = ''O''''Neil''');", "Add('AND \"c\" = 1');"}));
    Form->ActDouble2ko->Execute();
    // The single quotes are back to their original number: this command starts from the source
    // again and not from the result of the one before.
    EXPECT_EQ(Form->CodeLines(), (QStringList{"Add('WHERE N = 'O''Neil'');", "Add('AND \"\"c\"\" = 1');"}));
    EXPECT_EQ(Form->MotoList(), (QStringList{"WHERE N = 'O''Neil'", "AND \"c\" = 1"}));
    // Shows the source bare, without the template's prefix and suffix.
    Form->ActMoto->Execute();
    EXPECT_EQ(Form->CodeLines(), (QStringList{"WHERE N = 'O''Neil'", "AND \"c\" = 1"}));
}

TEST_F(FormCodeTest, RemovingCodeStripsOnlyWhatIsThere) {
    // Prefix and suffix are looked for separately on each trimmed line. The second line has the
    // prefix but ends in a lone quote, which is not the suffix, so the quote stays, as do the
    // spaces behind the prefix. The third has just the suffix and loses its outer spaces. The last
    // has neither and is unchanged.
    Form->Editor1->SetText("  Add('SELECT *');  \r\nAdd('  FROM EMP'\r\n   WHERE 1 = 1');\r\nplain");
    Form->ActCodeDelete->Execute();
    EXPECT_EQ(Form->CodeLines(), (QStringList{"SELECT *", "  FROM EMP'", "WHERE 1 = 1", "plain"}));
}

TEST_F(FormCodeTest, TextConversionsChangeOnlyWhatTheySayAndUndoRestores) {
    struct TCase {
        // A pointer to a member, so that the table can name an action and the loop can fetch it
        // from the form under test.
        TAction* TFormCode::*Action;
        const char* Before;
        const char* After;
    };
    // Pairs are merged from the left: three quotes are one pair and one single, which leaves two.
    // The colon of := and the at sign of @= are operators and not parameter marks, so both survive
    // the conversion.
    const TCase cases[] = {
        {&TFormCode::ActSingle1ko, "a = ''x'' AND b = '''", "a = 'x' AND b = ''"},
        {&TFormCode::ActDouble1ko, "\"\"n\"\" \"x\"", "\"n\" \"x\""},
        {&TFormCode::ActCoronToAt, "x := :a + :b", "x := @a + @b"},
        {&TFormCode::AcATttoCoron, "SET @v = 1; x @= @a", "SET :v = 1; x @= :a"},
    };
    for (const TCase& c : cases) {
        Form->Editor1->SetText(QString::fromUtf8(c.Before));
        (Form.get()->*c.Action)->Execute();
        EXPECT_EQ(Form->Editor1->Text(), QString::fromUtf8(c.After)) << c.Before;
        // One undo has to bring back the whole text, so a conversion must be a single undo step
        // even when it changes several places.
        Form->Editor1->undo();
        EXPECT_EQ(Form->Editor1->Text(), QString::fromUtf8(c.Before)) << c.Before;
    }
}

TEST_F(FormCodeTest, FormattingMakesTheEditorsLinesTheNewSource) {
    Form->Editor1->SetText("select a, b from emp where a = 1");
    Form->ActSlice->Execute();
    const QStringList source = Form->MotoList();
    // Stops the test before source[0] is read from a list that is too short.
    ASSERT_GE(source.size(), 3);
    EXPECT_TRUE(source[0].trimmed().startsWith("SELECT", Qt::CaseInsensitive)) << source.join('|');
    EXPECT_TRUE(source.join('\n').contains(QRegularExpression(
        "^\\s*FROM", QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)))
        << source.join('|');
    // Generates from the new source, one code line for each formatted line, hence the equal sizes.
    Form->ActCodeExec->Execute();
    EXPECT_EQ(Form->CodeLines().size(), source.size());
    EXPECT_TRUE(Form->CodeLines().front().startsWith("Add('"));
    // An empty editor leaves the source as it is.
    Form->Editor1->SetText(QString());
    Form->ActSlice->Execute();
    EXPECT_EQ(Form->MotoList(), source);
}

TEST_F(FormCodeTest, TemplatesAreStoredChosenAndRemembered) {
    Form->CmbBoxTemplateName->setEditText("C#");
    // Not a template yet: the boxes stay as they were.
    EXPECT_EQ(Form->EdLeft1->text(), "Add('");
    SetTemplate("sb.Append(\"", "\");", "sb.Append(\" ", "\");");
    Form->BtnSaveTemplate->click();
    EXPECT_TRUE(SettingsText().contains("<TargetName>C#</TargetName>"));
    EXPECT_EQ(Form->CmbBoxTemplateName->count(), 2);
    // C# is listed ahead of Delphi although it was saved later, so the index of a name can change
    // when a template is added.
    EXPECT_EQ(Form->CmbBoxTemplateName->itemText(0), "C#");
    EXPECT_EQ(Form->CmbBoxTemplateName->itemText(1), "Delphi");
    Form->CmbBoxTemplateName->setCurrentIndex(1);
    EXPECT_EQ(Form->EdLeft2->text(), "Add('");
    // Typing a stored name loads its boxes just as choosing it from the list does.
    Form->CmbBoxTemplateName->setEditText("C#");
    EXPECT_EQ(Form->EdLeft2->text(), "sb.Append(\" ");

    // A window made later over the same file shows the last template saved.
    Form->close();
    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist over the same settings object.
    Form = std::make_unique<TFormCode>();
    Form->SetSettings(Settings.get());
    Form->FillTemplateNames();
    EXPECT_EQ(Form->CmbBoxTemplateName->currentText(), "C#");
    EXPECT_EQ(Form->EdRight1->text(), "\");");

    // Closing remembers the name shown, for the next save of the file.
    Form->CmbBoxTemplateName->setEditText("Delphi");
    Form->close();
    // Looks at the settings in memory, since closing need not have written the file.
    EXPECT_EQ(Settings->IXMLSetting().System().CodeCreation().TargetName(), "Delphi");

    // An empty name stores nothing.
    const QString before = SettingsText();
    Form->CmbBoxTemplateName->setEditText(QString());
    Form->ActSaveTemplate->Execute();
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(FormCodeTest, ToolBarHoldsEveryCommandWithItsCaption) {
    QStringList captions;
    // Separators are left out, so this fixes the order and wording of the commands but not their
    // grouping.
    for (QAction* a : Form->ToolBar1->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{"コード生成", " ’ ２重化", " \" ２重化", "元コード表示", "整形",
                                     "コード除去", " ’ １重化", " \" １重化", ":を@へ", "@を:へ"}));
    EXPECT_EQ(Form->BtnSaveTemplate->text(), "保存");
}

// Instance makes the window when there is none and then returns the same one. Existing never makes
// one, and it gives null again once the window is deleted, so no stale pointer is kept.
TEST_F(FormCodeTest, OneWindowServesTheApplication) {
    TFormCode* a = TFormCode::Instance();
    EXPECT_EQ(TFormCode::Instance(), a);
    EXPECT_EQ(TFormCode::Existing(), a);
    delete a;
    EXPECT_EQ(TFormCode::Existing(), nullptr);
}

// Choosing a skin changes the global SkinColors. The fixture saves the colours and puts them back,
// so that tests run later do not inherit the skin.
class FormCodeScreenshotTest : public ::testing::TestWithParam<const char*>, protected TTestProgramFolders {
protected:
    void SetUp() override { FColors = SkinColors; }
    void TearDown() override { SkinColors = FColors; }
    TSkinColorSet FColors;
};

TEST_P(FormCodeScreenshotTest, GeneratedCode) {
    QFile f(FProgram.filePath(QStringLiteral("OVSettei.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer><System/></Setting>\n");
    f.close();
    TComMod mod;
    // The global points at a local object, so it must be cleared again before this test returns.
    ComMod = &mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam()));
    {
        // The inner block destroys the window and then its settings before the shared module is
        // shut down below.
        TSettingInfo settings({});
        TFormCode form;
        form.SetSettings(&settings);
        form.FillTemplateNames();
        // The skin was chosen on the module before this window existed; the window takes over its
        // colours here.
        form.ApplySkin();
        form.CodeCreateExecute(
            {"SELECT 社員番号, 氏名", "  FROM 社員", " WHERE 部署 = :部署 -- 所属", " ORDER BY 氏名"});
        const QString path =
            SaveScreenshot(&form, QStringLiteral("form_code_") + QString::fromLatin1(GetParam()));
        // Checks that a picture was written, not what it shows. Judging the look is left to a
        // person.
        EXPECT_TRUE(QFile::exists(path));
    }
    mod.DataModuleDestroy();
    ComMod = nullptr;
}

// The skin's name becomes part of the test name, where googletest allows letters, digits and
// underscores, and part of the picture's file name as well.
INSTANTIATE_TEST_SUITE_P(Skins, FormCodeScreenshotTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
