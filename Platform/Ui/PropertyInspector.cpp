/*
 * Shows captions and values in a two-column tree and edits the values through getter and setter
 * functions given by the caller. An item's id is its position in TImpl::Items and is also stored
 * on its tree row, which links model indexes back to items. TDelegate paints the value cells and
 * makes the editors; what the user enters goes from Store through the view to setModelData and
 * Commit, which calls the setter and reads the row again from the getter. Callbacks may call
 * Clear, so code that runs them compares Generation before and after and looks items up afresh.
 */
#include "Platform/Ui/PropertyInspector.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <vector>

// Named, not anonymous: the inspector's private parts hold these types.
namespace PropertyInspectorParts {

using TKind = TPropertyInspector::TItemKind;

// The item id is kept on the caption cell of each row.
constexpr int InspectorItemIdRole = Qt::UserRole + 1;

// Rows, check boxes and Commit all compare with these two texts, so a Boolean's state can travel
// as plain text.
const QString& TrueText() {
    static const QString s = QStringLiteral("True");
    return s;
}
const QString& FalseText() {
    static const QString s = QStringLiteral("False");
    return s;
}

// An integer as the user may type it: an optional sign and digits, nothing else.
bool ParseInspectorInteger(const QString& text, int& value) {
    // "+5" gives 5, while an empty text or a lone sign fails here. A long run of digits matches
    // but fails in toInt below. On failure value is left as it was.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) // out of range
        return false;
    value = v;
    return true;
}

// The editor of one value cell: the kind's own input widget, with the edit button ("...") at its
// right when the item has one.
class TInspectorValueEditor : public QWidget {
public:
    // Exactly one of Check, Combo and Line is set, and Input points to that one; SetValue and
    // Value rely on it to pick their branch.
    TInspectorValueEditor(QWidget* parent, TKind kind, const QStringList& list, bool editButton)
        : QWidget(parent), Kind(kind) {
        // The editor lies on top of the painted cell, so it needs an opaque ground to keep the old
        // text from showing through.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        switch (kind) {
        case TKind::Boolean:
            Check = new QCheckBox(this);
            layout->addWidget(Check, 1);
            Input = Check;
            QObject::connect(Check, &QCheckBox::toggled, this,
                             [this](bool on) { Check->setText(on ? TrueText() : FalseText()); });
            layout->setContentsMargins(3, 0, 0, 0);
            break;
        case TKind::Enumeration:
            Combo = new QComboBox(this);
            Combo->setFrame(false);
            Combo->addItems(list);
            layout->addWidget(Combo, 1);
            Input = Combo;
            break;
        case TKind::Integer:
            Line = new QLineEdit(this);
            Line->setFrame(false);
            // Looser than ParseInspectorInteger on purpose of typing: an empty field or a lone "-"
            // must be possible on the way to "-5". Commit applies the strict form.
            Line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), Line));
            layout->addWidget(Line, 1);
            Input = Line;
            break;
        default:
            // A pick list only offers values: the box is editable, and NoInsert keeps typed text
            // from being added to its choices.
            if (!list.isEmpty()) {
                Combo = new QComboBox(this);
                Combo->setFrame(false);
                Combo->setEditable(true);
                Combo->setInsertPolicy(QComboBox::NoInsert);
                Combo->addItems(list);
                layout->addWidget(Combo, 1);
                Input = Combo;
            } else {
                Line = new QLineEdit(this);
                Line->setFrame(false);
                layout->addWidget(Line, 1);
                Input = Line;
            }
            break;
        }
        if (editButton) {
            Dots = new QToolButton(this);
            Dots->setText(QStringLiteral("..."));
            // A click on the button must not take the focus from the input, or the FocusOut
            // handling would commit and close the editor before the click arrives.
            Dots->setFocusPolicy(Qt::NoFocus);
            Dots->setAutoRaise(false);
            layout->addWidget(Dots);
        }
        // The view gives the focus to the editor as a whole; the proxy passes it on to the widget
        // that takes the keys.
        setFocusProxy(Input);
    }

    // In a fixed list a text that is not among the names selects nothing, so Value() then gives an
    // empty text.
    void SetValue(const QString& text) {
        if (Check) {
            Check->setChecked(text == TrueText());
            // toggled fires only on a change. A new box starts unchecked, so without this line a
            // value of False would show no text.
            Check->setText(Check->isChecked() ? TrueText() : FalseText());
        } else if (Combo && !Combo->isEditable())
            Combo->setCurrentIndex(Combo->findText(text));
        else if (Combo)
            Combo->setEditText(text);
        else
            Line->setText(text);
    }

    QString Value() const {
        if (Check)
            return Check->isChecked() ? TrueText() : FalseText();
        if (Combo && !Combo->isEditable())
            return Combo->currentText();
        if (Combo)
            return Combo->currentText();
        return Line->text();
    }

    // The widgets that take keys and focus: the events the editor reacts to pass through them.
    std::vector<QWidget*> FocusWidgets() const {
        // In an editable combo box the inner line edit has the keyboard focus, so the delegate
        // must watch both widgets.
        std::vector<QWidget*> w{Input};
        if (Combo && Combo->lineEdit())
            w.push_back(Combo->lineEdit());
        return w;
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Keeps the button square at whatever height the cell has.
        if (Dots)
            Dots->setFixedWidth(height());
    }

    const TKind Kind;
    QCheckBox* Check = nullptr;
    QComboBox* Combo = nullptr;
    QLineEdit* Line = nullptr;
    QToolButton* Dots = nullptr;
    QWidget* Input = nullptr;
};

