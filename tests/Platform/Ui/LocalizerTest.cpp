/*
 * Checks that an active TLocalizer turns the texts of Qt's own buttons, menus and dialogs
 * Japanese, and that English comes back once it is switched off or destroyed. The first tests ask
 * the translation tables directly, through QCoreApplication::translate or our own translator
 * alone; the later ones build real widgets under the ActiveLocalizer fixture and read their
 * captions. Installed translators belong to the whole application, so each test relies on the one
 * before having taken its localizer down, and widgets are made only after activation.
 */
#include "Platform/Ui/Localizer.h"

#include "Platform/Core/Exception.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The item texts of a context menu without their shortcut part, one line.
std::string menuTexts(QMenu* menu) {
    QStringList texts;
    // An action's text may look like "&Undo", a tab, then "Ctrl+Z"; section 0 to 0 at the tab
    // keeps "&Undo", and a text without a tab stays whole.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section(QLatin1Char('\t'), 0, 0);
    // createStandardContextMenu leaves deletion to its caller, so this function takes the menu
    // over; callers must not use the pointer afterwards.
    delete menu;
    return texts.join(" | ").toStdString();
}

// One lookup: Context and Source are the exact keys given to translate, accelerator mark included,
// and Japanese is the expected UTF-8 result.
struct TextCase {
    const char* Context;
    const char* Source;
    const char* Japanese;
};

// GoogleTest finds this overload by the argument's type and prints the case with it in failure
// messages.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.Context << " \"" << c.Source << "\"";
}

class StandardText : public ::testing::TestWithParam<TextCase> {};

TEST_P(StandardText, IsJapaneseWhileTheLocalizerIsActive) {
    const TextCase& c = GetParam();
    // With no matching translation, translate returns the source text itself, so equality means
    // that nothing Japanese is installed. A localizer left behind by an earlier test would show up
    // here.
    EXPECT_EQ(QCoreApplication::translate(c.Context, c.Source), QString::fromUtf8(c.Source))
        << "English before";
    {
        TLocalizer localizer;
        localizer.SetActive(true);
        // Stops the case early when Qt's Japanese tables are missing, so the failure names the
        // package to install rather than a wrong text.
        ASSERT_TRUE(localizer.QtTranslationsLoaded())
            << "install qt6-translations-l10n (scripts/install-deps)";
        EXPECT_EQ(QCoreApplication::translate(c.Context, c.Source), QString::fromUtf8(c.Japanese));
        localizer.SetActive(false);
        EXPECT_EQ(QCoreApplication::translate(c.Context, c.Source), QString::fromUtf8(c.Source))
            << "off again";
        // Switched on again so that the end of the block tests what the destructor takes away; an
        // inactive localizer would have nothing left to remove.
        localizer.SetActive(true);
    }
    EXPECT_EQ(QCoreApplication::translate(c.Context, c.Source), QString::fromUtf8(c.Source))
        << "gone with it";
}

// For "OK" and "Backspace" the Japanese equals the English, so those rows show that the text stays
// unchanged under the localizer, not that a table was used.
const TextCase standardTexts[] = {
    // from Qt's own table
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Cancel", "キャンセル"},
    {"QPlatformTheme", "&Yes", "はい(&Y)"},
    {"QPlatformTheme", "&No", "いいえ(&N)"},
    {"QPlatformTheme", "Apply", "適用"},
    {"QPlatformTheme", "Close", "閉じる"},
    {"QLineEdit", "&Undo", "元に戻す(&U)"},
    {"QLineEdit", "&Paste", "貼り付け(&P)"},
    {"QWidgetTextControl", "Cu&t", "切り取り(&T)"},
    {"QColorDialog", "Select Color", "色を選択"},
    {"QColorDialog", "&Basic colors", "基本カラー(&B)"},
    {"QFontDialog", "Select Font", "フォントの選択"},
    {"QFontDialog", "Font st&yle", "フォントスタイル(&Y)"},
    {"QMessageBox", "Show Details...", "詳細を表示..."},
    {"QFileDialog", "File &name:", "ファイル名(&N):"},
    {"QFileDialog", "Files of type:", "ファイルの種類:"},
    {"QLineEdit", "Delete", "削除"},
    {"QWidgetTextControl", "Select All", "すべてを選択"},
    // from ours
    {"QPlatformTheme", "Close without Saving", "保存せずに閉じる"},
    {"QTabBar", "Close Tab", "タブを閉じる"},
    {"QShortcut", "Backspace", "Backspace"},
};

INSTANTIATE_TEST_SUITE_P(Texts, StandardText, ::testing::ValuesIn(standardTexts), [](const auto& info) {
    QString name = QString::fromUtf8(info.param.Context) + "_" + QString::fromUtf8(info.param.Source);
    // GoogleTest allows only letters, digits and underscores here. "QLineEdit_&Undo" at index 6
    // becomes "QLineEdit__Undo_6"; the index keeps names apart when two sources differ only in
    // replaced characters.
    name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
    return (name + "_" + QString::number(info.index)).toStdString();
});

