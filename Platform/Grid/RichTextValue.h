#pragma once
// A field value shown in a rich-text editor and written back in the form it came in.
//
// Contract:
// - Load reads the value into the document: RTF (bytes opening with "{\rtf") through the RTF
//   reader of Platform/Text, HTML (text Qt takes for rich text) as HTML, anything else as plain
//   text. NULL loads as an empty plain document.
// - ReadOnly is true, with Message saying why, for RTF the reader cannot keep (damaged, tables,
//   fields, ...): the editor shows what was read and must not let the user change it.
// - Changed tells whether the document now differs from what Load put there (typing a character
//   and deleting it again is no change). Value answers the value to write: the value as it was
//   loaded while nothing changed; otherwise RTF written by the RTF writer (header, unknown groups
//   and controls of the loaded value kept), HTML (a fragment stays a fragment: the body's content,
//   a whole document stays a whole document) or plain text. The value's type follows the loaded
//   one: QByteArray in, QByteArray out; anything else as QString.
// - RTF runs keep their other controls (font, size, ...) and paragraphs theirs in properties of
//   the document's formats, so text typed into a run or a new paragraph carries them; groups the
//   reader keeps sit in the text as one object character each and are drawn as a small box.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include "Platform/Text/RtfText.h"

class QTextDocument;

enum class TRichTextFormat { rfPlain, rfHtml, rfRtf };

class TRichTextValue {
public:
    void Load(const QVariant& value, QTextDocument& document);
    TRichTextFormat Format() const { return FFormat; }
    bool ReadOnly() const { return FReadOnly; }
    const QString& Message() const { return FMessage; }
    bool Changed(const QTextDocument& document) const;
    QVariant Value(const QTextDocument& document) const;

    // The text of a value as the rich-text editor would show it (RTF and HTML without their markup).
    static QString PlainTextOf(const QVariant& value);
    static TRichTextFormat FormatOf(const QByteArray& bytes);

private:
    QString Serialize(const QTextDocument& document) const;

    TRichTextFormat FFormat = TRichTextFormat::rfPlain;
    bool FReadOnly = false;
    QString FMessage;
    bool FWholeHtml = false;
    bool FBytes = false;
    QVariant FOriginal;
    TRtfDocument FRtf; // the loaded RTF: its header, colour table and kept parts
    QString FBaseline; // Serialize of the document right after Load
};

// RTF document <-> text document, for the editor and the tests.
void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument& document);
// The text document as RTF, with base's header, colour table and kept groups.
TRtfDocument TextDocumentToRtf(const QTextDocument& document, const TRtfDocument& base);