// The tree says when it is closing an editor itself: the focus it takes back on the way must not
// commit the editor a second time.
class TInspectorTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    bool ClosingEditor = false;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // The earlier value is restored, not false, so a close nested in another leaves the flag
        // raised until the outer one ends.
        const bool was = ClosingEditor;
        ClosingEditor = true;
        QTreeWidget::closeEditor(editor, hint);
        ClosingEditor = was;
    }
};

} // namespace PropertyInspectorParts

using namespace PropertyInspectorParts;

// The state behind the inspector. Items only grows until Clear empties it, so an id stays valid
// until then, and ids start again from 0 afterwards.
struct TPropertyInspector::TImpl {
    struct TItem {
        TKind Kind = TKind::Category;
        QString Caption;
        // The id of the category above, or -1 at the top level.
        int Parent = -1;
        QTreeWidgetItem* Row = nullptr; // Owned by the tree.
        // Only the pair that fits Kind is used; Enumeration and Text share GetText and SetText.
        // Each function may be empty.
        std::function<bool()> GetBool;
        std::function<void(bool)> SetBool;
        std::function<int()> GetInt;
        std::function<void(int)> SetInt;
        std::function<QString()> GetText;
        std::function<void(const QString&)> SetText;
        QStringList List; // enumeration names or pick list
        std::function<void()> OnButton;
        bool EditButton = false;
        bool ReadOnly = false;     // SetReadOnly
        bool RuleReadOnly = false; // the last answer of ReadOnlyWhen
        std::function<bool()> ReadOnlyWhen;
    };

    class TDelegate;

    TPropertyInspector* Owner = nullptr;
    TInspectorTree* Tree = nullptr; // Owned: child widget.
    QWidget* Viewport = nullptr;    // The tree's.
    TDelegate* Delegate = nullptr;  // Owned: child of the tree.
    std::vector<TItem> Items;
    // Bumped by Clear, so a setter or event that clears the inspector stops the caller's walk.
    quint64 Generation = 0;
    // Raised while Clear or the destructor removes the rows, so the changes of current row on the
    // way are not reported as selections.
    bool Clearing = false;
    // Set by createEditor and reset by destroyEditor, together with OpenItem. A QPointer, because
    // the view decides when the widget is deleted.
    QPointer<TInspectorValueEditor> OpenEditor;
    int OpenItem = -1;
    QPoint PressedAt; // in the viewport: tells a click on the edit button from one on the value

    // The reference holds only until Items changes. Adding an item may move the vector and Clear
    // empties it, so after a callback the item has to be fetched again.
    TItem& At(int item) {
        if (item < 0 || item >= int(Items.size()))
            throw EArgumentException(QStringLiteral("the inspector has no item %1").arg(item));
        return Items[size_t(item)];
    }
    const TItem& At(int item) const { return const_cast<TImpl*>(this)->At(item); }

    static int IdOf(const QTreeWidgetItem* row) {
        return row ? row->data(0, InspectorItemIdRole).toInt() : -1;
    }
    int IdOf(const QModelIndex& index) const {
        // The tree pointer is null while the destructor deletes the tree, and the view may still
        // ask.
        if (!index.isValid() || !Tree)
            return -1;
        // The id lives on the caption cell only, so an index in the value column is first turned
        // into its neighbour in column 0.
        return IdOf(Tree->itemFromIndex(index.siblingAtColumn(0)));
    }
    const TItem* ItemOf(const QModelIndex& index) const {
        const int id = IdOf(index);
        // The upper bound also covers the moment in Add when a row already carries its id but the
        // item is not in Items yet.
        return id >= 0 && id < int(Items.size()) ? &Items[size_t(id)] : nullptr;
    }

    // Either source is enough: SetReadOnly(item, false) does not open an item whose rule still
    // says read-only.
    static bool IsReadOnly(const TItem& it) { return it.ReadOnly || it.RuleReadOnly; }
    static bool Editable(const TItem& it) {
        return it.Kind != TKind::Category && it.Kind != TKind::Button && !IsReadOnly(it);
    }

    // Asks the getter each time, so this is the current value and not the text the row holds.
    // Without a getter the result is False, 0 or an empty text.
    static QString DisplayOf(const TItem& it) {
        switch (it.Kind) {
        case TKind::Boolean:
            return it.GetBool && it.GetBool() ? TrueText() : FalseText();
        case TKind::Integer:
            return QString::number(it.GetInt ? it.GetInt() : 0);
        case TKind::Enumeration:
        case TKind::Text:
            return it.GetText ? it.GetText() : QString();
        default:
            return QString();
        }
    }

