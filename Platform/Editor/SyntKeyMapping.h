#pragma once
// The key mapping of the SQL editors: which key strokes run which editor command.
//
// Standard() is the set of 200 commands every SQL editor starts with, in categories:
//   "Navigation, no select", "Navigation, normal select", "Navigation, columnar select",
//   "Bookmarks", "Search & Replace" (20 each), "Miscellaneous" (17), "Scrolling" (12),
//   "Text folding" (10), "Selection modes" (9), "Standard actions", "Deleting text",
//   "Change case" (8 each), "Block operations", "Tools" (6 each), "Inserting text",
//   "Indents and Tabs", "Markers", "Macros" (4 each).
// A command that Scintilla has carries its message (SciMessage, also its command number) and the
// keys QScintilla binds to it by default; the others have numbers below 1000 and reach the
// editor's owner through TSyntaxMemo::OnCommand until the editor does them itself (bookmarks,
// search, folding, macros, ...). Numbers 1000-1999 are free for the owner's own commands (Add).
// Only the commands some owner runs carry a key stroke: the key map window lists the strokes, so
// a stroke that does nothing would tell the user of a key that is not there.
//
// Apply replaces every key binding of an editor with the mapping's: a key the mapping does not
// name does nothing but type its character.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

class TSyntaxMemo;

struct TSyntKeyCommand {
    int Command = 0;
    int SciMessage = 0; // 0: no Scintilla counterpart
    QList<QKeySequence> KeyStrokes;
    QString Caption;     // the command's name, as in the editor's own vocabulary
    QString Category;    // one of the category names above
    QString DisplayName; // what the key map window shows
};

class TSyntKeyMapping {
public:
    TSyntKeyMapping() = default; // empty
    static TSyntKeyMapping Standard();
    // The category names in their order.
    static QStringList Categories();

    const QList<TSyntKeyCommand>& Items() const { return FItems; }
    void Add(const TSyntKeyCommand& item) { FItems << item; }
    // The command with that number, or nullptr.
    const TSyntKeyCommand* FindCommand(int command) const;
    // The command a key stroke runs, or nullptr.
    const TSyntKeyCommand* FindKey(const QKeySequence& key) const;

    void Apply(TSyntaxMemo& memo) const;

private:
    QList<TSyntKeyCommand> FItems;
};
