#pragma once
// The text a column shows for a cell: the field's display text, with thousand separators when the
// column asks for them (TGridEditorProperties::ThousandSeparator). Painting, best fit, copies and
// text exports all read cells through it, so what is copied is what is seen.
#include "Platform/Grid/GridTypes.h"

#include <QChar>
#include <QString>
#include <QVariant>

#include <functional>

// Inserts thousandSeparator into the integer part of a number's text: leading and trailing blanks,
// a leading sign and an exponent part (from the first 'E' or 'e') are set aside; in the characters
// before decimalSeparator (or the whole text without one) a separator goes before every group of
// three digits counted from the right, as long as digits precede. Texts that are not numbers keep
// their characters (only runs of digits are grouped).
QString GridThousandSeparated(const QString& text, QChar thousandSeparator, QChar decimalSeparator);

// The column's text for a cell whose field shows displayText (the process's format settings give
// the separators).
QString GridColumnDisplayText(const TGridColumn& column, const QString& displayText);

// The column's text for a cell, read through data(role) (the cell's model data): a memo field in
// a memo editor (its own kind, or the default one a memo field gets) shows its content, as the
// editor does; in a rich-text editor the text of its RTF or HTML (TRichTextValue::PlainTextOf); a
// memo in a BLOB editor shows the kind of value; every other cell its display text as above.
QString GridCellDisplayText(const TGridColumn& column, const std::function<QVariant(int role)>& data);
