/*
 * Loads a field value holding RTF, HTML or plain text into a QTextDocument and turns the edited
 * document back into a value. Load picks the format, fills the document and stores the original
 * value plus a baseline, the document serialized right after loading. Changed serializes again and
 * compares with that baseline; Value returns the original unless they differ, so Load must run
 * before both. For RTF, extra controls, colour indexes and kept groups travel in custom format
 * properties, which RtfToTextDocument sets and TextDocumentToRtf reads back.
 */
#include "Platform/Grid/RichTextValue.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>

namespace {

// These ids tie the two conversions together: what RtfToTextDocument stores under them,
// TextDocumentToRtf reads. They must differ from each other and from other user properties set on
// the same documents.
constexpr int CharExtraProperty = QTextFormat::UserProperty + 101;  // QByteArray
constexpr int ColorIndexProperty = QTextFormat::UserProperty + 102; // int
constexpr int KeptProperty = QTextFormat::UserProperty + 103;       // QByteArray
constexpr int ParaExtraProperty = QTextFormat::UserProperty + 104;  // QByteArray
constexpr int KeptObjectType = QTextFormat::UserObject + 101;

// A kept group in the text: a small box the user can see (and delete, or move with the text).
class TKeptGroupObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return QSizeF(9, 11); }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&) override {
        painter->save();
        painter->setPen(QColor(128, 128, 128));
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

void RegisterKeptObject(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // Load registers the handler and RtfToTextDocument asks again, so one already there is kept.
    // The document is the new handler's parent and deletes it.
    if (!layout || layout->handlerForObject(KeptObjectType))
        return;
    layout->registerHandler(KeptObjectType, new TKeptGroupObject(&document));
}

// Text of a field (QString) as the bytes the RTF reader takes: characters outside ASCII become
// \uN, so they are read as the characters they already are.
QByteArray RtfBytesOfText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            out += char(c);
        else
            out += "{\\uc0\\u" + QByteArray::number(c > 0x7FFF ? int(c) - 65536 : int(c)) + "}";
    }
    return out;
}

// The last control wins: \fs20\fs24 gives 24, shown as 12 points. Without the control, or with no
// digits after it, the result is 0, which the caller ignores.
int SizeOf(const QByteArray& extra) {
    // The last \fsN of a run's controls: half points.
    const qsizetype at = extra.lastIndexOf("\\fs");
    if (at < 0)
        return 0;
    qsizetype p = at + 3;
    // The digit loop stops once n reaches 10000, so n can't pass 99999 and a long digit string
    // can't overflow it.
    int n = 0;
    while (p < extra.size() && extra[p] >= '0' && extra[p] <= '9' && n < 10000)
        n = n * 10 + (extra[p++] - '0');
    return n;
}

