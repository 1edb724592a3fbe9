// The rich-text cell editor of grids and record views and the value it edits: RTF, HTML and plain
// text are shown as formatted text and written back only when the user changed them, in the form
// they came in; RTF the reader cannot keep is read-only with its reason.
#include "Platform/Data/FieldTypes.h"
#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/RichTextValue.h"

#include "tests/support/QtPrint.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Holds things an edit must not lose: a font table, a generator group and a bookmark group, next
// to centring, bold and a colour. The escaped bytes are 日本 in code page 932, so the reader has to
// honour \ansicpg.
const QByteArray RtfValue =
    "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Test;}\\viewkind4\\uc1 "
    "\\pard\\qc\\f0\\fs24 \\'93\\'fa\\'96\\'7b{\\b bold}{\\*\\bkmkstart m}\\cf1 red\\cf0\\par}";

// The caller owns the editor, which is destroyed at the end of the test.
std::unique_ptr<TGridInplaceEditor> MakeRichEditor() {
    TGridColumn c;
    c.FieldName = QStringLiteral("F");
    c.Properties.Kind = TGridEditorKind::ekRichText;
    return std::unique_ptr<TGridInplaceEditor>(CreateGridEditor(c, nullptr, nullptr));
}

// Returns null when there is no popup or no RichEdit in it, so callers have to assert the result
// before using it.
QTextEdit* OpenPopup(TGridInplaceEditor& editor) {
    editor.show();
    editor.ShowPopup();
    return editor.Popup() ? editor.Popup()->findChild<QTextEdit*>(QStringLiteral("RichEdit")) : nullptr;
}

TEST(RichTextValue, RtfIsShownAsTextAndAnEditKeepsHeaderGroupsAndFormats) {
    // The same RTF comes once as bytes and once as a string, because the type must survive as well
    // as the content.
    for (const bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "bytes" : "text");
        const QVariant value = asBytes ? QVariant(RtfValue) : QVariant(QString::fromLatin1(RtfValue));
        QTextDocument doc;
        TRichTextValue rich;
        // Load fills the document and keeps the original, against which Changed and Value later
        // judge that same document.
        rich.Load(value, doc);
        EXPECT_EQ(rich.Format(), TRichTextFormat::rfRtf);
        EXPECT_FALSE(rich.ReadOnly()) << rich.Message();
        // U+FFFC is the placeholder that holds the bookmark group's place between "bold" and
        // "red".
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("日本bold\uFFFCred"));
        EXPECT_FALSE(rich.Changed(doc));
        // An untouched document gives back the original value itself, not a newly written
        // equivalent.
        EXPECT_EQ(rich.Value(doc), value);

        QTextCursor cursor(&doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("と青"));
        ASSERT_TRUE(rich.Changed(doc));
        const QVariant written = rich.Value(doc);
        EXPECT_EQ(written.typeId(), value.typeId());
        const QByteArray out = asBytes ? written.toByteArray() : written.toString().toLatin1();
        EXPECT_TRUE(out.contains("{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}}")) << out.toStdString();
        EXPECT_TRUE(out.contains("{\\*\\generator Test;}")) << out.toStdString();
        EXPECT_TRUE(out.contains("{\\*\\bkmkstart m}")) << out.toStdString();
        // Formats are checked by reading the output again, so the test does not depend on how the
        // writer spells them.
        const TRtfReadResult read = ReadRtf(out);
        ASSERT_TRUE(read.Editable) << read.Problem;
        EXPECT_EQ(read.Document.PlainText(), QStringLiteral("日本boldredと青"));
        // Stops here on a wrong count, because Paragraphs[0] is used next.
        ASSERT_EQ(read.Document.Paragraphs.size(), 1u);
        // The centring control word is carried along as raw text in Extra.
        EXPECT_EQ(read.Document.Paragraphs[0].Extra, QByteArray("\\qc"));
        bool bold = false, red = false;
        // Searches all runs instead of fixed positions, so that additional runs do not matter.
        // Colour 1 is the red entry, as the table starts with an empty entry 0.
        for (const TRtfRun& run : read.Document.Paragraphs[0].Runs) {
            bold = bold || (run.Text == QStringLiteral("bold") && run.Format.Bold);
            // Typed at the end of the red run, the new text is red and keeps the run's font size.
            red = red || (run.Text == QStringLiteral("redと青") && run.Format.Color == 1 &&
                          run.Format.Extra == QByteArray("\\f0\\fs24"));
        }
        EXPECT_TRUE(bold);
        EXPECT_TRUE(red) << out.toStdString();
    }
}

