#pragma once
// TPropertyInspector: a two-column list of named values grouped under categories, each value bound
// to its owner's data through a getter and a setter.
//
// Contract:
// - Items are added in display order under a category (or at the top with parent -1). A category
//   row shows its caption in bold over both columns and can be folded; every other item shows its
//   caption on the left and its value on the right. Item ids are small integers, stable until Clear.
// - Kinds: Boolean (a check box, shown "True"/"False"), Enumeration (a fixed drop-down of names;
//   the value is one of them), Integer (digits only; text that is not a number is refused and the
//   old value stays), Text (free text, optionally with a pick list and/or an edit button "..."),
//   and Button items (a caption whose value cell is a button that runs OnButton).
// - The value shown is the getter's; an edit calls the setter when the editor is committed (Enter,
//   leaving the row, a check-box click, a drop-down choice, StoreEditor) and then OnItemValueChanged.
//   Refresh re-reads every getter and re-applies the read-only rules (ReadOnlyWhen).
//   Committing the value the getter already gives is no change: the setter is not called and
//   nothing is reported. After an edit button the item is re-read and reported when it changed.
//   A setter or event may Clear and rebuild the inspector.
// - A click in the value column opens the editor (a Button item runs at once, and so does a click
//   on a Text item's "..." square); Esc in the editor cancels the edit and goes no further.
// - A read-only item cannot be edited; its caption and value are drawn in the palette's
//   disabled-text (grey) colour.
// - Row height is the widget font's height plus 4; names and values use the widget's font.
// - OnItemSelected reports the current item (-1 when none); Clear removes every item and reports -1.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

class TPropertyInspector : public QWidget {
    Q_OBJECT
public:
    enum class TItemKind { Category, Boolean, Enumeration, Integer, Text, Button };

    explicit TPropertyInspector(QWidget* parent = nullptr);
    ~TPropertyInspector() override;

    int AddCategory(const QString& caption, int parent = -1);
    int AddBoolean(int parent, const QString& caption, std::function<bool()> get,
                   std::function<void(bool)> set);
    int AddEnumeration(int parent, const QString& caption, const QStringList& names,
                       std::function<QString()> get, std::function<void(const QString&)> set);
    int AddInteger(int parent, const QString& caption, std::function<int()> get,
                   std::function<void(int)> set);
    int AddText(int parent, const QString& caption, std::function<QString()> get,
                std::function<void(const QString&)> set);
    int AddButton(int parent, const QString& caption, std::function<void()> onButton);

    // A Text item's drop-down of suggested values (free text stays allowed).
    void SetPickList(int item, const QStringList& values);
    // A Text item's edit button ("..."): runs onButton; the item is re-read afterwards.
    void SetEditButton(int item, std::function<void()> onButton);
    void SetReadOnly(int item, bool readOnly);
    // Evaluated by Refresh: the item is read-only while the function returns true.
    void SetReadOnlyWhen(int item, std::function<bool()> readOnly);

    void Clear();
    void Refresh();
    // Commits the value of an open editor (as leaving the row would).
    void StoreEditor();

    int ItemCount() const;
    TItemKind ItemKind(int item) const;
    QString ItemCaption(int item) const;
    int ItemParent(int item) const;
    // The value as shown ("True"/"False" for Boolean, the number in decimal for Integer).
    QString ItemDisplayText(int item) const;
    bool ItemReadOnly(int item) const;
    bool ItemVisible(int item) const;
    QStringList ItemPickList(int item) const; // Enumeration names or a Text item's pick list
    // The first item with that caption under parent (any parent when -2); -1 when none.
    int FindItem(const QString& caption, int parent = -2) const;

    int Selected() const;
    void SelectItem(int item);
    // The first item that is not a category, selected; -1 when there is none.
    int SelectFirst();

    // What a user's edit does, without the editor: parses text by the item's kind, refuses what
    // the kind does not accept (returns false, nothing changes) and otherwise sets and reports.
    bool EditItem(int item, const QString& text);
    // What pressing the item's edit button, or a Button item, does.
    void PressButton(int item);

    QTreeWidget* Tree() const;

    std::function<void(int item)> OnItemSelected;
    std::function<void(int item)> OnItemValueChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};