// Serves the display only: TextDocumentToRtf writes the paragraph's Extra bytes back, not this
// alignment.
Qt::Alignment AlignmentOf(const QByteArray& extra) {
    if (extra.contains("\\qc"))
        return Qt::AlignHCenter;
    if (extra.contains("\\qr"))
        return Qt::AlignRight;
    if (extra.contains("\\qj"))
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

QString HtmlBody(const QString& html) {
    const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    const qsizetype open = body < 0 ? -1 : html.indexOf(u'>', body);
    const qsizetype close = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    // Without a body element in the right order the markup is returned whole; this also keeps the
    // length below from going negative.
    if (open < 0 || close < open)
        return html;
    QString inner = html.mid(open + 1, close - open - 1);
    inner.remove(QLatin1String("<!--StartFragment-->"));
    inner.remove(QLatin1String("<!--EndFragment-->"));
    while (inner.startsWith(u'\n'))
        inner.remove(0, 1);
    return inner;
}

QString RawText(const QTextDocument& document) {
    // toRawText keeps no-break spaces, which toPlainText would turn into ordinary ones; the block
    // separators are then changed to line feeds.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument& document) {
    document.clear();
    RegisterKeptObject(document);
    QTextCursor cursor(&document);
    bool first = true;
    for (const TRtfParagraph& p : rtf.Paragraphs) {
        QTextBlockFormat block;
        block.setProperty(ParaExtraProperty, p.Extra);
        block.setAlignment(AlignmentOf(p.Extra));
        // A cleared document already has one empty block. The first paragraph formats it;
        // inserting one would leave a blank paragraph on top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const TRtfRun& run : p.Runs) {
            if (!run.Kept.isEmpty()) {
                QTextCharFormat kept;
                kept.setObjectType(KeptObjectType);
                // The group's bytes ride on one placeholder character, so deleting or moving that
                // character does the same to the group.
                kept.setProperty(KeptProperty, run.Kept);
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), kept);
                continue;
            }
            QTextCharFormat f;
            if (run.Format.Bold)
                f.setFontWeight(QFont::Bold);
            f.setFontItalic(run.Format.Italic);
            f.setFontUnderline(run.Format.Underline);
            const int color = run.Format.Color;
            if (color >= 0) {
                // Stored even when the table has no colour at this index, so the reference can be
                // written back unchanged.
                f.setProperty(ColorIndexProperty, color);
                if (size_t(color) < rtf.Colors.size() && rtf.Colors[size_t(color)]) {
                    const TRtfColor& c = *rtf.Colors[size_t(color)];
                    f.setForeground(QColor(c.Red, c.Green, c.Blue));
                }
            }
            // Half points from 2 to 400 are shown, that is 1 to 200 points. Other sizes keep the
            // default look, yet survive in Extra.
            if (const int halfPoints = SizeOf(run.Format.Extra); halfPoints >= 2 && halfPoints <= 400)
                f.setFontPointSize(halfPoints / 2.0);
            f.setProperty(CharExtraProperty, run.Format.Extra);
            cursor.insertText(run.Text, f);
        }
    }
    document.setModified(false);
}

TRtfDocument TextDocumentToRtf(const QTextDocument& document, const TRtfDocument& base) {
    TRtfDocument d = base;
    d.Paragraphs.clear();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        TRtfParagraph p;
        p.Extra = b.blockFormat().property(ParaExtraProperty).toByteArray();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            QString text = fragment.text();
            if (f.objectType() == KeptObjectType) {
                const QByteArray kept = f.property(KeptProperty).toByteArray();
                // Adjacent boxes with the same bytes can share one fragment, so a run is made for
                // each placeholder, not for each fragment.
                for (const QChar ch : text)
                    if (ch == QChar::ObjectReplacementCharacter && !kept.isEmpty()) {
                        TRtfRun run;
                        run.Kept = kept;
                        p.Runs.push_back(std::move(run));
                    }
                continue;
            }
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            TRtfRun run;
            run.Text = text;
            run.Format.Bold = f.fontWeight() >= QFont::DemiBold;
            run.Format.Italic = f.fontItalic();
            run.Format.Underline = f.fontUnderline();
            run.Format.Extra = f.property(CharExtraProperty).toByteArray();
            const QVariant indexProperty = f.property(ColorIndexProperty);
            const int index = indexProperty.isValid() ? indexProperty.toInt() : -1;
            const bool indexIsColour =
                index >= 0 && size_t(index) < d.Colors.size() && d.Colors[size_t(index)];
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
                const QColor c = f.foreground().color();
                // The old index is kept while its table entry still equals the shown colour: with
                // equal entries at 1 and 3, a run using 3 stays at 3. Otherwise ColorIndex
                // supplies the index.
                const TRtfColor colour{c.red(), c.green(), c.blue()};
                run.Format.Color =
                    indexIsColour && *d.Colors[size_t(index)] == colour ? index : d.ColorIndex(colour);
            } else if (index >= 0 && !indexIsColour) {
                run.Format.Color = index; // \cf of the default colour, as it was written
            }
            // Fragments can differ in ways the run format doesn't hold, such as weights 600 and
            // 700, which both count as bold; these are joined into one run. Kept groups are never
            // joined.
            if (!p.Runs.empty() && p.Runs.back().Kept.isEmpty() && p.Runs.back().Format == run.Format)
                p.Runs.back().Text += run.Text;
            else
                p.Runs.push_back(std::move(run));
        }
        d.Paragraphs.push_back(std::move(p));
    }
    // A document without paragraphs shows one empty block; it stays without paragraphs.
    if (base.Paragraphs.empty() && d.Paragraphs.size() == 1 && d.Paragraphs[0].Runs.empty())
        d.Paragraphs.clear();
    return d;
}