    void ReadRow(TItem& it) {
        if (it.Kind == TKind::Category || it.Kind == TKind::Button)
            return;
        const QString text = DisplayOf(it);
        // Writing only a changed text spares the model a change signal and the view a repaint on
        // each Refresh.
        if (it.Row->text(1) != text)
            it.Row->setText(1, text);
        // Draws a check mark in the value cell. The row lacks ItemIsUserCheckable, so a click does
        // not flip the mark by itself but goes through the clicked handler.
        if (it.Kind == TKind::Boolean)
            it.Row->setData(1, Qt::CheckStateRole, text == TrueText() ? Qt::Checked : Qt::Unchecked);
    }

    // The row's look depends on the read-only state, which the delegate reads at paint time.
    void MarkChanged(TItem& it) { Tree->viewport()->update(Tree->visualItemRect(it.Row)); }

    // Adds an item under a category, or at the top level for -1, and returns its id. The parent is
    // checked before the row is made, so a refused call leaves the tree as it was.
    int Add(int parent, TItem item) {
        QTreeWidgetItem* parentRow = nullptr;
        if (parent != -1) {
            TItem& p = At(parent);
            if (p.Kind != TKind::Category)
                throw EArgumentException(QStringLiteral("inspector item %1 is not a category").arg(parent));
            parentRow = p.Row;
        }
        // Taken before push_back, so the first item gets 0 and the id is always the item's
        // position in Items.
        const int id = int(Items.size());
        auto* row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(Tree);
        // Editable as far as the view is concerned; the delegate decides which cells get an editor.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                      (item.Kind == TKind::Category ? Qt::NoItemFlags : Qt::ItemIsEditable));
        row->setData(0, InspectorItemIdRole, id);
        row->setText(0, item.Caption);
        item.Parent = parent;
        item.Row = row;
        Items.push_back(std::move(item));
        // Taken only now, because push_back may move the vector. The parent's reference from above
        // may no longer hold, but parentRow still does.
        TItem& it = Items.back();
        if (it.Kind == TKind::Category) {
            // Spanning and expanding act through the view, so the row must already be in the tree.
            row->setFirstColumnSpanned(true);
            row->setExpanded(true);
            row->setFont(0, CategoryFont());
        }
        // A new row opens its category again, even when the user had closed it.
        if (parentRow)
            parentRow->setExpanded(true);
        // Calls the getter at once, so what the getter reads must be ready when the item is added.
        ReadRow(it);
        FitCaptionColumn();
        return id;
    }

    // A commit of the value the getter already gives is no change: nothing is set or reported.
    bool Unchanged(TItem& it) {
        // The getter may have changed since the row was last read, so the row is brought up to
        // date anyway.
        ReadRow(it);
        return true;
    }

    // What committing text into an item does; false when the kind refuses it.
    bool Commit(int item, const QString& text) {
        TItem& it = At(item);
        if (!Editable(it))
            return false;
        // Remembered before the setter runs; a different number afterwards means that Clear was
        // called and this item is gone.
        const quint64 generation = Generation;
        switch (it.Kind) {
        case TKind::Boolean: {
            bool v;
            // Letter case does not matter here, so "true" from a caller of EditItem is accepted
            // too.
            if (text.compare(TrueText(), Qt::CaseInsensitive) == 0)
                v = true;
            else if (text.compare(FalseText(), Qt::CaseInsensitive) == 0)
                v = false;
            else
                return false;
            if (it.GetBool && it.GetBool() == v)
                return Unchanged(it);
            if (const std::function<void(bool)> set = it.SetBool) // a copy: the setter may Clear
                set(v);
            break;
        }
        case TKind::Integer: {
            int v = 0;
            if (!ParseInspectorInteger(text, v))
                return false;
            // The numbers are compared, not the texts: "+05" over a current 5 sets nothing.
            if (it.GetInt && it.GetInt() == v)
                return Unchanged(it);
            if (const std::function<void(int)> set = it.SetInt)
                set(v);
            break;
        }
        case TKind::Enumeration:
            // Only a listed name is accepted, letter case included; from there on it is handled as
            // text.
            if (!it.List.contains(text))
                return false;
            [[fallthrough]];
        default:
            if (it.GetText && it.GetText() == text)
                return Unchanged(it);
            if (const std::function<void(const QString&)> set = it.SetText)
                set(text);
            break;
        }
        // The value went to the setter, so the commit counts as done, but it and item may now
        // refer to nothing or to a newly added item.
        if (generation != Generation)
            return true;
        // Fetched again because the setter may have added items. The row shows the getter's
        // answer, which may differ from what was typed.
        ReadRow(At(item));
        if (const std::function<void(int)> changed = Owner->OnItemValueChanged)
            changed(item);
        return true;
    }

