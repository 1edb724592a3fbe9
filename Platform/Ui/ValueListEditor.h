#pragma once
// TValueListEditor: a two-column grid of name=value lines ("名前" / "値"), the way option lists are
// edited.
//
// Contract:
// - The lines: Strings() gives one "Name=Value" per row, in row order; rows whose name and value
//   are both empty are left out. SetStrings() replaces every row (a line without '=' is a name with
//   an empty value; the first '=' splits).
// - Names compare without regard to case: FindRow, Values and SetValues find the first row of that
//   name. Values() of a missing name is empty; SetValues() of a missing name appends a row.
// - The user edits names and values in place; Insert, or Down on the last row, appends an empty
//   row to type a new line into.
// - A value cell whose row has a pick list (OnGetPickList, asked with the row's name each time the
//   editor opens) is edited in a drop-down of those values; typing another value stays possible.
// - OnDrawBold(row) decides whether the row's value is drawn in bold; it is asked at each paint.
// - OnSetEditText(row, column, text) runs after the user changed a cell (column 0: the name,
//   1: the value). Changes made through this class's own setters never run it, so a handler may
//   write other rows without being called again.
// - Colours: the palette's Base and Text, or those of SetValueListColors (the skin's fixed-cell
//   colour for the header, text and background for the cells).
#include "Platform/Ui/SkinTargets.h"

#include <QStringList>
#include <QTableWidget>
#include <functional>

class TValueListEditor : public QTableWidget, public IValueListColors {
    Q_OBJECT
public:
    explicit TValueListEditor(QWidget* parent = nullptr);
    ~TValueListEditor() override;

    QStringList Strings() const;
    void SetStrings(const QStringList& lines);
    void Clear() { SetStrings({}); }

    // The row of the first line named name (case-insensitive), or -1.
    int FindRow(const QString& name) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);

    int RowCount() const { return rowCount(); }
    QString Keys(int row) const;
    QString ValueAt(int row) const;
    void SetValueAt(int row, const QString& value);
    // Appends a row and returns its index.
    int AppendRow(const QString& name = QString(), const QString& value = QString());

    void SetValueListColors(const TValueListColors& colors) override;

    std::function<QStringList(int row, const QString& name)> OnGetPickList;
    std::function<bool(int row)> OnDrawBold;
    std::function<void(int row, int column, const QString& text)> OnSetEditText;

    // What the value cell's editor offers for row (empty: free text).
    QStringList PickList(int row) const;
    bool ValueBold(int row) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetCellText(int row, int column, const QString& text);
    void CellChanged(QTableWidgetItem* item);

    int FUpdating = 0; // > 0 while this class writes cells itself
};