TEST(RichTextValue, HtmlAndPlainTextKeepTheirFormAndAreNotRewrittenUnchanged) {
    struct Case {
        const char* Name;
        QString Value;
        TRichTextFormat Format;
        QString Shown;
    } cases[] = {
        {"HtmlFragment", QStringLiteral("<b>太字</b>です"), TRichTextFormat::rfHtml,
         QStringLiteral("太字です")},
        {"HtmlDocument", QStringLiteral("<html><body><p>段落</p></body></html>"), TRichTextFormat::rfHtml,
         QStringLiteral("段落")},
        {"Plain", QStringLiteral("一行目\n二行目\u00A0"), TRichTextFormat::rfPlain,
         QStringLiteral("一行目\n二行目\u00A0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument doc;
        TRichTextValue rich;
        rich.Load(c.Value, doc);
        EXPECT_EQ(rich.Format(), c.Format);
        // toPlainText would turn the no-break space into an ordinary one, so the raw text is
        // compared. It separates paragraphs with U+2029, which is mapped to a line feed first.
        EXPECT_EQ(doc.toRawText().replace(QChar::ParagraphSeparator, u'\n'), c.Shown);
        EXPECT_FALSE(rich.Changed(doc));
        EXPECT_EQ(rich.Value(doc).toString(), c.Value);
        QTextCursor cursor(&doc);
        cursor.movePosition(QTextCursor::End);
        // Typing a character and deleting it leaves edits in the undo history but the same
        // content, and only content may count as a change.
        cursor.insertText(QStringLiteral("X"));
        cursor.deletePreviousChar();
        EXPECT_FALSE(rich.Changed(doc)); // typed and taken back
        cursor.insertText(QStringLiteral("追加"));
        ASSERT_TRUE(rich.Changed(doc));
        const QString out = rich.Value(doc).toString();
        EXPECT_TRUE(out.contains(QStringLiteral("追加"))) << out;
        if (c.Format == TRichTextFormat::rfPlain) {
            // Plain text must come back exactly, including the line break and the no-break space,
            // with just the addition at the end.
            EXPECT_EQ(out, c.Value + QStringLiteral("追加"));
        } else {
            // A fragment must stay a fragment and a full document must keep its html element.
            EXPECT_EQ(out.contains(QStringLiteral("<html"), Qt::CaseInsensitive),
                      c.Value.contains(QStringLiteral("<html")))
                << out;
            // The markup may be written differently, so the HTML is compared by the text it shows.
            QTextDocument again;
            again.setHtml(out);
            EXPECT_EQ(again.toPlainText(), c.Shown + QStringLiteral("追加"));
        }
    }
}

TEST(RichTextValue, NullLoadsEmptyAndStaysNullUnchanged) {
    QTextDocument doc;
    TRichTextValue rich;
    // An invalid QVariant stands for NULL. It must not turn into an empty string just because the
    // document is empty.
    rich.Load(QVariant(), doc);
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_FALSE(rich.Value(doc).isValid());
}

TEST(GridRichEditor, OkWritesAnEditedRtfValueAsRtfAndAnUntouchedOneAsItWas) {
    auto editor = MakeRichEditor();
    // The line edit shows the text without the placeholder character that the popup's document
    // holds for the bookmark.
    editor->SetValue(QString::fromLatin1(RtfValue));
    // The cell shows the text, not the RTF source.
    EXPECT_EQ(editor->findChild<QLineEdit*>()->text(), QStringLiteral("日本boldred"));
    QSignalSpy commits(editor.get(), &TGridInplaceEditor::Commit);
    QTextEdit* edit = OpenPopup(*editor);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isReadOnly());
    // OK commits once even without an edit, but the value must stay unmodified and keep its exact
    // source.
    editor->Popup()->findChild<QPushButton*>(QStringLiteral("RichOK"))->click();
    EXPECT_EQ(commits.count(), 1);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->Value().toString(), QString::fromLatin1(RtfValue));

    // A new editor keeps the commit above from affecting the edited case.
    auto second = MakeRichEditor();
    second->SetValue(QString::fromLatin1(RtfValue));
    edit = OpenPopup(*second);
    ASSERT_TRUE(edit);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("!"));
    // Ctrl+Return takes over the popup's text like the OK button, where a bare Return would be
    // input to the text edit.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(second->Modified());
    const QString out = second->Value().toString();
    ASSERT_TRUE(out.startsWith(QStringLiteral("{\\rtf1"))) << out;
    EXPECT_EQ(ReadRtf(out.toLatin1()).Document.PlainText(), QStringLiteral("日本boldred!"));
}

TEST(GridRichEditor, RtfItCannotKeepIsReadOnlyWithTheReason) {
    auto editor = MakeRichEditor();
    // A table row is valid RTF, but one the reader cannot write back faithfully.
    const QString damaged = QStringLiteral("{\\rtf1\\trowd\\cellx100 a\\cell\\row}");
    editor->SetValue(damaged);
    QTextEdit* edit = OpenPopup(*editor);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isReadOnly());
    auto* message = editor->Popup()->findChild<QLabel*>(QStringLiteral("RichMessage"));
    ASSERT_TRUE(message);
    // Asks whether the label is shown relative to the popup, whatever the state of the popup
    // itself.
    EXPECT_TRUE(message->isVisibleTo(editor->Popup()));
    // The reason names the control word that made the value read-only.
    EXPECT_TRUE(message->text().contains(QStringLiteral("\\trowd"))) << message->text();
    // Even when confirmed, a read-only value must come back exactly as it was.
    editor->Popup()->findChild<QPushButton*>(QStringLiteral("RichOK"))->click();
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->Value().toString(), damaged);
}

TEST(GridRichEditor, ACellOfARichTextColumnShowsTheTextNotTheSource) {
    TGridColumn column;
    column.Properties.Kind = TGridEditorKind::ekRichText;
    const auto cell = [](const QVariant& text) {
        // Stands in for a cell of a model: asked for a role, it gives the field type, the full
        // text or, for other roles, the memo placeholder. The text is captured by value because
        // the function outlives the argument. Showing "(WIDEMEMO)" would mean the wrong role was
        // read.
        return [text](int role) -> QVariant {
            if (role == GridRole::FieldType)
                return int(TFieldType::ftWideMemo);
            if (role == GridRole::Text)
                return text;
            return QStringLiteral("(WIDEMEMO)");
        };
    };
    EXPECT_EQ(GridCellDisplayText(column, cell(QString::fromLatin1(RtfValue))),
              QStringLiteral("日本boldred"));
    // The form is recognised from the value, so one column may mix RTF, HTML and plain text.
    EXPECT_EQ(GridCellDisplayText(column, cell(QStringLiteral("<i>斜体</i>"))), QStringLiteral("斜体"));
    EXPECT_EQ(GridCellDisplayText(column, cell(QStringLiteral("plain"))), QStringLiteral("plain"));
}

} // namespace