    // Runs the handler of a button row or of a text item's edit button. Read-only items and items
    // without a handler are passed over silently.
    void Press(int item) {
        TItem& it = At(item);
        if (IsReadOnly(it) || !it.OnButton)
            return;
        if (it.Kind != TKind::Button && !it.EditButton)
            return;
        const QString before = DisplayOf(it);
        const bool valueItem = it.Kind != TKind::Button;
        const quint64 generation = Generation;
        // A copy, so the function outlives its item if the handler calls Clear.
        const std::function<void()> handler = it.OnButton;
        handler();
        if (generation != Generation || !valueItem)
            return;
        TItem& after = At(item);
        ReadRow(after);
        // The handler sets the value on its own, so a change is found by comparing texts: "a"
        // before and "b" after is reported, "a" twice is not. Commit, by contrast, reports after
        // each set.
        if (after.Row->text(1) != before)
            if (const std::function<void(int)> changed = Owner->OnItemValueChanged)
                changed(item);
    }

    // Does nothing for categories, buttons and read-only items.
    void OpenEditorOn(int item) {
        TItem& it = At(item);
        if (!Editable(it))
            return;
        const QModelIndex index = Tree->indexFromItem(it.Row, 1);
        Tree->setCurrentIndex(index);
        // Calling edit() from code opens the editor although the constructor switches off the
        // view's own edit triggers.
        Tree->edit(index);
    }

    void CloseEditor(bool commit);

    // The caption column takes the widest caption, leaving the value column at least 40%.
    void FitCaptionColumn() {
        const QFontMetrics fm(Tree->font());
        int need = 0;
        for (const TItem& it : Items) {
            // A category spans both columns, so its caption needs no room in the first.
            if (it.Kind == TKind::Category)
                continue;
            // One step of indentation for the item itself and one for each category above it. With
            // an indentation of 20, a caption 80 wide inside a top-level category needs 2 * 20 +
            // 80 + 12 = 132.
            int depth = 1;
            for (int p = it.Parent; p >= 0; p = Items[size_t(p)].Parent)
                ++depth;
            need = std::max(need, depth * Tree->indentation() + fm.horizontalAdvance(it.Caption) + 12);
        }
        const int width = Tree->viewport()->width();
        // A viewport 200 wide caps the column at 120, so a need of 132 becomes 120. Without a
        // width yet there is no cap. The minimum of 40 wins even over the cap.
        const int cap = width > 0 ? width * 6 / 10 : need;
        Tree->setColumnWidth(0, std::max(40, std::min(need, cap)));
    }

    QFont CategoryFont() const {
        QFont f = Tree->font();
        f.setBold(true);
        return f;
    }

    // Family and size come from the inspector's own font; the styles are removed so that bold
    // marks categories alone.
    void ApplyFont() {
        QFont f = Owner->font();
        f.setBold(false);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        Tree->setFont(f);
        // Category rows carry a font of their own and do not follow the tree's, so each is set
        // again.
        for (const TItem& it : Items)
            if (it.Kind == TKind::Category)
                it.Row->setFont(0, CategoryFont());
        FitCaptionColumn();
        // Row heights come from the font through the delegate's RowHeight, so the rows must be
        // laid out anew.
        Tree->doItemsLayout();
    }
};

// Paints the value cells, makes and fills their editors and decides when an editor commits or
// closes. It keeps no values: it reads items through D and writes them through TImpl::Commit.
class TPropertyInspector::TImpl::TDelegate : public QStyledItemDelegate {
public:
    TDelegate(TImpl* impl, QObject* parent) : QStyledItemDelegate(parent), D(impl) {}

    int RowHeight() const { return QFontMetrics(D->Tree->font()).height() + 4; }

