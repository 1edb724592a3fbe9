#pragma once
// The completion popup of the SQL editors: a list of words shown in columns under the caret,
// filtered by the word being typed, that puts the chosen word in place of it.
//
// Contract:
// - Items are pairs of the text to insert and a display line in the popup's markup: "\I<n>\"
//   draws icon n (IconProvider answers the icon), "\S0\" and "\S1\" switch between the two text
//   styles (S1 is bold), "\T\" starts the next column; other text is shown as it stands.
//   ParseCompletionDisplay splits a display line that way (text trimmed per column).
// - Popup shows the items whose insert text starts with the word before the caret (without regard
//   to case; all items for no word), the first one current; with no item left it does not show.
//   While it is shown the editor keeps the focus: typing goes on in the editor and the list
//   follows the word; Up, Down, Page Up and Page Down move in the list; Return or Tab put the
//   current item's insert text in place of the word; Escape, or a caret that leaves the word,
//   closes it. Choose does the same as Return, for code.
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>

class QTreeWidget;
class TSyntaxMemo;

struct TCompletionDisplay {
    int Icon = -1;
    QStringList Columns;
    QVector<int> Styles; // 0 or 1 per column: the style in force where the column starts
    bool operator==(const TCompletionDisplay&) const = default;
};
TCompletionDisplay ParseCompletionDisplay(const QString& line);

class TSyntCompletionPopup : public QFrame {
    Q_OBJECT
public:
    // editor: not owned; the popup is closed and does nothing once it is destroyed.
    explicit TSyntCompletionPopup(TSyntaxMemo* editor);
    ~TSyntCompletionPopup() override;

    void SetItems(const QStringList& insertList, const QStringList& displayList);
    std::function<QIcon(int index)> IconProvider;

    // Shows the list for the word before the caret; false when nothing fits.
    bool Popup();
    bool Choose();
    // The insert texts shown now, in order.
    QStringList ShownItems() const;
    int CurrentRow() const;
    QString CurrentWord() const;
    QTreeWidget* List() const { return FList; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refill();
    void WordRange(int& start, int& end) const;

    QPointer<TSyntaxMemo> FEditor;
    QTreeWidget* FList = nullptr;
    QStringList FInsert;
    QStringList FDisplay;
    QVector<int> FShown; // item index per row
};
