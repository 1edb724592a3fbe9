/*
 * Splits display lines into columns, font flags and an icon, and runs the completion list over
 * them while the editor keeps the keyboard focus. Refill compares the insert texts with the word
 * before the caret and records in FShown which item each row came from; Choose uses that map to
 * get back to the insert text. The list is refilled by Popup and by caret moves, and eventFilter
 * takes the navigation keys out of the editor's event stream. SetItems only stores the lists, so
 * new items appear at the next refill.
 */
#include "Platform/Editor/SyntCompletion.h"

#include "Platform/Editor/SyntSearch.h"
#include "Platform/Editor/SyntaxMemo.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

// For example, "\I3\\S1\EMP\T\\S0\table" gives icon 3, columns "EMP" and "table", and styles 1 and
// 0.
TCompletionDisplay ParseCompletionDisplay(const QString& line) {
    TCompletionDisplay d;
    QString column;
    int style = 0;
    int columnStyle = 0;
    // Closes the current column. The next one starts with the style in force now, so a style lasts
    // across "\T\" until another "\S" code changes it.
    auto finish = [&] {
        d.Columns << column.trimmed();
        d.Styles << columnStyle;
        column.clear();
        columnStyle = style;
    };
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            // A backslash without a partner, or around an unknown code, stays as text. Only that
            // one character is taken, so the closing backslash can still open the next code:
            // "\x\T\b" gives "\x" and "b".
            const int close = int(line.indexOf(u'\\', i + 1));
            if (close > i) {
                const QStringView code = QStringView(line).mid(i + 1, close - i - 1);
                bool ok = false;
                if (code == u"T") {
                    finish();
                    i = close;
                    continue;
                }
                if (code == u"S0" || code == u"S1") {
                    style = code == u"S1" ? 1 : 0;
                    // A style code after visible text affects only later columns, because a column
                    // has a single style.
                    if (column.trimmed().isEmpty())
                        columnStyle = style;
                    i = close;
                    continue;
                }
                if (code.startsWith(u'I')) {
                    const int n = code.mid(1).toInt(&ok);
                    if (ok) {
                        d.Icon = n;
                        i = close;
                        continue;
                    }
                }
            }
        }
        column += line[i];
    }
    // The last column has no "\T\" behind it; this also gives an empty line its one empty column.
    finish();
    return d;
}

TSyntCompletionPopup::TSyntCompletionPopup(TSyntaxMemo* editor)
    : QFrame(editor, Qt::ToolTip | Qt::FramelessWindowHint), FEditor(editor) {
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    FList = new QTreeWidget;
    FList->setHeaderHidden(true);
    // The popup is as wide as its columns: no column stretches to a default width.
    FList->header()->setStretchLastSection(false);
    FList->setRootIsDecorated(false);
    FList->setFocusPolicy(Qt::NoFocus);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(FList);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
    if (FEditor) {
        // The popup never takes the focus, so its keys have to be caught on their way to the
        // editor.
        FEditor->installEventFilter(this);
        connect(FEditor, &QsciScintilla::cursorPositionChanged, this, [this] {
            if (isVisible())
                Refill();
        });
    }
}

TSyntCompletionPopup::~TSyntCompletionPopup() = default;

void TSyntCompletionPopup::SetItems(const QStringList& insertList, const QStringList& displayList) {
    FInsert = insertList;
    FDisplay = displayList;
}

// The range ends at the selection start and reaches back over word characters; text after the
// caret is not part of it. With "from em" and the caret at 7, it is 5 to 7. Callers check FEditor
// first.
void TSyntCompletionPopup::WordRange(int& start, int& end) const {
    const QString text = FEditor->Text();
    end = FEditor->SelStart();
    start = end;
    while (start > 0 && SyntIsWordChar(text[start - 1]))
        --start;
}

QString TSyntCompletionPopup::CurrentWord() const {
    if (!FEditor)
        return {};
    int start, end;
    WordRange(start, end);
    return FEditor->Text().mid(start, end - start);
}