    // The edit button's square at the right of a value cell.
    QRect DotsRect(const QRect& cell) const {
        // QRect::right() is the last pixel inside, hence the + 1: a cell from 100 to 199 with side
        // 20 gives a square from 180 to 199. Painting and the click test both use this, so they
        // agree on the spot.
        const int side = std::min(cell.height(), RowHeight());
        return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The same height for every row, as the tree's setUniformRowHeights expects.
        s.setHeight(RowHeight());
        return s;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base paint calls this function too, so ordinary cells get the read-only grey without
        // code of their own in paint.
        const TItem* it = D->ItemOf(index);
        if (!it)
            return;
        if (IsReadOnly(*it)) {
            // The palette's grey text, so dark skins keep their own shade.
            const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
            option->palette.setColor(QPalette::Text, grey);
            option->palette.setColor(QPalette::WindowText, grey);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TItem* it = D->ItemOf(index);
        // Captions and values without a button are drawn the standard way; the rest of the
        // function handles a button row and a value with an edit button.
        if (!it || index.column() != 1 || (it->Kind != TKind::Button && !it->EditButton)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        painter->save();
        painter->setFont(option.font);
        QStyleOptionButton button;
        button.initFrom(option.widget);
        // Replaces the state initFrom took from the whole tree, so the button looks enabled or
        // disabled by its item alone.
        button.state = QStyle::State_Raised;
        if (!IsReadOnly(*it))
            button.state |= QStyle::State_Enabled;
        if (it->Kind == TKind::Button) {
            // Selection colour around the button, like the other cells of the row.
            QStyleOptionViewItem ground = option;
            initStyleOption(&ground, index);
            ground.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, option.widget);
            button.rect = option.rect.adjusted(1, 1, -1, -1);
            button.text = it->Caption;
            button.fontMetrics = QFontMetrics(option.font);
            style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
            painter->restore();
            return;
        }
        QStyleOptionViewItem text = option;
        const QRect dots = DotsRect(option.rect);
        // The value gets the cell up to the button, so a long text is cut off before it and not
        // painted under it.
        text.rect.setRight(dots.left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        // The strip under the button is painted as an empty cell, so the selection colour runs on
        // to the cell's edge.
        QStyleOptionViewItem ground = option;
        initStyleOption(&ground, index);
        ground.rect = dots;
        ground.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, option.widget);
        button.rect = dots;
        button.text = QStringLiteral("...");
        button.fontMetrics = QFontMetrics(option.font);
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const TItem* it = D->ItemOf(index);
        // A null editor tells the view not to edit this cell. The row's flags call all cells of a
        // value row editable, so captions are held back here.
        if (index.column() != 1 || !it || !Editable(*it))
            return nullptr;
        const int id = D->IdOf(index);
        auto* editor = new TInspectorValueEditor(parent, it->Kind, it->List, it->EditButton);
        // The view calls this through a const function, but event filters and connections need a
        // changeable object.
        auto* self = const_cast<TDelegate*>(this);
        for (QWidget* w : editor->FocusWidgets())
            w->installEventFilter(self);
        // clicked comes from the user only, unlike toggled, so SetValue can fill the box without a
        // commit. The editor stays open for further clicks.
        if (editor->Check)
            connect(editor->Check, &QCheckBox::clicked, self, [self, editor] { self->Store(editor, false); });
        // activated likewise reports only a user's choice, not the setCurrentIndex in SetValue.
        if (editor->Combo)
            connect(editor->Combo, &QComboBox::activated, self,
                    [self, editor] { self->Store(editor, true); });
        if (editor->Dots)
            connect(editor->Dots, &QToolButton::clicked, self, [self, editor, id] {
                // What was typed is stored before the handler runs, so the handler finds it in the
                // item. The item is then addressed by id, because the editor has been closed.
                self->Store(editor, true);
                try {
                    self->D->Press(id);
                } catch (...) {
                    HandleCurrentException();
                }
            });
        D->OpenEditor = editor;
        D->OpenItem = id;
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // Only the editor on record resets the record; a newer one may have taken its place by
        // now.
        if (D->OpenEditor == editor) {
            D->OpenEditor = nullptr;
            D->OpenItem = -1;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const TItem* it = D->ItemOf(index);
        // The value comes from the getter and not from the model's cell, which may be older. The
        // cast holds because createEditor makes no other type.
        if (auto* e = static_cast<TInspectorValueEditor*>(editor); it && e)
            e->SetValue(DisplayOf(*it));
    }

    // Goes past the model: Commit calls the setter and then updates the row itself. A refused text
    // is dropped and the row keeps its old one.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* e = static_cast<TInspectorValueEditor*>(editor);
        const int id = D->IdOf(index);
        if (id < 0)
            return;
        try {
            D->Commit(id, e->Value());
        } catch (...) {
            // This runs inside Qt's event handling, which exceptions must not pass through, so a
            // setter's error is handed over here.
            HandleCurrentException();
        }
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        // The editor takes the whole cell, including the square where the edit button is painted,
        // because it brings its own button.
        editor->setGeometry(option.rect);
    }

    // Commits the editor's value; closes it too unless the editor stays for more (a check box).
    void Store(TInspectorValueEditor* editor, bool close) {
        const QPointer<TInspectorValueEditor> guard(editor);
        // The view answers this signal at once by calling setModelData, so the setter has already
        // run when the next line is reached.
        emit commitData(editor);
        // The setter may have cleared or rebuilt the items, and the view has let the editor go.
        if (!guard || D->OpenEditor != editor)
            return;
        if (close) {
            // Arrives in TInspectorTree::closeEditor, which raises ClosingEditor so that the loss
            // of focus that follows does not store again.
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        } else if (D->OpenEditor == editor && D->OpenItem >= 0 && D->OpenItem < int(D->Items.size())) {
            // The setter may have kept another value: the box shows what the getter says.
            editor->SetValue(DisplayOf(D->Items[size_t(D->OpenItem)]));
        }
    }

    void Cancel(TInspectorValueEditor* editor) {
        // No commitData is sent first, so what was typed is dropped.
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only the open editor and the widgets inside it are handled below. They skip the base
        // filter, whose own handling of keys and focus would compete with this one.
        auto* editor = D->Tree ? EditorOf(object) : nullptr;
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The editor takes Enter and Esc before any shortcut of the window around it.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (editor->Combo && editor->Combo->view()->isVisible())
                    return false; // the open list takes its choice first
                // The key is used up here, so that Enter does not go on to press a dialog's
                // default button.
                Store(editor, true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                if (editor->Combo && editor->Combo->view()->isVisible())
                    return false;
                Cancel(editor);
                return true;
            }
            return false;
        }
        case QEvent::FocusOut: {
            auto* focus = static_cast<QFocusEvent*>(event);
            // A context menu, a drop-down list or a switch to another window takes the focus for a
            // while only; the editor stays open with its text.
            if (focus->reason() == Qt::PopupFocusReason || focus->reason() == Qt::ActiveWindowFocusReason)
                return false;
            // The view is closing the editor itself and has taken its value already.
            if (D->Tree->ClosingEditor || !editor->isVisible())
                return false;
            // Focus that moves between parts of the same editor, such as a combo box and its line
            // edit, is not leaving it.
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (w == editor)
                    return false;
            if (editor->Combo && editor->Combo->view()->isVisible())
                return false;
            Store(editor, true);
            // The widget still has to see its own loss of focus, so the event is passed on after
            // the commit.
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Climbs the parents of object, so inner widgets such as a combo box's line edit lead to the
    // open editor too.
    TInspectorValueEditor* EditorOf(QObject* object) const {
        TInspectorValueEditor* open = D->OpenEditor;
        if (!open)
            return nullptr;
        for (QObject* o = object; o; o = o->parent())
            if (o == open)
                return open;
        return nullptr;
    }

    TImpl* D;
};

// Defined here because it needs the complete TDelegate. Without an open editor it does nothing, so
// callers need not check.
void TPropertyInspector::TImpl::CloseEditor(bool commit) {
    TInspectorValueEditor* editor = OpenEditor;
    if (!editor)
        return;
    if (commit)
        Delegate->Store(editor, true);
    else
        Delegate->Cancel(editor);
}

// ---- TPropertyInspector ----------------------------------------------------------------------

TPropertyInspector::TPropertyInspector(QWidget* parent) : QWidget(parent), D(std::make_unique<TImpl>()) {
    // Must come first: ApplyFont, called below, reads the font through Owner.
    D->Owner = this;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    D->Tree = new TInspectorTree(this);
    layout->addWidget(D->Tree);
    D->Tree->setColumnCount(2);
    D->Tree->setHeaderHidden(true);
    D->Tree->header()->setStretchLastSection(true);
    D->Tree->setUniformRowHeights(true);
    D->Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    D->Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The clicked handler and eventFilter decide when to edit, so that a click on a button cell
    // presses it and opens no editor.
    D->Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    D->Tree->setAllColumnsShowFocus(true);
    D->Tree->setExpandsOnDoubleClick(true);
    D->Delegate = new TImpl::TDelegate(D.get(), D->Tree);
    D->Tree->setItemDelegate(D->Delegate);
    D->Viewport = D->Tree->viewport();
    D->Tree->installEventFilter(this);
    D->Viewport->installEventFilter(this);
    D->ApplyFont();

    connect(D->Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Clear reports the lost selection itself, once, after all items are gone.
        if (D->Clearing)
            return;
        if (const std::function<void(int)> selected = OnItemSelected) {
            try {
                // With no current row the id is -1, the same value Clear reports.
                selected(TImpl::IdOf(current));
            } catch (...) {
                HandleCurrentException();
            }
        }
    });
    connect(D->Tree, &QTreeWidget::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != 1)
            return;
        const int id = D->IdOf(index);
        if (id < 0)
            return;
        try {
            const TImpl::TItem& it = D->At(id);
            if (it.Kind == TItemKind::Button) {
                PressButton(id);
                return;
            }
            // The signal brings no position, so the one eventFilter noted at the press is used: a
            // press on the value that is released over the button still opens the editor.
            const QPoint at = D->PressedAt;
            if (it.EditButton && D->Delegate->DotsRect(D->Tree->visualRect(index)).contains(at) &&
                !TImpl::IsReadOnly(it)) {
                PressButton(id);
                return;
            }
            // A press on the button of a read-only item ends up here too, and OpenEditorOn ignores
            // it.
            D->OpenEditorOn(id);
        } catch (...) {
            HandleCurrentException();
        }
    });
}

