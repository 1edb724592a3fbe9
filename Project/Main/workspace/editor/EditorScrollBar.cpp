/*
 * Keeps two scroll bars placed outside a syntax editor in step with it, and builds the panel that
 * holds the three. SetScrollBar recomputes ranges, pages and positions after text changes and
 * resizes. Plain scrolling takes the shorter path through EditorScrolled, which updates positions
 * alone, and a moved bar goes the other way through BarXMoved or BarYMoved. FScrollPosSetting is
 * shared by these four: whichever runs first raises it, and the signals it causes meanwhile return
 * at once, so editor and bars cannot drive each other in a loop.
 */
#include "Project/Main/workspace/editor/EditorScrollBar.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/Skin.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollBar>

namespace {
using Sci = QsciScintillaBase;

// Reports resizes of the object it is installed on through a callback. The parent owns it, and Qt
// drops a destroyed filter by itself, so it needs no explicit removal.
class TResizeWatcher : public QObject {
public:
    TResizeWatcher(QObject* parent, std::function<void()> onResize)
        : QObject(parent), FOnResize(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            FOnResize();
        // The base class returns false, so the resize still reaches the editor; returning true
        // would swallow it.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> FOnResize;
};

// Pixel width of "n" in style 0, the unit that turns pixels into columns. The fallback of 8 also
// keeps the divisions in VisibleColumns and EditorColumn from dividing by zero.
int CharWidth(const TSyntaxMemo& e) {
    const long w = e.SendScintilla(Sci::SCI_TEXTWIDTH, 0UL, "n");
    return w > 0 ? static_cast<int>(w) : 8;
}

int TextAreaWidth(const TSyntaxMemo& e) {
    int margins = 0;
    // The bound is inclusive: the separator margin takes space from the text as well.
    for (int m = 0; m <= TSyntaxMemo::kMarginSeparator; ++m)
        margins += const_cast<TSyntaxMemo&>(e).marginWidth(m);
    return std::max(0, e.viewport()->width() - margins);
}
} // namespace

TEditorScrollBar::TEditorScrollBar(TSyntaxMemo* inEditor1, QScrollBar* inScrollBarY, QScrollBar* inScrollBarX,
                                   QObject* parent)
    : QObject(parent), Editor(inEditor1), ScrollBarX(inScrollBarX), ScrollBarY(inScrollBarY) {
    // Without all three widgets nothing is connected, and SetScrollBar keeps returning early.
    if (!Editor || !ScrollBarX || !ScrollBarY)
        return;
    Editor->SendScintilla(Sci::SCI_SETHSCROLLBAR, 0UL);
    Editor->SendScintilla(Sci::SCI_SETVSCROLLBAR, 0UL);
    // SCN_UPDATEUI also arrives for caret and selection changes; the mask lets through just the
    // vertical and horizontal scrolls.
    connect(Editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (Sci::SC_UPDATE_V_SCROLL | Sci::SC_UPDATE_H_SCROLL))
            EditorScrolled();
    });
    connect(Editor, &QsciScintilla::textChanged, this, &TEditorScrollBar::SetScrollBar);
    Editor->installEventFilter(new TResizeWatcher(this, [this] { SetScrollBar(); }));
    connect(ScrollBarX, &QScrollBar::valueChanged, this, &TEditorScrollBar::BarXMoved);
    connect(ScrollBarY, &QScrollBar::valueChanged, this, &TEditorScrollBar::BarYMoved);
    SetScrollBar();
}

TEditorScrollBar::~TEditorScrollBar() = default;

int TEditorScrollBar::VisibleColumns() const {
    return Editor ? TextAreaWidth(*Editor) / CharWidth(*Editor) : 0;
}

int TEditorScrollBar::EditorColumn() const {
    // The offset is in pixels and the division truncates: 85 pixels at 8 per column give column
    // 10.
    return Editor ? static_cast<int>(Editor->SendScintilla(Sci::SCI_GETXOFFSET)) / CharWidth(*Editor) : 0;
}

