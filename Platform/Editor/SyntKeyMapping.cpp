/*
 * Holds the editor's command table and turns it into key bindings. Standard converts the constant
 * rows of kRows into command objects, FindCommand and FindKey search those objects, and Apply
 * replaces an editor's bindings with theirs. A command is known by its number: Scintilla commands
 * use their message number, while the editor's own commands use small numbers with message 0. Both
 * numbers go to the memo's BindKey, so the two kinds share one path. Lookups and Apply read the
 * mapping's items and not kRows, so a mapping whose strokes were changed is applied as changed.
 */
#include "Platform/Editor/SyntKeyMapping.h"

#include "Platform/Editor/SyntaxMemo.h"

#include <Qsci/qscicommandset.h>

namespace {

using Sci = QsciScintillaBase;

// The category names are written once here and used both in the rows and in Categories, so a row's
// category always compares equal to an entry of that list. Keep them plain ASCII: Standard reads
// them as Latin-1, while Categories converts them through QString's constructor, which reads
// UTF-8, and the two agree only for ASCII. The command without a Scintilla message in this group
// has number 100.
const char* const kNav = "Navigation, no select";
const char* const kNavSel = "Navigation, normal select";
// The character, line and page moves here are Scintilla's own rectangular messages. The word,
// paragraph, document and bracket moves are listed as own commands, 102 to 112, with no Scintilla
// message to send.
const char* const kNavCol = "Navigation, columnar select";
// The numbers follow the digit: 200 + n toggles bookmark n and 210 + n goes to it. Ctrl+Alt+3 is
// therefore command 203 and Ctrl+3 is command 213. Keep both runs of ten unbroken if rows are
// moved.
const char* const kBookmarks = "Bookmarks";
// Own commands only, 300 to 319. Most have no default key, but they are still in the mapping and
// can be found by number or be given a stroke.
const char* const kSearch = "Search & Replace";
// Scintilla messages for overtype, cancel and zoom, followed by own commands 400 to 412. The
// scrolling group starts its own numbers at 450, so a new command here has to stay below that.
const char* const kMisc = "Miscellaneous";
const char* const kScroll = "Scrolling";
// Own commands 500 to 509. The selection modes begin at 550, which leaves the numbers between them
// free for this group.
const char* const kFold = "Text folding";
const char* const kSelModes = "Selection modes";
// The clipboard and undo rows show why a command holds a list of strokes: Cut has both Ctrl+X and
// Shift+Del, and each is bound separately to the same command.
const char* const kStandard = "Standard actions";
const char* const kDelete = "Deleting text";
// Upper and lower case of the selection are Scintilla messages; the other conversions are own
// commands, 600 to 605.
const char* const kCase = "Change case";
const char* const kBlock = "Block operations";
const char* const kTools = "Tools";
const char* const kInsert = "Inserting text";
const char* const kIndent = "Indents and Tabs";
const char* const kMarkers = "Markers";
const char* const kMacros = "Macros";

// One line of the constant table. The rows are filled by position, and the macros SCI and OWN each
// expand to two values, so Command and SciMessage have to stay the first two fields, in this
// order. OWN(300) gives Command 300 and SciMessage 0; SCI(SCI_UNDO) puts the number of that
// message into both.
struct TRow {
    // The identity of the command. FindCommand stops at the first match, so a number used twice
    // would hide the later row.
    int Command;
    // 0 marks a command that Scintilla has no message for; BindKey then gets only the number in
    // Command to tell it by.
    int SciMessage;
    // An empty string means no default key. The separator cannot be part of a stroke itself, while
    // "+" can: "Ctrl++" is Ctrl with the plus key.
    const char* Keys; // key strokes in QKeySequence's portable text, separated by "|"
    const char* Caption;
    // One of the category constants above. A new constant also has to be added to Categories, or
    // its commands belong to a group that list does not name.
    const char* Category;
    // The Japanese name, held as UTF-8 bytes, unlike the ASCII texts of the other fields.
    const char* DisplayName;
};

// A Scintilla command: its message is its number; its keys are QScintilla's default keys.
#define SCI(msg) Sci::msg, Sci::msg
// One of ours (below 1000): no Scintilla message.
#define OWN(n) n, 0

// clang-format off
const TRow kRows[] = {
    {SCI(SCI_CHARLEFT), "Left", "Move left one character", kNav, "1文字左へ"},
    {SCI(SCI_CHARRIGHT), "Right", "Move right one character", kNav, "1文字右へ"},
    {SCI(SCI_LINEUP), "Up", "Move up one line", kNav, "1行上へ"},
    {SCI(SCI_LINEDOWN), "Down", "Move down one line", kNav, "1行下へ"},
    {SCI(SCI_WORDLEFT), "Ctrl+Left", "Move left one word", kNav, "1単語左へ"},
    {SCI(SCI_WORDRIGHT), "Ctrl+Right", "Move right one word", kNav, "1単語右へ"},
    {SCI(SCI_WORDPARTLEFT), "Ctrl+/", "Move left one word part", kNav, "単語の区切りまで左へ"},
    {SCI(SCI_WORDPARTRIGHT), "Ctrl+\\", "Move right one word part", kNav, "単語の区切りまで右へ"},
    {SCI(SCI_VCHOME), "Home", "Move to first visible character in document line", kNav, "行の最初の文字へ"},
    {SCI(SCI_HOME), "", "Move to start of document line", kNav, "行頭へ"},
    {SCI(SCI_HOMEDISPLAY), "Alt+Home", "Move to start of display line", kNav, "表示行の先頭へ"},
    {SCI(SCI_LINEEND), "End", "Move to end of document line", kNav, "行末へ"},
    {SCI(SCI_LINEENDDISPLAY), "Alt+End", "Move to end of display line", kNav, "表示行の末尾へ"},
    {SCI(SCI_DOCUMENTSTART), "Ctrl+Home", "Move to start of document", kNav, "文書の先頭へ"},
    {SCI(SCI_DOCUMENTEND), "Ctrl+End", "Move to end of document", kNav, "文書の末尾へ"},
    {SCI(SCI_PAGEUP), "PgUp", "Move up one page", kNav, "1ページ上へ"},
    {SCI(SCI_PAGEDOWN), "PgDown", "Move down one page", kNav, "1ページ下へ"},
    {SCI(SCI_PARAUP), "Ctrl+[", "Move up one paragraph", kNav, "前の段落へ"},
    {SCI(SCI_PARADOWN), "Ctrl+]", "Move down one paragraph", kNav, "次の段落へ"},
    {OWN(100), "", "Move to matching bracket", kNav, "対応する括弧へ"},

    {SCI(SCI_CHARLEFTEXTEND), "Shift+Left", "Extend selection left one character", kNavSel, "1文字左まで選択"},
    {SCI(SCI_CHARRIGHTEXTEND), "Shift+Right", "Extend selection right one character", kNavSel, "1文字右まで選択"},
    {SCI(SCI_LINEUPEXTEND), "Shift+Up", "Extend selection up one line", kNavSel, "1行上まで選択"},
    {SCI(SCI_LINEDOWNEXTEND), "Shift+Down", "Extend selection down one line", kNavSel, "1行下まで選択"},
    {SCI(SCI_WORDLEFTEXTEND), "Ctrl+Shift+Left", "Extend selection left one word", kNavSel, "1単語左まで選択"},
    {SCI(SCI_WORDRIGHTEXTEND), "Ctrl+Shift+Right", "Extend selection right one word", kNavSel, "1単語右まで選択"},
    {SCI(SCI_WORDPARTLEFTEXTEND), "Ctrl+Shift+/", "Extend selection left one word part", kNavSel, "単語の区切りまで左を選択"},
    {SCI(SCI_WORDPARTRIGHTEXTEND), "Ctrl+Shift+\\", "Extend selection right one word part", kNavSel, "単語の区切りまで右を選択"},
    {SCI(SCI_VCHOMEEXTEND), "Shift+Home", "Extend selection to first visible character in document line", kNavSel, "行の最初の文字まで選択"},
    {SCI(SCI_HOMEEXTEND), "", "Extend selection to start of document line", kNavSel, "行頭まで選択"},
    {SCI(SCI_HOMEDISPLAYEXTEND), "", "Extend selection to start of display line", kNavSel, "表示行の先頭まで選択"},
    {SCI(SCI_LINEENDEXTEND), "Shift+End", "Extend selection to end of document line", kNavSel, "行末まで選択"},
    {SCI(SCI_LINEENDDISPLAYEXTEND), "", "Extend selection to end of display line", kNavSel, "表示行の末尾まで選択"},
    {SCI(SCI_DOCUMENTSTARTEXTEND), "Ctrl+Shift+Home", "Extend selection to start of document", kNavSel, "文書の先頭まで選択"},
    {SCI(SCI_DOCUMENTENDEXTEND), "Ctrl+Shift+End", "Extend selection to end of document", kNavSel, "文書の末尾まで選択"},
    {SCI(SCI_PAGEUPEXTEND), "Shift+PgUp", "Extend selection up one page", kNavSel, "1ページ上まで選択"},
    {SCI(SCI_PAGEDOWNEXTEND), "Shift+PgDown", "Extend selection down one page", kNavSel, "1ページ下まで選択"},
    {SCI(SCI_PARAUPEXTEND), "Ctrl+Shift+[", "Extend selection up one paragraph", kNavSel, "前の段落まで選択"},
    {SCI(SCI_PARADOWNEXTEND), "Ctrl+Shift+]", "Extend selection down one paragraph", kNavSel, "次の段落まで選択"},
    {OWN(101), "", "Extend selection to matching bracket", kNavSel, "対応する括弧まで選択"},

    {SCI(SCI_CHARLEFTRECTEXTEND), "Alt+Shift+Left", "Extend rectangular selection left one character", kNavCol, "1文字左まで矩形選択"},
    {SCI(SCI_CHARRIGHTRECTEXTEND), "Alt+Shift+Right", "Extend rectangular selection right one character", kNavCol, "1文字右まで矩形選択"},
    {SCI(SCI_LINEUPRECTEXTEND), "Alt+Shift+Up", "Extend rectangular selection up one line", kNavCol, "1行上まで矩形選択"},
    {SCI(SCI_LINEDOWNRECTEXTEND), "Alt+Shift+Down", "Extend rectangular selection down one line", kNavCol, "1行下まで矩形選択"},
    {SCI(SCI_VCHOMERECTEXTEND), "Alt+Shift+Home", "Extend rectangular selection to first visible character in document line", kNavCol, "行の最初の文字まで矩形選択"},
    {SCI(SCI_HOMERECTEXTEND), "", "Extend rectangular selection to start of document line", kNavCol, "行頭まで矩形選択"},
    {SCI(SCI_LINEENDRECTEXTEND), "Alt+Shift+End", "Extend rectangular selection to end of document line", kNavCol, "行末まで矩形選択"},
    {SCI(SCI_PAGEUPRECTEXTEND), "Alt+Shift+PgUp", "Extend rectangular selection up one page", kNavCol, "1ページ上まで矩形選択"},
    {SCI(SCI_PAGEDOWNRECTEXTEND), "Alt+Shift+PgDown", "Extend rectangular selection down one page", kNavCol, "1ページ下まで矩形選択"},
    {OWN(102), "", "Extend rectangular selection left one word", kNavCol, "1単語左まで矩形選択"},
    {OWN(103), "", "Extend rectangular selection right one word", kNavCol, "1単語右まで矩形選択"},
    {OWN(104), "", "Extend rectangular selection left one word part", kNavCol, "単語の区切りまで左を矩形選択"},
    {OWN(105), "", "Extend rectangular selection right one word part", kNavCol, "単語の区切りまで右を矩形選択"},
    {OWN(106), "", "Extend rectangular selection to start of display line", kNavCol, "表示行の先頭まで矩形選択"},
    {OWN(107), "", "Extend rectangular selection to end of display line", kNavCol, "表示行の末尾まで矩形選択"},
    {OWN(108), "", "Extend rectangular selection to start of document", kNavCol, "文書の先頭まで矩形選択"},
    {OWN(109), "", "Extend rectangular selection to end of document", kNavCol, "文書の末尾まで矩形選択"},
    {OWN(110), "", "Extend rectangular selection up one paragraph", kNavCol, "前の段落まで矩形選択"},
    {OWN(111), "", "Extend rectangular selection down one paragraph", kNavCol, "次の段落まで矩形選択"},
    {OWN(112), "", "Extend rectangular selection to matching bracket", kNavCol, "対応する括弧まで矩形選択"},

    {OWN(200), "Ctrl+Alt+0", "Toggle bookmark 0", kBookmarks, "ブックマーク 0 を切替"},
    {OWN(201), "Ctrl+Alt+1", "Toggle bookmark 1", kBookmarks, "ブックマーク 1 を切替"},
    {OWN(202), "Ctrl+Alt+2", "Toggle bookmark 2", kBookmarks, "ブックマーク 2 を切替"},
    {OWN(203), "Ctrl+Alt+3", "Toggle bookmark 3", kBookmarks, "ブックマーク 3 を切替"},
    {OWN(204), "Ctrl+Alt+4", "Toggle bookmark 4", kBookmarks, "ブックマーク 4 を切替"},
    {OWN(205), "Ctrl+Alt+5", "Toggle bookmark 5", kBookmarks, "ブックマーク 5 を切替"},
    {OWN(206), "Ctrl+Alt+6", "Toggle bookmark 6", kBookmarks, "ブックマーク 6 を切替"},
    {OWN(207), "Ctrl+Alt+7", "Toggle bookmark 7", kBookmarks, "ブックマーク 7 を切替"},
    {OWN(208), "Ctrl+Alt+8", "Toggle bookmark 8", kBookmarks, "ブックマーク 8 を切替"},
    {OWN(209), "Ctrl+Alt+9", "Toggle bookmark 9", kBookmarks, "ブックマーク 9 を切替"},
    {OWN(210), "Ctrl+0", "Go to bookmark 0", kBookmarks, "ブックマーク 0 へ移動"},
    {OWN(211), "Ctrl+1", "Go to bookmark 1", kBookmarks, "ブックマーク 1 へ移動"},
    {OWN(212), "Ctrl+2", "Go to bookmark 2", kBookmarks, "ブックマーク 2 へ移動"},
    {OWN(213), "Ctrl+3", "Go to bookmark 3", kBookmarks, "ブックマーク 3 へ移動"},
    {OWN(214), "Ctrl+4", "Go to bookmark 4", kBookmarks, "ブックマーク 4 へ移動"},
    {OWN(215), "Ctrl+5", "Go to bookmark 5", kBookmarks, "ブックマーク 5 へ移動"},
    {OWN(216), "Ctrl+6", "Go to bookmark 6", kBookmarks, "ブックマーク 6 へ移動"},
    {OWN(217), "Ctrl+7", "Go to bookmark 7", kBookmarks, "ブックマーク 7 へ移動"},
    {OWN(218), "Ctrl+8", "Go to bookmark 8", kBookmarks, "ブックマーク 8 へ移動"},
    {OWN(219), "Ctrl+9", "Go to bookmark 9", kBookmarks, "ブックマーク 9 へ移動"},

    {OWN(300), "Ctrl+F", "Find", kSearch, "検索"},
    {OWN(301), "Ctrl+R", "Replace", kSearch, "置換"},
    {OWN(302), "F3", "Find next", kSearch, "次を検索"},
    {OWN(303), "", "Find previous", kSearch, "前を検索"},
    {OWN(304), "", "Find next selected text", kSearch, "選択文字列で次を検索"},
    {OWN(305), "", "Find previous selected text", kSearch, "選択文字列で前を検索"},
    {OWN(306), "", "Incremental search", kSearch, "インクリメンタル検索"},
    {OWN(307), "", "Incremental search backwards", kSearch, "インクリメンタル検索（後方へ）"},
    {OWN(308), "", "Find in selection", kSearch, "選択範囲内を検索"},
    {OWN(309), "", "Replace next", kSearch, "次を置換"},
    {OWN(310), "", "Replace all", kSearch, "すべて置換"},
    {OWN(311), "", "Replace in selection", kSearch, "選択範囲内を置換"},
    {OWN(312), "", "Go to line", kSearch, "指定行へ移動"},
    {OWN(313), "", "Go to next search mark", kSearch, "次の検索マークへ"},
    {OWN(314), "", "Go to previous search mark", kSearch, "前の検索マークへ"},
    {OWN(315), "", "Mark all occurrences", kSearch, "すべての出現箇所をマーク"},
    {OWN(316), "", "Clear search marks", kSearch, "検索マークを消去"},
    {OWN(317), "", "Find next word at caret", kSearch, "カーソル位置の単語で次を検索"},
    {OWN(318), "", "Find previous word at caret", kSearch, "カーソル位置の単語で前を検索"},
    {OWN(319), "", "Select all occurrences", kSearch, "すべての出現箇所を選択"},

    {SCI(SCI_EDITTOGGLEOVERTYPE), "Ins", "Toggle insert/overtype", kMisc, "挿入／上書きの切替"},
    {SCI(SCI_CANCEL), "Esc", "Cancel", kMisc, "操作の取り消し"},
    {SCI(SCI_ZOOMIN), "Ctrl++", "Zoom in", kMisc, "拡大表示"},
    {SCI(SCI_ZOOMOUT), "Ctrl+-", "Zoom out", kMisc, "縮小表示"},
    {OWN(400), "", "Reset zoom", kMisc, "表示倍率を元に戻す"},
    {OWN(401), "Ctrl+Space", "Show completion list", kMisc, "入力補完の一覧を表示"},
    {OWN(402), "", "Show parameter hint", kMisc, "パラメータのヒントを表示"},
    {OWN(403), "", "Show white space", kMisc, "空白文字の表示を切替"},
    {OWN(404), "", "Show line ends", kMisc, "改行文字の表示を切替"},
    {OWN(405), "", "Word wrap", kMisc, "右端での折り返しを切替"},
    {OWN(406), "", "Show line numbers", kMisc, "行番号の表示を切替"},
    {OWN(407), "", "Show indentation guides", kMisc, "インデントガイドの表示を切替"},
    {OWN(408), "", "Show gutter", kMisc, "ガターの表示を切替"},
    {OWN(409), "", "Toggle read-only", kMisc, "読み取り専用を切替"},
    {OWN(410), "", "Convert tabs to spaces", kMisc, "タブを空白に変換"},
    {OWN(411), "", "Remove trailing blanks", kMisc, "行末の空白を削除"},
    {OWN(412), "", "Print", kMisc, "印刷"},

    {SCI(SCI_LINESCROLLUP), "Ctrl+Up", "Scroll view up one line", kScroll, "1行上へスクロール"},
    {SCI(SCI_LINESCROLLDOWN), "Ctrl+Down", "Scroll view down one line", kScroll, "1行下へスクロール"},
    {SCI(SCI_SCROLLTOSTART), "", "Scroll to start of document", kScroll, "文書の先頭へスクロール"},
    {SCI(SCI_SCROLLTOEND), "", "Scroll to end of document", kScroll, "文書の末尾へスクロール"},
    {SCI(SCI_VERTICALCENTRECARET), "", "Scroll vertically to centre current line", kScroll, "カーソル行が中央に来るようにスクロール"},
    {SCI(SCI_SCROLLCARET), "", "Scroll caret into view", kScroll, "カーソル位置が見えるようにスクロール"},
    {SCI(SCI_STUTTEREDPAGEUP), "", "Stuttered move up one page", kScroll, "表示の先頭へ、次に1ページ上へ"},
    {SCI(SCI_STUTTEREDPAGEDOWN), "", "Stuttered move down one page", kScroll, "表示の末尾へ、次に1ページ下へ"},
    {OWN(450), "", "Scroll view up one page", kScroll, "1ページ上へスクロール"},
    {OWN(451), "", "Scroll view down one page", kScroll, "1ページ下へスクロール"},
    {OWN(452), "", "Scroll view left", kScroll, "左へスクロール"},
    {OWN(453), "", "Scroll view right", kScroll, "右へスクロール"},

    {OWN(500), "", "Fold current block", kFold, "現在のブロックを折りたたむ"},
    {OWN(501), "", "Unfold current block", kFold, "現在のブロックを展開"},
    {OWN(502), "", "Toggle fold", kFold, "折りたたみを切替"},
    {OWN(503), "", "Fold all", kFold, "すべて折りたたむ"},
    {OWN(504), "", "Unfold all", kFold, "すべて展開"},
    {OWN(505), "", "Fold selection", kFold, "選択範囲を折りたたむ"},
    {OWN(506), "", "Fold to level 1", kFold, "レベル 1 まで折りたたむ"},
    {OWN(507), "", "Fold to level 2", kFold, "レベル 2 まで折りたたむ"},
    {OWN(508), "", "Go to next fold point", kFold, "次の折りたたみ位置へ"},
    {OWN(509), "", "Go to previous fold point", kFold, "前の折りたたみ位置へ"},

    {OWN(550), "", "Normal selection mode", kSelModes, "通常の選択"},
    {OWN(551), "", "Rectangular selection mode", kSelModes, "矩形選択"},
    {OWN(552), "", "Line selection mode", kSelModes, "行単位の選択"},
    {OWN(553), "", "Thin rectangular selection mode", kSelModes, "幅のない矩形選択"},
    {OWN(554), "", "Select word", kSelModes, "単語を選択"},
    {OWN(555), "", "Select line", kSelModes, "行を選択"},
    {OWN(556), "", "Select current block", kSelModes, "現在のブロックを選択"},
    {SCI(SCI_SWAPMAINANCHORCARET), "", "Swap selection anchor and caret", kSelModes, "選択の始点と終点を入れ替え"},
    {SCI(SCI_ROTATESELECTION), "", "Make the next selection the main one", kSelModes, "次の選択範囲を主にする"},

    {SCI(SCI_UNDO), "Ctrl+Z|Alt+Backspace", "Undo last command", kStandard, "元に戻す"},
    {SCI(SCI_REDO), "Ctrl+Y", "Redo last command", kStandard, "やり直し"},
    {SCI(SCI_CUT), "Ctrl+X|Shift+Del", "Cut selection", kStandard, "切り取り"},
    {SCI(SCI_COPY), "Ctrl+C|Ctrl+Ins", "Copy selection", kStandard, "コピー"},
    {SCI(SCI_PASTE), "Ctrl+V|Shift+Ins", "Paste", kStandard, "貼り付け"},
    {SCI(SCI_SELECTALL), "Ctrl+A", "Select all", kStandard, "すべて選択"},
    {SCI(SCI_LINECUT), "Ctrl+L", "Cut current line", kStandard, "行の切り取り"},
    {SCI(SCI_LINECOPY), "Ctrl+Shift+T", "Copy current line", kStandard, "行のコピー"},

    {SCI(SCI_CLEAR), "Del", "Delete current character", kDelete, "1文字削除"},
    {SCI(SCI_DELETEBACK), "Backspace|Shift+Backspace", "Delete previous character", kDelete, "前の1文字を削除"},
    {SCI(SCI_DELWORDLEFT), "Ctrl+Backspace", "Delete word to left", kDelete, "左の単語を削除"},
    {SCI(SCI_DELWORDRIGHT), "Ctrl+Del", "Delete word to right", kDelete, "右の単語を削除"},
    {SCI(SCI_DELWORDRIGHTEND), "", "Delete right to end of next word", kDelete, "次の単語の末尾まで削除"},
    {SCI(SCI_DELLINELEFT), "Ctrl+Shift+Backspace", "Delete line to left", kDelete, "行頭まで削除"},
    {SCI(SCI_DELLINERIGHT), "Ctrl+Shift+Del", "Delete line to right", kDelete, "行末まで削除"},
    {SCI(SCI_LINEDELETE), "Ctrl+Shift+L", "Delete current line", kDelete, "行を削除"},

    {SCI(SCI_UPPERCASE), "Ctrl+Shift+U", "Convert selection to upper case", kCase, "大文字に変換"},
    {SCI(SCI_LOWERCASE), "Ctrl+U", "Convert selection to lower case", kCase, "小文字に変換"},
    {OWN(600), "", "Toggle case of selection", kCase, "大文字と小文字を入れ替え"},
    {OWN(601), "", "Capitalize words of selection", kCase, "単語の先頭を大文字に変換"},
    {OWN(602), "", "Convert word to upper case", kCase, "単語を大文字に変換"},
    {OWN(603), "", "Convert word to lower case", kCase, "単語を小文字に変換"},
    {OWN(604), "", "Convert selection to full width", kCase, "全角に変換"},
    {OWN(605), "", "Convert selection to half width", kCase, "半角に変換"},

    {SCI(SCI_SELECTIONDUPLICATE), "Ctrl+D", "Duplicate selection", kBlock, "選択範囲を複製"},
    {SCI(SCI_LINEDUPLICATE), "", "Duplicate the current line", kBlock, "行を複製"},
    {SCI(SCI_LINETRANSPOSE), "Ctrl+T", "Transpose current and previous lines", kBlock, "前の行と入れ替え"},
    {SCI(SCI_MOVESELECTEDLINESUP), "", "Move selected lines up one line", kBlock, "選択行を上へ移動"},
    {SCI(SCI_MOVESELECTEDLINESDOWN), "", "Move selected lines down one line", kBlock, "選択行を下へ移動"},
    {SCI(SCI_LINEREVERSE), "", "Reverse selected lines", kBlock, "選択行の順序を反転"},

    {OWN(650), "", "Comment lines", kTools, "行をコメントにする"},
    {OWN(651), "", "Uncomment lines", kTools, "行のコメントを外す"},
    {OWN(652), "", "Toggle line comment", kTools, "行コメントを切替"},
    {OWN(653), "", "Format SQL", kTools, "SQL を整形"},
    {OWN(654), "", "Sort lines ascending", kTools, "行を昇順に並べ替え"},
    {OWN(655), "", "Sort lines descending", kTools, "行を降順に並べ替え"},

    {SCI(SCI_NEWLINE), "Return|Shift+Return", "Insert newline", kInsert, "改行"},
    {SCI(SCI_FORMFEED), "", "Formfeed", kInsert, "改ページ文字を挿入"},
    {OWN(700), "", "Insert line above", kInsert, "上に行を挿入"},
    {OWN(701), "", "Insert line below", kInsert, "下に行を挿入"},

    {SCI(SCI_TAB), "Tab", "Indent one level", kIndent, "インデント"},
    {SCI(SCI_BACKTAB), "Shift+Tab", "De-indent one level", kIndent, "インデント解除"},
    {OWN(720), "Ctrl+Shift+I", "Indent block", kIndent, "ブロックをインデント"},
    {OWN(721), "Ctrl+Shift+J", "Unindent block", kIndent, "ブロックのインデントを解除"},

    {OWN(740), "", "Drop marker", kMarkers, "マーカーを置く"},
    {OWN(741), "", "Collect marker", kMarkers, "マーカーの位置へ戻る"},
    {OWN(742), "", "Swap marker", kMarkers, "マーカーと現在位置を入れ替え"},
    {OWN(743), "", "Clear markers", kMarkers, "マーカーを消去"},

    {OWN(760), "", "Start recording macro", kMacros, "マクロの記録を開始"},
    {OWN(761), "", "Stop recording macro", kMacros, "マクロの記録を終了"},
    {OWN(762), "", "Play macro", kMacros, "マクロを実行"},
    {OWN(763), "", "Cancel recording macro", kMacros, "マクロの記録を取り消し"},
};
// clang-format on

#undef SCI
#undef OWN

} // namespace