TPropertyInspector::~TPropertyInspector() {
    // The tree goes before D, but an editor closing on the way must not report into a half-gone
    // inspector.
    OnItemSelected = nullptr;
    OnItemValueChanged = nullptr;
    D->Clearing = true;
    D->Tree->removeEventFilter(this);
    D->Viewport->removeEventFilter(this);
    TInspectorTree* tree = D->Tree;
    // Cleared before the delete: eventFilter, changeEvent and the delegate check this pointer and
    // stay out of a tree that is being taken apart. Deleting the tree also deletes the delegate
    // and all rows.
    D->Tree = nullptr;
    D->Viewport = nullptr;
    delete tree;
}

bool TPropertyInspector::eventFilter(QObject* watched, QEvent* event) {
    if (!D->Tree)
        return QWidget::eventFilter(watched, event);
    if (watched == D->Tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int id = Selected();
        // Keys belong to the editor while one is open. Space counts only without modifiers, while
        // F2 counts with any.
        if (id >= 0 && !D->OpenEditor &&
            (key->key() == Qt::Key_F2 ||
             (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier))) {
            try {
                const TImpl::TItem& it = D->At(id);
                // Space flips a Boolean at once, from True to False or back, while F2 opens its
                // check box. Both keys press a button row and open an editor on other editable
                // values.
                if (it.Kind == TItemKind::Button)
                    PressButton(id);
                else if (key->key() == Qt::Key_Space && it.Kind == TItemKind::Boolean)
                    EditItem(id, it.GetBool && it.GetBool() ? FalseText() : TrueText());
                else
                    D->OpenEditorOn(id);
            } catch (...) {
                HandleCurrentException();
            }
            // The key is used up even when the row is a category or read-only, so the tree does
            // not act on it as well.
            return true;
        }
    }
    // The caption column's cap is a share of the viewport's width, so it is worked out again at
    // each resize.
    if (watched == D->Viewport && event->type() == QEvent::Resize)
        D->FitCaptionColumn();
    if (watched == D->Viewport && event->type() == QEvent::MouseButtonPress)
        D->PressedAt = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A noted press still goes on to the tree, which selects the row and later sends clicked.
    return QWidget::eventFilter(watched, event);
}