void TEditorScrollBar::SetScrollBar() {
    if (FScrollPosSetting || !Editor || !ScrollBarX || !ScrollBarY)
        return;
    bool active = true;
    if (OnCheckActive)
        OnCheckActive(*this, active);
    if (!active)
        return;
    // Raised before the first setter because setMaximum can clamp the value and setValue emits
    // valueChanged, which would otherwise scroll the editor from BarXMoved or BarYMoved.
    FScrollPosSetting = true;
    // Qt's bars run from minimum to maximum - page: the total of the editor's terms is max + page.
    const int columns = VisibleColumns();
    // With 100 visible columns the page is 100 and the maximum 700; with 900 the page is 0 and the
    // maximum stays 800.
    const int pageX = columns < HorizontalMax ? columns : 0;
    ScrollBarX->setPageStep(pageX);
    ScrollBarX->setMaximum(std::max(0, HorizontalMax - pageX));
    // Set after the maximum, since Qt clamps a value to the range in force at that moment.
    ScrollBarX->setValue(EditorColumn());

    const int lines = Editor->lines();
    if (lines > 0 && !Editor->Text().isEmpty()) {
        const int visible = static_cast<int>(Editor->SendScintilla(Sci::SCI_LINESONSCREEN));
        // One extra screen lets the last line scroll up to the top: 50 lines with 20 visible give
        // a total of 70, a page of 20 and a maximum of 50.
        const int total = lines + visible;
        const int page = visible < total ? visible : 0;
        ScrollBarY->setMinimum(0);
        ScrollBarY->setPageStep(page);
        ScrollBarY->setMaximum(std::max(0, total - page));
        ScrollBarY->setValue(static_cast<int>(Editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
        ScrollBarY->show();
    } else {
        ScrollBarY->hide();
    }
    if (QWidget* holder = ScrollBarX->parentWidget())
        if (QLayout* layout = holder->layout(); layout && layout->indexOf(ScrollBarX) >= 0) {
            QMargins m = layout->contentsMargins();
            // isVisibleTo ignores whether the window itself is shown yet, so the margin is also
            // right when this runs from a constructor.
            m.setRight(ScrollBarY->isVisibleTo(ScrollBarY->parentWidget()) ? ScrollBarY->sizeHint().width()
                                                                           : 0);
            layout->setContentsMargins(m);
        }
    FScrollPosSetting = false;
}

void TEditorScrollBar::EditorScrolled() {
    if (FScrollPosSetting || !ScrollBarX || !ScrollBarY)
        return;
    FScrollPosSetting = true;
    ScrollBarX->setValue(EditorColumn());
    ScrollBarY->setValue(static_cast<int>(Editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    FScrollPosSetting = false;
}

void TEditorScrollBar::BarXMoved(int value) {
    if (FScrollPosSetting || !Editor)
        return;
    FScrollPosSetting = true;
    // The bar counts columns while Scintilla wants pixels: column 10 at 8 pixels becomes an offset
    // of 80.
    Editor->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(value * CharWidth(*Editor)));
    FScrollPosSetting = false;
}

void TEditorScrollBar::BarYMoved(int value) {
    if (FScrollPosSetting || !Editor)
        return;
    FScrollPosSetting = true;
    Editor->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(value));
    FScrollPosSetting = false;
}

void TEditorScrollBar::ApplySkin() {
    if (ComMod && Editor)
        ComMod->ApplySkinSyntaxMemo(Editor);
    SetScrollBar();
}

void TEditorScrollBar::ApplyNoSkin() {
    if (ComMod && Editor && ComMod->SyntAnalSQLWhite())
        Editor->SetSyntAnalyzer(ComMod->SyntAnalSQLWhite());
    if (const TSkin* skin = TSkinRegistry::Instance().Find(QStringLiteral("MySkin_Office2013LightGray")))
        for (QScrollBar* bar : {ScrollBarX.data(), ScrollBarY.data()})
            if (bar)
                bar->setPalette(skin->Palette());
    // Laid out again because character and margin widths are read from the editor's current
    // styling.
    SetScrollBar();
}

TEditorPanel MakeEditorPanel() {
    TEditorPanel p;
    // The widgets are created without parents; the layouts reparent them under Panel, so whoever
    // owns Panel owns them all.
    p.Panel = new QWidget;
    p.Panel->setObjectName(QStringLiteral("PnlEditor"));
    p.Panel->setAutoFillBackground(true);
    auto* grid = new QGridLayout(p.Panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    p.Editor = new TSyntaxMemo;
    p.Editor->setObjectName(QStringLiteral("Editor1"));
    p.ScrollBarY = new QScrollBar(Qt::Vertical);
    p.ScrollBarY->setObjectName(QStringLiteral("ScrollBarY"));
    p.ScrollBarX = new QScrollBar(Qt::Horizontal);
    p.ScrollBarX->setObjectName(QStringLiteral("ScrollBarX"));
    // The horizontal bar sits in a layout of its own, whose right margin keeps the corner free
    // while the vertical bar shows.
    auto* pnlX = new QWidget;
    auto* xl = new QHBoxLayout(pnlX);
    xl->setContentsMargins(0, 0, 0, 0);
    xl->addWidget(p.ScrollBarX);
    grid->addWidget(p.Editor, 0, 0);
    grid->addWidget(p.ScrollBarY, 0, 1);
    // Spans both columns, so it also runs under the vertical bar; the right margin set by
    // SetScrollBar cuts the horizontal bar short there.
    grid->addWidget(pnlX, 1, 0, 1, 2);
    if (ComMod) {
        p.Editor->SetSyntAnalyzer(ComMod->SyntAnalSQL);
        ComMod->SyntKeyMapping1.Apply(*p.Editor);
    }
    return p;
}