// Builds a new mapping from the table at each call and returns it by value, so changing one result
// leaves the table and other mappings as they are. The items keep the order of the rows, which
// decides which command FindKey returns if a stroke occurs twice.
TSyntKeyMapping TSyntKeyMapping::Standard() {
    TSyntKeyMapping m;
    for (const TRow& r : kRows) {
        TSyntKeyCommand c;
        c.Command = r.Command;
        c.SciMessage = r.SciMessage;
        // "Ctrl+Z|Alt+Backspace" becomes two sequences. SkipEmptyParts matters for the rows
        // without keys: splitting "" would otherwise give one empty part, and the command would
        // hold an empty sequence instead of none. PortableText reads the names in their fixed
        // English form, so the table means the same strokes under any interface language or
        // platform.
        for (const QString& k : QString::fromLatin1(r.Keys).split(u'|', Qt::SkipEmptyParts))
            c.KeyStrokes << QKeySequence::fromString(k, QKeySequence::PortableText);
        c.Caption = QString::fromLatin1(r.Caption);
        c.Category = QString::fromLatin1(r.Category);
        // Has to be read as UTF-8. As Latin-1, each byte would become a character, and the two
        // characters of "検索" would turn into six wrong ones.
        c.DisplayName = QString::fromUtf8(r.DisplayName);
        m.FItems << c;
    }
    return m;
}

