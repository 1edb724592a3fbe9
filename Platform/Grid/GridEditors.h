#pragma once
// The in-place editors of grid cells: one small widget per editor kind, opened by a view over the
// cell being edited and closed again when the user commits or cancels.
//
// Contract:
// - ResolveEditorKind answers the column's own kind, or for ekDefault the kind the bound field's
//   type calls for: dates -> ekDate, times -> ekTime, date-times and time stamps -> ekDateTime,
//   numbers -> ekCalc, booleans -> ekCheckBox, memo -> ekMemo, pictures (ftGraphic) -> ekImage,
//   other blobs and bytes -> ekBlob, everything else (GUIDs too) -> ekText. A pick list (ekPickList)
//   is only ever a column's own kind: free text, or one of the values its properties offer.
// - SetValue takes what the dataset model's edit role gives (an invalid QVariant is NULL; dates as
//   QDate / QTime / QDateTime, TExactDateTime also taken); Value answers what the view hands to the
//   model's setData. While the user has changed nothing Value is exactly the value set (NULL
//   included), so opening and closing an editor never alters a value (microseconds, zones and
//   decimal digits stay as they were). Once changed: texts as QString; dates as QDate / QTime /
//   QDateTime (text that does not read as one stays QString, so the field's conversion reports
//   it); numbers as the edit's text (QString, so no digit is lost); the check box as bool, its
//   third state as NULL; an empty date or number as NULL.
// - Commit is emitted on Enter (memo: Ctrl+Enter or the popup's OK) and when the focus leaves the
//   editor and its popup; Cancel on Escape (an open popup is closed first). Each editor emits at
//   most one of them once; the view then reads Value and deletes the editor.
// - The date and date-time editors show and read their text by the column's EditFormat (else
//   DisplayFormat, else the format settings' short date and long time), Delphi-style patterns.
// - The ellipsis button (BLOB and image editors always, others when EllipsisButton is set) calls
//   the properties' OnButtonClick with ColumnIndex(); BLOB and image editors change nothing
//   themselves.
// - Painting NULL cells is the view's business (its NULL marker); the editors only edit.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/RowStore.h"
#include "Platform/Grid/GridTypes.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class TField;
class QLineEdit;
class QToolButton;

TGridEditorKind ResolveEditorKind(const TGridColumn& column, const TField* field);

class TGridInplaceEditor : public QWidget {
    Q_OBJECT
public:
    TGridInplaceEditor(TGridEditorKind kind, const TGridEditorProperties& properties, QWidget* parent);
    ~TGridInplaceEditor() override;

    virtual void SetValue(const QVariant& value) = 0; // invalid QVariant: NULL
    virtual QVariant Value() const = 0;               // invalid: NULL; texts as QString
    // The user changed the value since the last SetValue.
    virtual bool Modified() const = 0;

    TGridEditorKind Kind() const { return FKind; }
    const TGridEditorProperties& Properties() const { return FProperties; }
    // The view's index of the column edited, handed to OnButtonClick.
    void SetColumnIndex(int column) { FColumnIndex = column; }
    int ColumnIndex() const { return FColumnIndex; }
    // The popup of the memo, calculator and date editors (nullptr for the others, or while none
    // was made); ShowPopup opens it below the editor.
    virtual QWidget* Popup() const { return nullptr; }
    virtual void ShowPopup() {}
    void ClickEllipsis();

signals:
    void Commit();
    void Cancel();

protected:
    // Routes Enter, Escape and focus-out of the inner widget.
    void SetInner(QWidget* inner);
    QWidget* Inner() const { return FInner; }
    void EmitCommit();
    void EmitCancel();
    bool Finished() const { return FFinished; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter commits unless the editor handles it otherwise (the memo opens its popup).
    virtual bool HandleKey(QKeyEvent* event);

private:
    void FocusChanged(QWidget* old, QWidget* now);
    bool Owns(const QWidget* widget) const;

    TGridEditorKind FKind;
    TGridEditorProperties FProperties;
    int FColumnIndex = -1;
    QWidget* FInner = nullptr; // Owned by this widget.
    QToolButton* FEllipsis = nullptr;
    bool FFinished = false;
    // Dropped before the widget parts go, which move the focus while they are destroyed.
    QMetaObject::Connection FFocusWatch;
};

TGridInplaceEditor* CreateGridEditor(const TGridColumn& column, const TField* field, QWidget* parent);

// What a view hands to SetValue of a new editor for the cell at row: the value, except that a
// plain text editor over a field with its own text conversion (OnGetText, a GUID column for
// instance) starts from the field's edit text of that row, so the user edits what the cell shows
// and an unchanged editor still hands back nothing new.
QVariant GridEditorStartValue(const TGridInplaceEditor& editor, const TField* field, TRowId row,
                              const QVariant& value);

// ---- helpers the editors use, exposed for the tests

// The calculator of the numeric editor: keys "0".."9", ".", "+", "-", "*", "/", "=", "C" (clear),
// "B" (backspace), "N" (change sign). Display() is what the calculator shows; Error() after a
// division by zero (until "C" or a new number).
class TGridCalculator {
public:
    void Start(const QString& number); // the value the calculator begins with ("" = 0)
    void Press(QChar key);
    void Press(const QString& keys) {
        for (QChar k : keys)
            Press(k);
    }
    QString Display() const;
    bool Error() const { return FError; }

private:
    void Apply();
    QString FEntry; // the number being typed, "" when none
    double FAccumulator = 0;
    QChar FOperator; // pending operator, null when none
    bool FHaveAccumulator = false;
    bool FError = false;
};

// Reads text by a Delphi-style pattern (the tokens FormatDateTime writes: y, m, d, h, n, s, z,
// am/pm, quoted literals, '/' and ':' as the settings' separators). Number tokens take one digit
// up to their full width; month names are read for mmm / mmmm; day names are skipped. Parts the
// pattern does not name are 0 (the date part 1899-12-30). False when the text does not fit.
bool TryParseDateTimeByFormat(const QString& text, const QString& format, const TFormatSettings& settings,
                              TDateTime& value);