TEST(OwnJapaneseTexts, EveryOneIsTranslatedByUs) {
    // Asked directly and not installed, so a text found in Qt's tables cannot pass for one of
    // ours.
    TOwnJapaneseTranslator own;
    for (const TLocalizedText& t : OwnJapaneseTexts())
        EXPECT_EQ(own.translate(t.Context, t.Source), QString::fromUtf8(t.Japanese)) << t.Source;
    EXPECT_TRUE(own.translate("QLineEdit", "&Undo").isEmpty()) << "Qt's own texts are left to Qt";
    // "Close Tab" is one of our texts, yet without a context it must match nothing and must not
    // crash.
    EXPECT_TRUE(own.translate(nullptr, "Close Tab").isEmpty());
}

class ActiveLocalizer : public ::testing::Test {
protected:
    // Runs before the test body, so widgets made there start out Japanese. The localizer is a
    // member and outlives the body's local widgets.
    void SetUp() override { FLocalizer.SetActive(true); }
    TLocalizer FLocalizer;
};

TEST_F(ActiveLocalizer, TextFieldMenusAreJapanese) {
    // One string serves all three widgets, although the line edit looks its texts up under
    // QLineEdit and the two text edits under QWidgetTextControl; both contexts must give the same
    // wording in the same order.
    const std::string expected =
        "元に戻す(&U) | やり直す(&R) | 切り取り(&T) | コピー(&C) | 貼り付け(&P) | 削除 | すべてを選択";
    QLineEdit line("abc");
    line.selectAll();
    EXPECT_EQ(menuTexts(line.createStandardContextMenu()), expected);
    QPlainTextEdit plain("abc");
    EXPECT_EQ(menuTexts(plain.createStandardContextMenu()), expected);
    QTextEdit rich("abc");
    EXPECT_EQ(menuTexts(rich.createStandardContextMenu()), expected);
}

TEST_F(ActiveLocalizer, DialogAndMessageBoxButtonsAreJapanese) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Apply | QDialogButtonBox::Close |
                         QDialogButtonBox::Help | QDialogButtonBox::Save | QDialogButtonBox::Discard);
    const std::pair<QDialogButtonBox::StandardButton, const char*> buttons[] = {
        {QDialogButtonBox::Ok, "OK"},
        {QDialogButtonBox::Cancel, "キャンセル"},
        {QDialogButtonBox::Yes, "はい(&Y)"},
        {QDialogButtonBox::No, "いいえ(&N)"},
        {QDialogButtonBox::Apply, "適用"},
        {QDialogButtonBox::Close, "閉じる"},
        {QDialogButtonBox::Help, "ヘルプ"},
        {QDialogButtonBox::Save, "保存"},
        {QDialogButtonBox::Discard, "変更を破棄"},
    };
    for (const auto& [button, text] : buttons)
        EXPECT_EQ(box.button(button)->text(), QString::fromUtf8(text)) << text;

    QMessageBox message(QMessageBox::Question, "確認", "保存しますか？",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(message.button(QMessageBox::Yes)->text(), "はい(&Y)");
    EXPECT_EQ(message.button(QMessageBox::No)->text(), "いいえ(&N)");
    EXPECT_EQ(message.button(QMessageBox::Cancel)->text(), "キャンセル");
}

TEST_F(ActiveLocalizer, ColourFontAndFileDialogsAreJapanese) {
    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(colour.windowTitle(), "色を選択");
    QFontDialog font;
    font.setOption(QFontDialog::DontUseNativeDialog);
    EXPECT_EQ(font.windowTitle(), "フォントの選択");

    // An empty directory of its own keeps the dialog's listing independent of the machine.
    QTemporaryDir dir;
    QFileDialog file(nullptr, QString(), dir.path());
    // Makes QFileDialog build its own widgets; behind a native dialog there might be no labels to
    // find.
    file.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* l : file.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("ファイル名(&N):")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("ファイルの種類:")) << labels.join(" | ").toStdString();
}

TEST_F(ActiveLocalizer, TabCloseButtonIsJapanese) {
    QTabBar bar;
    bar.setTabsClosable(true);
    bar.addTab("SQL1");
    // The style decides which side holds the close button, so the left is tried when the right has
    // none.
    QWidget* close = bar.tabButton(0, QTabBar::RightSide);
    if (!close)
        close = bar.tabButton(0, QTabBar::LeftSide);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "タブを閉じる");
}

TEST_F(ActiveLocalizer, ShortcutTextsSpellTheKeysRight) {
    // Native text passes key names through translation in the QShortcut context, so this shows the
    // "Backspace" entry at work in a whole shortcut.
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Backspace).toString(QKeySequence::NativeText),
              "Ctrl+Backspace");
}

TEST(Localizer, EnglishLocaleInstallsNothingAndUnknownLocaleIsRefused) {
    TLocalizer localizer;
    EXPECT_EQ(localizer.Locale(), 1041);
    // Locale 1033 stands for English and 1041, the starting value, for Japanese. Being active
    // under 1033 must leave Qt's texts alone.
    localizer.SetLocale(1033);
    localizer.SetActive(true);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    localizer.SetLocale(1041);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル")
        << "a locale change applies at once";
    // The refusal has to come before anything is stored: the locale still reads 1041 afterwards.
    EXPECT_THROW(localizer.SetLocale(9999), EArgumentException);
    EXPECT_EQ(localizer.Locale(), 1041);
}

} // namespace