// Needs no mapping, as the list is fixed. It follows the order in which the groups come in the
// table, so walking the categories and then the commands of each one gives the table order again.
QStringList TSyntKeyMapping::Categories() {
    return {kNav,      kNavSel, kNavCol, kBookmarks, kSearch, kMisc,   kScroll, kFold,    kSelModes,
            kStandard, kDelete, kCase,   kBlock,     kTools,  kInsert, kIndent, kMarkers, kMacros};
}

// Searches the items from the front and returns a pointer into this mapping, not a copy. The
// pointer is good only while the mapping lives and its item list is not changed. FindCommand(302)
// gives "Find next" in the standard mapping.
const TSyntKeyCommand* TSyntKeyMapping::FindCommand(int command) const {
    for (const TSyntKeyCommand& c : FItems)
        if (c.Command == command)
            return &c;
    // An unknown number is not an error here; callers have to test for null before they use the
    // result.
    return nullptr;
}

// Finds the command a stroke belongs to, whichever place the stroke has in the command's list:
// Shift+Del finds "Cut selection" although Ctrl+X comes first there. The whole sequence must be
// equal, so Ctrl+Shift+Del does not match Shift+Del but finds "Delete line to right". As with
// FindCommand, the pointer leads into this mapping.
const TSyntKeyCommand* TSyntKeyMapping::FindKey(const QKeySequence& key) const {
    for (const TSyntKeyCommand& c : FItems)
        if (c.KeyStrokes.contains(key))
            return &c;
    // Null means that no command has this stroke, which is how a free key can be told from a used
    // one.
    return nullptr;
}

