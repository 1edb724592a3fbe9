#pragma once
// TEditorScrollBar: drives a syntax editor through two scroll bars outside it (the editor's own
// bars are hidden), so the frame can place and skin them like its other controls.
//
// Contract:
// - Binding (the constructor) hides the editor's own bars, follows the editor's scrolling, text
//   changes and resizes and the two bars' moves, and lays the bars out once. Handlers the editor's
//   owner connected to textChanged before the binding run before the keeper's.
// - SetScrollBar is skipped while it runs (a bar moved by it does not scroll the editor back) and
//   when OnCheckActive answers false (a page in the background is laid out when it is shown).
//   Horizontal bar: 800 columns, a page of the visible columns (0 when 800 or more), the editor's
//   first shown column. Vertical bar, while the editor has text (line breaks count): lines plus
//   one page of visible lines, the page of the visible lines, the first shown line, shown; an
//   editor without text hides it. The horizontal bar's right margin is the vertical bar's width
//   while that is shown (the bars meet at the corner), else 0; the margin is the right margin of
//   the layout the horizontal bar sits in.
// - Moving a bar scrolls the editor to the bar's position; scrolling the editor moves the bars.
// - ApplySkin / ApplyNoSkin: the style module's skin (or its light SQL colours) on the editor,
//   the light grey skin's palette on the bars without a skin.
#include <QObject>
#include <QPointer>
#include <functional>

class QScrollBar;
#include "Platform/Editor/SyntaxMemo.h"

class TEditorScrollBar : public QObject {
    Q_OBJECT
public:
    // Not owned; the keeper does nothing once any of them is destroyed.
    TEditorScrollBar(TSyntaxMemo* inEditor1, QScrollBar* inScrollBarY, QScrollBar* inScrollBarX,
                     QObject* parent = nullptr);
    ~TEditorScrollBar() override;

    void SetScrollBar();
    void ApplySkin();
    void ApplyNoSkin();

    using TCheckActiveEvent = std::function<void(TEditorScrollBar& Sender, bool& Active)>;
    TCheckActiveEvent OnCheckActive;

    static constexpr int HorizontalMax = 800;
    // The editor's visible columns (of its average character width) and its first shown column.
    int VisibleColumns() const;
    int EditorColumn() const;

private:
    void EditorScrolled();
    void BarXMoved(int value);
    void BarYMoved(int value);

    bool FScrollPosSetting = false;
    QPointer<TSyntaxMemo> Editor;
    QPointer<QScrollBar> ScrollBarX;
    QPointer<QScrollBar> ScrollBarY;
};

// The panel every editor window shows: the editor with its vertical bar on the right and its
// horizontal bar below, in a grid without margins ("PnlEditor", "Editor1", "ScrollBarY",
// "ScrollBarX"). The editor takes the style module's SQL highlighting and key mapping when the
// style module exists. The caller places the panel and binds a TEditorScrollBar to the three.
struct TEditorPanel {
    QWidget* Panel = nullptr;
    TSyntaxMemo* Editor = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QScrollBar* ScrollBarX = nullptr;
};
TEditorPanel MakeEditorPanel();