TRichTextFormat TRichTextValue::FormatOf(const QByteArray& bytes) {
    if (LooksLikeRtf(bytes))
        return TRichTextFormat::rfRtf;
    if (Qt::mightBeRichText(QString::fromUtf8(bytes)))
        return TRichTextFormat::rfHtml;
    return TRichTextFormat::rfPlain;
}

void TRichTextValue::Load(const QVariant& value, QTextDocument& document) {
    FOriginal = value;
    FReadOnly = false;
    FMessage.clear();
    FRtf = TRtfDocument();
    // Remembered so that Value gives an edited byte field back as bytes and other fields as a
    // string.
    FBytes = value.typeId() == QMetaType::QByteArray;
    const bool isNull = !value.isValid() || value.isNull();
    const QString text = isNull   ? QString()
                         : FBytes ? QString::fromUtf8(value.toByteArray())
                                  : value.toString();
    const QByteArray rtfBytes = isNull ? QByteArray() : FBytes ? value.toByteArray() : RtfBytesOfText(text);
    RegisterKeptObject(document);
    if (LooksLikeRtf(rtfBytes)) {
        FFormat = TRichTextFormat::rfRtf;
        TRtfReadResult read = ReadRtf(rtfBytes);
        FRtf = std::move(read.Document);
        // RTF that the reader reports as not editable is still shown, but Changed then stays false
        // and Value returns the original.
        FReadOnly = !read.Editable;
        FMessage = read.Problem;
        RtfToTextDocument(FRtf, document);
    } else if (Qt::mightBeRichText(text)) {
        FFormat = TRichTextFormat::rfHtml;
        FWholeHtml = text.contains(QLatin1String("<html"), Qt::CaseInsensitive);
        document.setHtml(text);
    } else {
        FFormat = TRichTextFormat::rfPlain;
        document.setPlainText(text);
    }
    document.setModified(false);
    // Taken from the document, not the input, because QTextDocument rewrites HTML in its own form;
    // comparing with the input would report untouched values as changed.
    FBaseline = Serialize(document);
}

QString TRichTextValue::Serialize(const QTextDocument& document) const {
    switch (FFormat) {
    case TRichTextFormat::rfRtf:
        // Latin-1 maps bytes one to one to characters, so toLatin1 in Value restores the written
        // bytes exactly.
        return QString::fromLatin1(WriteRtf(TextDocumentToRtf(document, FRtf)));
    case TRichTextFormat::rfHtml:
        return FWholeHtml ? document.toHtml() : HtmlBody(document.toHtml());
    default:
        return RawText(document);
    }
}

bool TRichTextValue::Changed(const QTextDocument& document) const {
    return !FReadOnly && Serialize(document) != FBaseline;
}

QVariant TRichTextValue::Value(const QTextDocument& document) const {
    // An untouched NULL thus stays NULL instead of becoming an empty string.
    if (!Changed(document))
        return FOriginal;
    const QString text = Serialize(document);
    if (FBytes)
        return FFormat == TRichTextFormat::rfRtf ? QVariant(text.toLatin1()) : QVariant(text.toUtf8());
    return text;
}

// Needs no Load: it repeats the format tests in the same order on the value alone, and NULL gives
// an empty string.
QString TRichTextValue::PlainTextOf(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    const bool bytes = value.typeId() == QMetaType::QByteArray;
    const QString text = bytes ? QString::fromUtf8(value.toByteArray()) : value.toString();
    const QByteArray rtf = bytes ? value.toByteArray() : RtfBytesOfText(text);
    if (LooksLikeRtf(rtf))
        return ReadRtf(rtf).Document.PlainText().replace(QChar::LineSeparator, u'\n');
    if (Qt::mightBeRichText(text))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

#include "RichTextValue.moc"