// Makes this mapping the memo's key set. The old bindings are removed first and the new ones added
// afterwards; in the other order the clearing calls would also take away what was just bound. The
// mapping itself is not changed, so it can be applied to several memos.
void TSyntKeyMapping::Apply(TSyntaxMemo& memo) const {
    // QScintilla's own command set would still claim its default keys (and take them away from
    // the window's shortcuts), so its keys go as well as Scintilla's.
    memo.standardCommands()->clearKeys();
    // A QScintilla command has a main and an alternate key, and clearKeys removes only the main
    // one. Without this call, second keys such as Alt+Backspace for undo would stay claimed.
    memo.standardCommands()->clearAlternateKeys();
    // Empties Scintilla's own key table, including basic keys such as the arrows, Backspace and
    // Return. These work again only through the loop below, which is why the table has rows for
    // them; a mapping without a stroke for "Left" leaves that key without its caret move.
    memo.SendScintilla(Sci::SCI_CLEARALLCMDKEYS);
    // Has to stay before the loop, since the BindKey calls below add to the memo's keys.
    memo.ClearKeys();
    // Makes one BindKey call per stroke, so a command with two strokes is bound twice and one
    // without strokes not at all. Only the first chord of a sequence is used; in "Ctrl+K, Ctrl+C"
    // that would be Ctrl+K alone. toCombined packs key and modifiers into one int: Ctrl+F is
    // 0x04000000 for Ctrl plus 0x46 for F, or 0x04000046. An empty sequence has no chord to pack
    // and is passed over.
    for (const TSyntKeyCommand& c : FItems)
        for (const QKeySequence& k : c.KeyStrokes)
            if (!k.isEmpty())
                memo.BindKey(k[0].toCombined(), c.Command, c.SciMessage);
}
