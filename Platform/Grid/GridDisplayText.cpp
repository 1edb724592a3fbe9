/*
 * Turns a grid cell into the string the grid displays. GridCellDisplayText reads the cell through
 * the data callback and picks a path by field type and editor kind: memo content as it is, rich
 * text reduced to plain text, or the display role's text. That last path runs through
 * GridColumnDisplayText, which has GridThousandSeparated group the digits when the column asks for
 * it. No state is kept between calls.
 */
#include "Platform/Grid/GridDisplayText.h"

#include "Platform/Grid/RichTextValue.h"

#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/FieldTypes.h"

QString GridThousandSeparated(const QString& text, QChar thousandSeparator, QChar decimalSeparator) {
    if (text.isEmpty() || thousandSeparator.isNull())
        return text;
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    const QString lead = text.left(begin);
    const QString trail = text.mid(end);
    QString body = text.mid(begin, end - begin);
    QString sign;
    if (!body.isEmpty() && (body.at(0) == u'-' || body.at(0) == u'+')) {
        sign = body.left(1);
        body.remove(0, 1);
    }
    QString exponent;
    // The exponent is cut off first, so its digits are not grouped: "1234.5E10" splits into
    // "1234", ".5" and "E10" and comes back as "1,234.5E10".
    const qsizetype e = body.indexOf(u'E', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = body.mid(e);
        body.truncate(e);
    }
    QString fraction;
    const qsizetype d = body.indexOf(decimalSeparator);
    if (d >= 0) {
        fraction = body.mid(d);
        body.truncate(d);
    }
    QString grouped;
    grouped.reserve(body.size() + body.size() / 3);
    int digits = 0; // digits already taken from the right
    for (qsizetype i = body.size() - 1; i >= 0; --i) {
        const QChar c = body.at(i);
        if (c.isDigit()) {
            if (digits > 0 && digits % 3 == 0)
                grouped.prepend(thousandSeparator);
            ++digits;
        } else {
            // A new run of digits counts from its own right end: "12345-6789" becomes
            // "12,345-6,789".
            digits = 0;
        }
        grouped.prepend(c);
    }
    return lead + sign + grouped + fraction + exponent + trail;
}

QString GridColumnDisplayText(const TGridColumn& column, const QString& displayText) {
    if (!column.Properties.ThousandSeparator || displayText.isEmpty())
        return displayText;
    const TFormatSettings& fs = FormatSettings();
    return GridThousandSeparated(displayText, fs.ThousandSeparator, fs.DecimalSeparator);
}

namespace {
// Counted in UTF-16 units of the QString, not bytes: 262144. Longer text is shown as its source.
constexpr qsizetype MaxParsedRichText = 256 * 1024;
} // namespace

QString GridCellDisplayText(const TGridColumn& column, const std::function<QVariant(int role)>& data) {
    const QVariant type = data(GridRole::FieldType);
    // Without a valid field type the cell takes the display-text path.
    if (type.isValid() && IsMemoFieldType(TFieldType(type.toInt()))) {
        const TGridEditorKind kind = column.Properties.Kind;
        if (kind == TGridEditorKind::ekMemo || kind == TGridEditorKind::ekDefault)
            return data(GridRole::Text).toString();
        if (kind == TGridEditorKind::ekRichText) {
            // The text the rich-text editor shows, not its RTF or HTML source; a huge value is
            // not parsed for every paint.
            const QString text = data(GridRole::Text).toString();
            return text.size() <= MaxParsedRichText ? TRichTextValue::PlainTextOf(text) : text;
        }
    }
    return GridColumnDisplayText(column, data(Qt::DisplayRole).toString());
}