void TSyntCompletionPopup::Refill() {
    const QString word = CurrentWord();
    FList->clear();
    FShown.clear();
    int columns = 1;
    for (int i = 0; i < FInsert.size(); ++i) {
        if (!FInsert[i].startsWith(word, Qt::CaseInsensitive))
            continue;
        // A display list shorter than the insert list is allowed: the insert text then stands in
        // and is parsed as markup too.
        const TCompletionDisplay d = ParseCompletionDisplay(FDisplay.value(i, FInsert[i]));
        auto* item = new QTreeWidgetItem(d.Columns);
        for (int c = 0; c < d.Columns.size(); ++c)
            if (d.Styles.value(c) == 1) {
                QFont f = item->font(c);
                f.setBold(true);
                item->setFont(c, f);
            }
        if (d.Icon >= 0 && IconProvider)
            item->setIcon(0, IconProvider(d.Icon));
        FList->addTopLevelItem(item);
        // Added together with the row, so FShown[row] stays the item index even when filtering
        // skips items.
        FShown << i;
        columns = std::max(columns, int(d.Columns.size()));
    }
    FList->setColumnCount(columns);
    for (int c = 0; c < columns; ++c)
        FList->resizeColumnToContents(c);
    if (FShown.isEmpty()) {
        hide();
        return;
    }
    FList->setCurrentItem(FList->topLevelItem(0));
}

bool TSyntCompletionPopup::Popup() {
    if (!FEditor)
        return false;
    Refill();
    if (FShown.isEmpty())
        return false;
    int width = 24;
    for (int c = 0; c < FList->columnCount(); ++c)
        width += FList->columnWidth(c);
    // At most ten rows are visible and the rest scroll. Three rows of 18 pixels make a height of 3
    // * 18 + 6 = 60.
    const int rows = std::min<int>(int(FShown.size()), 10);
    const int rowHeight = std::max(FList->sizeHintForRow(0), FList->fontMetrics().height() + 2);
    resize(std::clamp(width, 160, 720), rows * rowHeight + 6);
    const long pos = FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int x =
        static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y =
        static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int lineHeight = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    move(FEditor->viewport()->mapToGlobal(QPoint(x, y + lineHeight)));
    show();
    return true;
}

bool TSyntCompletionPopup::Choose() {
    if (!FEditor || FShown.isEmpty() || CurrentRow() < 0)
        return false;
    int start, end;
    WordRange(start, end);
    const QString insert = FInsert.value(FShown.value(CurrentRow()));
    // Hidden before the text changes, so the caret moves of the replacement find the popup
    // invisible and do not refill the list.
    hide();
    FEditor->SetSelection(start, end - start);
    FEditor->SetSelText(insert);
    return true;
}

QStringList TSyntCompletionPopup::ShownItems() const {
    QStringList items;
    for (int i : FShown)
        items << FInsert.value(i);
    return items;
}

int TSyntCompletionPopup::CurrentRow() const {
    return FList->currentItem() ? FList->indexOfTopLevelItem(FList->currentItem()) : -1;
}

bool TSyntCompletionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEditor && isVisible()) {
        if (event->type() == QEvent::FocusOut) {
            hide();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            // Qt sends ShortcutOverride before KeyPress. Accepting it keeps a window shortcut from
            // taking the key; the action waits for the KeyPress, so one stroke moves one step.
            auto* ke = static_cast<QKeyEvent*>(event);
            const int rows = FList->topLevelItemCount();
            int row = CurrentRow();
            bool handled = true;
            switch (ke->key()) {
            case Qt::Key_Up:
                row = std::max(0, row - 1);
                break;
            case Qt::Key_Down:
                row = std::min(rows - 1, row + 1);
                break;
            case Qt::Key_PageUp:
                row = std::max(0, row - 10);
                break;
            case Qt::Key_PageDown:
                // Moves stop at the ends: Page Down from row 4 of 12 gives min(11, 14) = 11.
                row = std::min(rows - 1, row + 10);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                if (event->type() == QEvent::KeyPress)
                    Choose();
                ke->accept();
                return true;
            case Qt::Key_Escape:
                hide();
                ke->accept();
                return true;
            default:
                // Other keys go on to the editor, where typing moves the caret and so refills the
                // list.
                handled = false;
            }
            if (handled) {
                if (event->type() == QEvent::KeyPress && row >= 0 && row < rows)
                    FList->setCurrentItem(FList->topLevelItem(row));
                ke->accept();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