void TPropertyInspector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Tree is also null during destruction, when a font change must not touch the rows.
    if (event->type() == QEvent::FontChange && D->Tree)
        D->ApplyFont();
}

// The id returned is what the other Add functions take as parent to place their rows inside this
// category.
int TPropertyInspector::AddCategory(const QString& caption, int parent) {
    TImpl::TItem it;
    it.Kind = TItemKind::Category;
    it.Caption = caption;
    return D->Add(parent, std::move(it));
}

int TPropertyInspector::AddBoolean(int parent, const QString& caption, std::function<bool()> get,
                                   std::function<void(bool)> set) {
    TImpl::TItem it;
    it.Kind = TItemKind::Boolean;
    it.Caption = caption;
    it.GetBool = std::move(get);
    it.SetBool = std::move(set);
    return D->Add(parent, std::move(it));
}

// names gives both the order in the drop-down list and the only texts Commit accepts, so get
// should return one of them.
int TPropertyInspector::AddEnumeration(int parent, const QString& caption, const QStringList& names,
                                       std::function<QString()> get,
                                       std::function<void(const QString&)> set) {
    TImpl::TItem it;
    it.Kind = TItemKind::Enumeration;
    it.Caption = caption;
    it.List = names;
    it.GetText = std::move(get);
    it.SetText = std::move(set);
    return D->Add(parent, std::move(it));
}

int TPropertyInspector::AddInteger(int parent, const QString& caption, std::function<int()> get,
                                   std::function<void(int)> set) {
    TImpl::TItem it;
    it.Kind = TItemKind::Integer;
    it.Caption = caption;
    it.GetInt = std::move(get);
    it.SetInt = std::move(set);
    return D->Add(parent, std::move(it));
}

int TPropertyInspector::AddText(int parent, const QString& caption, std::function<QString()> get,
                                std::function<void(const QString&)> set) {
    TImpl::TItem it;
    it.Kind = TItemKind::Text;
    it.Caption = caption;
    it.GetText = std::move(get);
    it.SetText = std::move(set);
    return D->Add(parent, std::move(it));
}

// The caption appears twice, in the first column and on the button itself. Such a row holds no
// value, so pressing it never reports a value change.
int TPropertyInspector::AddButton(int parent, const QString& caption, std::function<void()> onButton) {
    TImpl::TItem it;
    it.Kind = TItemKind::Button;
    it.Caption = caption;
    it.OnButton = std::move(onButton);
    return D->Add(parent, std::move(it));
}

// The values are suggestions: Commit does not check a text item against them. An editor already
// open keeps its old choices, as the list is read when an editor is made.
void TPropertyInspector::SetPickList(int item, const QStringList& values) {
    TImpl::TItem& it = D->At(item);
    if (it.Kind != TItemKind::Text)
        throw EArgumentException(QStringLiteral("inspector item %1 is not a text item").arg(item));
    it.List = values;
}

void TPropertyInspector::SetEditButton(int item, std::function<void()> onButton) {
    TImpl::TItem& it = D->At(item);
    if (it.Kind != TItemKind::Text)
        throw EArgumentException(QStringLiteral("inspector item %1 is not a text item").arg(item));
    // Must stand before the move below, which leaves onButton in an unspecified state. An empty
    // function takes the button away.
    it.EditButton = bool(onButton);
    it.OnButton = std::move(onButton);
    D->MarkChanged(it);
}

void TPropertyInspector::SetReadOnly(int item, bool readOnly) {
    TImpl::TItem& it = D->At(item);
    it.ReadOnly = readOnly;
    // The editor closes without a commit, as Commit would refuse the value from now on. IsReadOnly
    // is asked, not readOnly, because the rule counts as well.
    if (item == D->OpenItem && TImpl::IsReadOnly(it))
        D->CloseEditor(false);
    D->MarkChanged(it);
}

