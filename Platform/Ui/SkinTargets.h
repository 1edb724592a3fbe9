#pragma once
// Colour sets that the style module hands to widgets that draw more parts than an item view's
// palette can name. A property inspector or value-list editor implements the interface; a plain
// item view is coloured through its palette and header colours instead (ApplyItemViewColors).
#include <QColor>

class QAbstractItemView;

struct TPropertyListColors {
    QColor CategoryText, Category; // category rows
    QColor NameText, ValueText;    // names and values
    QColor Background;
    QColor Divider;                // lines between rows and columns
    QColor SelectedText, Selected; // selection with focus
    QColor InactiveText, Inactive; // selection without focus
};

class IPropertyListColors {
public:
    virtual ~IPropertyListColors() = default;
    virtual void SetPropertyListColors(const TPropertyListColors& colors) = 0;
};

struct TValueListColors {
    bool ClassicFlat = true; // flat fixed cells, no bevels
    QColor Fixed;            // fixed cells and their gradients
    QColor Text;
    QColor Background;
};

class IValueListColors {
public:
    virtual ~IValueListColors() = default;
    virtual void SetValueListColors(const TValueListColors& colors) = 0;
};

// A plain item view: background, text, selection (with and without focus) in its palette, and
// the fixed cells (headers) in headerColor / headerTextColor; an invalid colour leaves that part
// as it is.
struct TItemViewColors {
    QColor Background, Text, Selected, SelectedText, Inactive, InactiveText, Header, HeaderText, Grid;
};
void ApplyItemViewColors(QAbstractItemView* view, const TItemViewColors& colors);