void TPropertyInspector::SetReadOnlyWhen(int item, std::function<bool()> readOnly) {
    TImpl::TItem& it = D->At(item);
    it.ReadOnlyWhen = std::move(readOnly);
    // The rule is asked now and after that only by Refresh, so a change in what it depends on
    // shows at the next Refresh. An empty function removes the rule.
    it.RuleReadOnly = it.ReadOnlyWhen && it.ReadOnlyWhen();
    if (item == D->OpenItem && TImpl::IsReadOnly(it))
        D->CloseEditor(false);
    D->MarkChanged(it);
}

void TPropertyInspector::Clear() {
    // The editor goes first, while its row and item still exist, and its text is dropped.
    D->CloseEditor(false);
    D->Clearing = true;
    // Raised before anything is removed, so a setter's caller further up the stack sees that its
    // item is gone.
    ++D->Generation;
    D->Tree->clear();
    D->Items.clear();
    D->Clearing = false;
    // Called last, on an empty inspector that is ready for use, so the handler may add new items.
    if (const std::function<void(int)> selected = OnItemSelected)
        selected(-1);
}

void TPropertyInspector::Refresh() {
    const quint64 generation = D->Generation;
    // The size is read on each pass, so items that a rule or getter adds are visited too. Values
    // are only shown again here; no change is reported.
    for (size_t i = 0; i < D->Items.size(); ++i) {
        // A copy, so the rule can run to its end even if it clears the items that hold it.
        if (const std::function<bool()> rule = D->Items[i].ReadOnlyWhen) {
            const bool readOnly = rule();
            if (generation != D->Generation)
                return;
            // Indexed anew after the rule has run, since added items may have moved the vector.
            D->Items[i].RuleReadOnly = readOnly;
        }
        TImpl::TItem& again = D->Items[i];
        D->ReadRow(again);
        if (generation != D->Generation)
            return;
        if (int(i) == D->OpenItem && TImpl::IsReadOnly(again))
            D->CloseEditor(false);
        D->MarkChanged(D->Items[i]);
    }
}

// Takes over a half-typed value, for callers that need the values current before they read or save
// them.
void TPropertyInspector::StoreEditor() {
    D->CloseEditor(true);
}

int TPropertyInspector::ItemCount() const {
    return int(D->Items.size());
}

TPropertyInspector::TItemKind TPropertyInspector::ItemKind(int item) const {
    return D->At(item).Kind;
}

QString TPropertyInspector::ItemCaption(int item) const {
    return D->At(item).Caption;
}

int TPropertyInspector::ItemParent(int item) const {
    return D->At(item).Parent;
}

// The text the row last read, not a fresh call of the getter. It is empty for categories and
// buttons.
QString TPropertyInspector::ItemDisplayText(int item) const {
    return D->At(item).Row->text(1);
}

bool TPropertyInspector::ItemReadOnly(int item) const {
    return TImpl::IsReadOnly(D->At(item));
}

bool TPropertyInspector::ItemVisible(int item) const {
    const QTreeWidgetItem* row = D->At(item).Row;
    if (row->isHidden())
        return false;
    // A closed category hides what is below it but not itself, so expansion is checked from the
    // parent upwards. Scrolling plays no part.
    for (const QTreeWidgetItem* p = row->parent(); p; p = p->parent())
        if (p->isHidden() || !p->isExpanded())
            return false;
    return true;
}

QStringList TPropertyInspector::ItemPickList(int item) const {
    return D->At(item).List;
}

int TPropertyInspector::FindItem(const QString& caption, int parent) const {
    for (size_t i = 0; i < D->Items.size(); ++i) {
        const TImpl::TItem& it = D->Items[i];
        // -2 searches under every parent, -1 only the top level. With equal captions the item
        // added first wins.
        if (it.Caption == caption && (parent == -2 || it.Parent == parent))
            return int(i);
    }
    return -1;
}

int TPropertyInspector::Selected() const {
    return TImpl::IdOf(D->Tree->currentItem());
}

// A negative id removes the selection, while an id past the end raises an error. A change of row
// reaches OnItemSelected through the tree's signal.
void TPropertyInspector::SelectItem(int item) {
    if (item < 0) {
        D->Tree->setCurrentItem(nullptr);
        return;
    }
    D->Tree->setCurrentItem(D->At(item).Row, 0);
}

int TPropertyInspector::SelectFirst() {
    // Goes by the order of rows on screen, which can differ from the order of ids when a category
    // gets items later. Items in closed categories count too; when there is no item but
    // categories, the selection stays as it is.
    for (QTreeWidgetItemIterator i(D->Tree); *i; ++i) {
        const int id = TImpl::IdOf(*i);
        if (D->At(id).Kind != TItemKind::Category) {
            SelectItem(id);
            return id;
        }
    }
    return -1;
}

// The same way a typed value takes, with the same refusals and reports, but an exception from the
// setter reaches the caller here.
bool TPropertyInspector::EditItem(int item, const QString& text) {
    return D->Commit(item, text);
}

void TPropertyInspector::PressButton(int item) {
    D->Press(item);
}

QTreeWidget* TPropertyInspector::Tree() const {
    return D->Tree;
}
