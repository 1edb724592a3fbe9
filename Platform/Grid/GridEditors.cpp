/*
 * Builds and runs the editors that open over a grid cell, and holds the calculator and the date
 * reader they use. CreateGridEditor resolves a kind and makes the matching widget; SetValue loads
 * it, Value and Modified give the result. An editor remembers the value it was given and returns
 * that same value while nothing was changed. Keys reach HandleKey through event filters, and
 * Enter, Escape or a focus move can end the edit with a single Commit or Cancel signal.
 * TDateTimeEditor reads typed text with TryParseDateTimeByFormat, and TCalcEditor computes with
 * TGridCalculator.
 */
#include "Platform/Grid/GridEditors.h"

#include "Platform/Grid/RichTextValue.h"

#include "Platform/Core/Format.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// A kind set on the column wins over the field's type; ekDefault is worked out from the type, and
// a column without a field edits as text. The types named in the switch are settled before the
// wider tests below it, so ftGraphic gets the image editor even if the BLOB test would accept it
// too.
TGridEditorKind ResolveEditorKind(const TGridColumn& column, const TField* field) {
    if (column.Properties.Kind != TGridEditorKind::ekDefault)
        return column.Properties.Kind;
    if (!field)
        return TGridEditorKind::ekText;
    const TFieldType type = field->DataType();
    switch (type) {
    case TFieldType::ftDate:
        return TGridEditorKind::ekDate;
    case TFieldType::ftTime:
        return TGridEditorKind::ekTime;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
    case TFieldType::ftTimeStampOffset:
        return TGridEditorKind::ekDateTime;
    case TFieldType::ftBoolean:
        return TGridEditorKind::ekCheckBox;
    case TFieldType::ftGraphic:
        return TGridEditorKind::ekImage;
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
        return TGridEditorKind::ekBlob;
    default:
        break;
    }
    if (IsNumericFieldType(type))
        return TGridEditorKind::ekCalc;
    // Asked before the BLOB test, so a type that both tests accept gets the memo editor.
    if (IsMemoFieldType(type))
        return TGridEditorKind::ekMemo;
    if (IsBlobFieldType(type))
        return TGridEditorKind::ekBlob;
    return TGridEditorKind::ekText;
}

// ---- the base ----------------------------------------------------------------------------------

TGridInplaceEditor::TGridInplaceEditor(TGridEditorKind kind, const TGridEditorProperties& properties,
                                       QWidget* parent)
    : QWidget(parent), FKind(kind), FProperties(properties) {
    // The editor lies over the cell and has to paint its own background, or the cell would show
    // through.
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // focusChanged is application-wide: it also reports moves between widgets that have nothing to
    // do with this editor, which FocusChanged sorts out with Owns.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, &TGridInplaceEditor::FocusChanged);
}

// Ends the watch before the QWidget destructor runs. That destructor can itself give up the focus,
// and the signal would then call FocusChanged on an editor whose subclass part is already gone.
TGridInplaceEditor::~TGridInplaceEditor() {
    disconnect(FFocusWatch);
}

// Called once by a subclass constructor, after it has made its input widget and before it adds a
// button of its own, so the row reads input, ellipsis, drop button. The focus proxy sends setFocus
// on the editor to the input, and the event filter lets HandleKey see the input's keys before the
// input does.
void TGridInplaceEditor::SetInner(QWidget* inner) {
    FInner = inner;
    auto* box = static_cast<QHBoxLayout*>(layout());
    box->addWidget(inner, 1);
    setFocusProxy(inner);
    inner->installEventFilter(this);
    if (FProperties.ImeOff)
        inner->setAttribute(Qt::WA_InputMethodEnabled, false);
    // BLOB and image editors get the button whatever the property says, because their value cannot
    // be changed in the cell.
    const bool ellipsis =
        FProperties.EllipsisButton || FKind == TGridEditorKind::ekBlob || FKind == TGridEditorKind::ekImage;
    if (ellipsis) {
        FEllipsis = new QToolButton(this);
        FEllipsis->setText(QStringLiteral("…"));
        // With a focus policy, a click on the button would take the focus away from the input.
        FEllipsis->setFocusPolicy(Qt::NoFocus);
        FEllipsis->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(FEllipsis, &QToolButton::clicked, this, &TGridInplaceEditor::ClickEllipsis);
        box->addWidget(FEllipsis);
    }
}

// The handler is told the column, not the value; without a handler a click does nothing.
void TGridInplaceEditor::ClickEllipsis() {
    if (FProperties.OnButtonClick)
        FProperties.OnButtonClick(FColumnIndex);
}

// FFinished is shared with EmitCancel: the first of the two to run wins and later calls do
// nothing. It is set before the signal goes out, because a receiver that moves the focus while
// handling Commit brings FocusChanged back here, and that must not send a second Commit.
void TGridInplaceEditor::EmitCommit() {
    if (FFinished)
        return;
    FFinished = true;
    emit Commit();
}

// Uses the same latch as EmitCommit, so a focus move caused by closing a cancelled editor does not
// commit the text after all.
void TGridInplaceEditor::EmitCancel() {
    if (FFinished)
        return;
    FFinished = true;
    emit Cancel();
}

// Tells whether a widget still belongs to this edit. isAncestorOf stops at window borders and a
// popup is a window of its own, so the popup and its children need the second test.
bool TGridInplaceEditor::Owns(const QWidget* widget) const {
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    const QWidget* popup = Popup();
    return popup && (widget == popup || popup->isAncestorOf(widget));
}

// Owns(old) leaves out moves between other widgets, and Owns(now) leaves out a move from the cell
// into its popup or back.
void TGridInplaceEditor::FocusChanged(QWidget* old, QWidget* now) {
    // Only a move of the focus from us to another widget of the program ends the edit; the
    // window losing the focus altogether (another program, a menu) leaves the editor open.
    if (FFinished || !now || !Owns(old) || Owns(now))
        return;
    EmitCommit();
}

// Returns true when the key is used up, which keeps it from the input. Overrides take their own
// keys first and pass the rest here, so Enter and Escape end the edit where no override claims
// them.
bool TGridInplaceEditor::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EmitCommit();
        return true;
    case Qt::Key_Escape:
        EmitCancel();
        return true;
    default:
        return false;
    }
}

// HandleKey is virtual, so a subclass changes its keys there and needs a filter of its own just
// for further widgets, such as the input inside a popup.
bool TGridInplaceEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FInner && event->type() == QEvent::KeyPress)
        return HandleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

namespace {

// A frame shown as a popup below its editor; closing it by a click outside does not end the edit.
QFrame* MakePopup(QWidget* owner) {
    // The owner is the Qt parent, so the popup is deleted with its editor, while Qt::Popup still
    // makes it a top-level window that closes on a click outside.
    auto* popup = new QFrame(owner, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    // Lets the popup inherit the editor's font and palette, which a top-level window does not take
    // from its parent by default.
    popup->setAttribute(Qt::WA_WindowPropagation);
    return popup;
}

// Puts the popup under the owner's lower edge, or above its upper edge when it would run past the
// bottom of the screen's available area. With that bottom at 1040, a popup 200 high placed at y =
// 900 would reach 1100, so it goes above. The height has to be settled by adjustSize before this
// is decided.
void PlaceBelow(QWidget* popup, QWidget* owner) {
    popup->adjustSize();
    QPoint at = owner->mapToGlobal(QPoint(0, owner->height()));
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + popup->height() > area.bottom())
            at.setY(owner->mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // The inner max keeps the bounds in order for a popup wider than the screen: std::clamp
        // needs a lower bound that is not above the upper one. Such a popup then starts at the
        // left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
}

// ---- text and GUID

class TTextEditor : public TGridInplaceEditor {
public:
    TTextEditor(TGridEditorKind kind, const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(kind, p, parent), FEdit(new QLineEdit(this)) {
        FEdit->setFrame(false);
        SetInner(FEdit);
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        FEdit->setText(value.isValid() ? value.toString() : QString());
        FEdit->selectAll();
        FEdit->setModified(false);
    }
    // An untouched text gives back the original QVariant with its own type, say a number, rather
    // than the string made from it for display.
    QVariant Value() const override { return Modified() ? QVariant(FEdit->text()) : FOriginal; }
    bool Modified() const override { return FEdit->isModified(); }
    QLineEdit* Edit() const { return FEdit; }

protected:
    QLineEdit* FEdit;
    QVariant FOriginal;
};

// ---- memo and rich text

// The cell shows the first line of the value; the whole value is edited in a popup below the
// cell, where Enter is a line break, Ctrl+Enter or OK takes the text and Escape or キャンセル
// drops it. F4, Alt+Down and Enter in the cell open the popup.
class TPopupTextEditor : public TGridInplaceEditor {
public:
    TPopupTextEditor(TGridEditorKind kind, const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(kind, p, parent), FLine(new QLineEdit(this)) {
        FLine->setFrame(false);
        // The line is a read-only preview, yet it still holds the focus, so the keys that open the
        // popup arrive through the base's event filter. The text itself lives in the subclass.
        FLine->setReadOnly(true);
        SetInner(FLine);
        auto* drop = new QToolButton(this);
        drop->setArrowType(Qt::DownArrow);
        drop->setFocusPolicy(Qt::NoFocus);
        drop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(drop, &QToolButton::clicked, this, [this] { ShowPopup(); });
        layout()->addWidget(drop);
    }
    bool Modified() const override { return FModified; }
    // Null until the first ShowPopup builds the frame; later openings use the same one.
    QWidget* Popup() const override { return FPopup; }
    // The popup's OK: a changed text becomes the value and the edit is committed.
    void AcceptPopup() {
        // The text is taken over first and EmitCommit comes last, so FModified and the value are
        // up to date when Commit goes out.
        TakePopupText();
        FPopup->hide();
        ShowLine();
        EmitCommit();
    }
    // The subclass's value stays as it was and no Cancel is sent: the edit goes on in the cell. A
    // second Escape, now in the cell, reaches HandleKey and cancels the edit.
    void RejectPopup() {
        FPopup->hide();
        FLine->setFocus();
    }

protected:
    // Takes the popup's text into the value when the user changed it (and sets FModified).
    virtual void TakePopupText() = 0;
    // The whole text whose first line the cell shows.
    virtual QString LineText() const = 0;

    // A value of two lines, "a" and "b", shows as "a …", the mark telling that more follows. The
    // cursor goes to the start so that a long line shows its beginning, not its end.
    void ShowLine() {
        const QString text = LineText();
        const QString first = text.section(QLatin1Char('\n'), 0, 0);
        FLine->setText(text.contains(QLatin1Char('\n')) ? first + QStringLiteral(" …") : first);
        FLine->setCursorPosition(0);
    }
    // The popup's frame and layout; the caller adds what stands above the input, then EndPopup.
    QVBoxLayout* BeginPopup() {
        // FPopup is set here already, so the widgets made between BeginPopup and EndPopup can take
        // it as their parent.
        FPopup = MakePopup(this);
        auto* box = new QVBoxLayout(FPopup);
        box->setContentsMargins(4, 4, 4, 4);
        return box;
    }
    // The input (a child of FPopup) and the OK and キャンセル buttons, named inName + "OK"/"Cancel".
    void EndPopup(QVBoxLayout* box, QWidget* input, const QString& inName) {
        // eventFilter recognises the input by this pointer. Without it, and the filter installed
        // next, Ctrl+Enter and Escape in the popup would not reach AcceptPopup and RejectPopup.
        FPopupInput = input;
        input->installEventFilter(this);
        box->addWidget(input, 1);
        auto* buttons = new QDialogButtonBox(FPopup);
        auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
        ok->setObjectName(inName + QStringLiteral("OK"));
        cancel->setObjectName(inName + QStringLiteral("Cancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { AcceptPopup(); });
        connect(buttons, &QDialogButtonBox::rejected, this, [this] { RejectPopup(); });
        box->addWidget(buttons);
    }
    // Plain Enter opens the popup rather than committing, since the cell's line cannot be edited.
    // Ctrl+Enter is left out of the test and falls through to the base, which commits.
    bool HandleKey(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_F4 || (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
            ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
             !(event->modifiers() & Qt::ControlModifier))) {
            ShowPopup();
            return true;
        }
        return TGridInplaceEditor::HandleKey(event);
    }
    // Looks after the popup's input; keys in the cell go on to the base filter and from there to
    // HandleKey. A key not claimed here returns false, so plain Enter reaches the input and breaks
    // the line.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (FPopupInput && watched == FPopupInput && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & Qt::ControlModifier)) {
                AcceptPopup();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                RejectPopup();
                return true;
            }
            return false;
        }
        return TGridInplaceEditor::eventFilter(watched, event);
    }

    QLineEdit* FLine;
    QFrame* FPopup = nullptr;       // Owned by this widget (its Qt parent).
    QWidget* FPopupInput = nullptr; // Inside FPopup.
    // The value as given to SetValue, which Value returns while FModified is false.
    QVariant FOriginal;
    bool FModified = false;
};

// Edits the value as one plain string. FText is the accepted text; the popup's input holds a
// working copy that moves into FText through TakePopupText when the popup is accepted.
class TMemoEditor : public TPopupTextEditor {
public:
    TMemoEditor(TGridEditorKind kind, const TGridEditorProperties& p, QWidget* parent)
        : TPopupTextEditor(kind, p, parent) {}
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        FText = value.isValid() ? value.toString() : QString();
        FModified = false;
        ShowLine();
    }
    QVariant Value() const override { return FModified ? QVariant(FText) : FOriginal; }
    void ShowPopup() override {
        // The popup is built on first use but filled from FText at each opening, so text dropped
        // with Escape does not come back.
        if (!FPopup)
            MakeMemoPopup();
        FMemo->setPlainText(FText);
        FMemo->moveCursor(QTextCursor::End);
        FPopup->resize(std::max(width(), 320), 180);
        PlaceBelow(FPopup, this);
        FMemo->setFocus();
    }

protected:
    void TakePopupText() override {
        const QString text = FMemo->toPlainText();
        if (text != FText) {
            FText = text;
            FModified = true;
        }
    }
    QString LineText() const override { return FText; }

private:
    void MakeMemoPopup() {
        QVBoxLayout* box = BeginPopup();
        FMemo = new QPlainTextEdit(FPopup);
        // Tab moves on to the buttons instead of putting a tab character into the text.
        FMemo->setTabChangesFocus(true);
        EndPopup(box, FMemo, QStringLiteral("Memo"));
    }

    QPlainTextEdit* FMemo = nullptr; // Inside FPopup.
    QString FText;
};

// Rich text keeps the form it came in (RTF, HTML or plain text) and is written back only when
// the user changed it.
class TRichEditor : public TPopupTextEditor {
public:
    TRichEditor(const TGridEditorProperties& p, QWidget* parent)
        : TPopupTextEditor(TGridEditorKind::ekRichText, p, parent) {}
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        // FValue is the value as edited so far, FOriginal the one given at the start. They are the
        // same until an accepted popup replaces FValue.
        FValue = value;
        FModified = false;
        ShowLine();
    }
    QVariant Value() const override { return FModified ? FValue : FOriginal; }
    void ShowPopup() override {
        if (!FPopup)
            MakeRichPopup();
        // Each opening starts from the value the cell holds now, in the form it came in.
        FRich.Load(FValue, *FEdit->document());
        // Load has to come first: whether the text may be edited, and the message that explains
        // it, belong to the value just loaded.
        FEdit->setReadOnly(FRich.ReadOnly());
        FMessage->setText(FRich.Message());
        FMessage->setVisible(FRich.ReadOnly());
        FEdit->moveCursor(QTextCursor::End);
        FPopup->resize(std::max(width(), 360), 200);
        PlaceBelow(FPopup, this);
        FEdit->setFocus();
    }

protected:
    void TakePopupText() override {
        // Asked before Value, so OK on an unchanged document keeps FValue as it is instead of
        // replacing it with a newly written form.
        if (FRich.Changed(*FEdit->document())) {
            FValue = FRich.Value(*FEdit->document());
            FModified = true;
        }
    }
    QString LineText() const override { return TRichTextValue::PlainTextOf(FValue); }

private:
    void MakeRichPopup() {
        QVBoxLayout* box = BeginPopup();
        FMessage = new QLabel(FPopup);
        FMessage->setObjectName(QStringLiteral("RichMessage"));
        FMessage->setWordWrap(true);
        box->addWidget(FMessage);
        FEdit = new QTextEdit(FPopup);
        FEdit->setObjectName(QStringLiteral("RichEdit"));
        FEdit->setAcceptRichText(false); // pasted text takes the format where it lands
        FEdit->setTabChangesFocus(true);
        EndPopup(box, FEdit, QStringLiteral("Rich"));
    }

    QTextEdit* FEdit = nullptr; // Inside FPopup.
    QLabel* FMessage = nullptr; // Inside FPopup.
    TRichTextValue FRich;
    QVariant FValue;
};

// ---- dates and times

QString DefaultPattern(TGridEditorKind kind) {
    const TFormatSettings& s = FormatSettings();
    switch (kind) {
    case TGridEditorKind::ekDate:
        return s.ShortDateFormat;
    case TGridEditorKind::ekTime:
        return s.LongTimeFormat;
    default:
        // Date and time are joined by one blank, which TryParseDateTimeByFormat matches with any
        // number of blanks, none included.
        return s.ShortDateFormat + QLatin1Char(' ') + s.LongTimeFormat;
    }
}

class TDateTimeEditor : public TGridInplaceEditor {
public:
    TDateTimeEditor(TGridEditorKind kind, const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(kind, p, parent), FEdit(new QLineEdit(this)) {
        FEdit->setFrame(false);
        SetInner(FEdit);
        // The column's edit format comes first, then its display format, then the program's
        // settings. The one pattern both writes the text in SetValue and reads it back in Parse,
        // so what the editor shows can be read again.
        FPattern = !p.EditFormat.isEmpty()      ? p.EditFormat
                   : !p.DisplayFormat.isEmpty() ? p.DisplayFormat
                                                : DefaultPattern(kind);
        // A time has no calendar: it gets no drop button, and ShowPopup returns at once for it.
        if (kind != TGridEditorKind::ekTime) {
            auto* drop = new QToolButton(this);
            drop->setArrowType(Qt::DownArrow);
            drop->setFocusPolicy(Qt::NoFocus);
            drop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            connect(drop, &QToolButton::clicked, this, &TDateTimeEditor::ShowPopup);
            layout()->addWidget(drop);
        }
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        TDateTime dt = 0;
        // A value that has no date form shows as an empty field. FOriginal still holds it, so it
        // survives as long as the user changes nothing.
        FEdit->setText(ToDateTime(value, dt) ? FormatDateTime(FPattern, dt) : QString());
        FEdit->selectAll();
        FEdit->setModified(false);
    }
    // Gives the original while untouched, an invalid QVariant for a cleared field, a QDate, QTime
    // or QDateTime by kind, or the typed string when no form reads it. A caller has to be ready
    // for that string. Returning the original also keeps what the pattern does not show, such as
    // the seconds under hh:nn.
    QVariant Value() const override {
        if (!Modified())
            return FOriginal;
        const QString text = FEdit->text().trimmed();
        if (text.isEmpty())
            return QVariant();
        TDateTime dt = 0;
        if (!Parse(text, dt))
            return text;
        switch (Kind()) {
        case TGridEditorKind::ekDate:
            return DateTimeToQDateTime(dt).date();
        case TGridEditorKind::ekTime:
            return DateTimeToQDateTime(dt).time();
        default:
            return DateTimeToQDateTime(dt);
        }
    }
    bool Modified() const override { return FEdit->isModified(); }
    QWidget* Popup() const override { return FPopup; }
    void ShowPopup() override {
        if (Kind() == TGridEditorKind::ekTime)
            return;
        if (!FPopup) {
            FPopup = MakePopup(this);
            auto* box = new QVBoxLayout(FPopup);
            box->setContentsMargins(2, 2, 2, 2);
            FCalendar = new QCalendarWidget(FPopup);
            FCalendar->setGridVisible(true);
            FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            // Month and day names as the rest of the program writes them, weeks from Sunday.
            FCalendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
            FCalendar->setFirstDayOfWeek(Qt::Sunday);
            box->addWidget(FCalendar);
            // activated covers Enter in the calendar, clicked a single mouse click; both lead to
            // PickDate.
            connect(FCalendar, &QCalendarWidget::activated, this, [this](QDate d) { PickDate(d); });
            connect(FCalendar, &QCalendarWidget::clicked, this, [this](QDate d) { PickDate(d); });
        }
        TDateTime dt = 0;
        const QString text = FEdit->text().trimmed();
        // Opens on the date now typed in the field, or on today when the field is empty or cannot
        // be read.
        FCalendar->setSelectedDate(!text.isEmpty() && Parse(text, dt) ? DateTimeToQDateTime(dt).date()
                                                                      : QDate::currentDate());
        PlaceBelow(FPopup, this);
        FCalendar->setFocus();
    }
    // A date picked in the calendar replaces the date part and keeps the time.
    void PickDate(QDate date) {
        TDateTime dt = 0;
        const QString text = FEdit->text().trimmed();
        double time = 0;
        // std::trunc cuts towards zero, so the absolute fraction is the time of day on both sides
        // of day zero: 1.25 and -1.25 both give 0.25, six in the morning. Without a readable text
        // the time stays midnight.
        if (!text.isEmpty() && Parse(text, dt))
            time = std::fabs(dt - std::trunc(dt));
        const TDateTime day = QDateToDateTime(date);
        // A TDateTime before day zero counts its fraction away from zero. Day -1 with time 0.25
        // has to become -1.25; adding would give -0.75, which is another day and another time.
        const TDateTime picked = day < 0 ? day - time : day + time;
        FEdit->setText(FormatDateTime(FPattern, picked));
        // setText clears the modified flag, so it has to be set again, or Value would return the
        // original instead of the picked date.
        FEdit->setModified(true);
        if (FPopup)
            FPopup->hide();
        FEdit->setFocus();
    }
    QLineEdit* Edit() const { return FEdit; }

protected:
    bool HandleKey(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F4 ||
            (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
            ShowPopup();
            return true;
        }
        return TGridInplaceEditor::HandleKey(event);
    }

private:
    bool ToDateTime(const QVariant& value, TDateTime& dt) const {
        if (!value.isValid() || value.isNull())
            return false;
        // Compared by meta type ahead of the switch, since a class of the program has no QMetaType
        // constant that could stand as a case label.
        if (value.metaType() == QMetaType::fromType<TExactDateTime>()) {
            const auto exact = value.value<TExactDateTime>();
            // An infinite value has no place on the TDateTime scale, so there is nothing to
            // format.
            if (exact.IsInfinite())
                return false;
            const TExactKind kind = Kind() == TGridEditorKind::ekDate   ? TExactKind::ekDate
                                    : Kind() == TGridEditorKind::ekTime ? TExactKind::ekTime
                                                                        : TExactKind::ekDateTime;
            dt = ExactToDateTime(exact, kind);
            return true;
        }
        switch (value.typeId()) {
        case QMetaType::QDate:
            dt = QDateToDateTime(value.toDate());
            return true;
        case QMetaType::QTime: {
            const QTime t = value.toTime();
            // A time is a fraction of a day: 06:00 is 21,600,000 of 86,400,000 milliseconds, which
            // is 0.25.
            dt = double(t.msecsSinceStartOfDay()) / double(MSecsPerDay);
            return true;
        }
        case QMetaType::QDateTime:
            dt = QDateTimeToDateTime(value.toDateTime());
            return true;
        case QMetaType::Double:
            dt = value.toDouble();
            return true;
        default:
            // Other types are read from their string form, under the same rules as typed text.
            return Parse(value.toString(), dt);
        }
    }
    bool Parse(const QString& text, TDateTime& dt) const {
        // The pattern is tried first, so a text that could be read in two ways follows the
        // column's format.
        if (TryParseDateTimeByFormat(text, FPattern, FormatSettings(), dt))
            return true;
        // Text typed in the program's usual form is taken too.
        switch (Kind()) {
        case TGridEditorKind::ekDate:
            return TryStrToDate(text, dt);
        case TGridEditorKind::ekTime:
            return TryStrToTime(text, dt);
        default:
            return TryStrToDateTime(text, dt);
        }
    }

    QLineEdit* FEdit;
    QString FPattern;
    QVariant FOriginal;
    QFrame* FPopup = nullptr; // Owned by this widget (its Qt parent).
    QCalendarWidget* FCalendar = nullptr;
};

// ---- numbers with a calculator

class TCalcEditor : public TGridInplaceEditor {
public:
    TCalcEditor(const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(TGridEditorKind::ekCalc, p, parent), FEdit(new QLineEdit(this)) {
        FEdit->setFrame(false);
        FEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SetInner(FEdit);
        auto* drop = new QToolButton(this);
        drop->setArrowType(Qt::DownArrow);
        drop->setFocusPolicy(Qt::NoFocus);
        drop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(drop, &QToolButton::clicked, this, &TCalcEditor::ShowPopup);
        layout()->addWidget(drop);
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        QString text;
        if (value.isValid() && !value.isNull()) {
            // Floating values go through FloatToStr, as the calculator's own results do, instead
            // of QVariant's conversion.
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
                text = FloatToStr(value.toDouble());
            else
                text = value.toString();
        }
        FEdit->setText(text);
        FEdit->selectAll();
        FEdit->setModified(false);
    }
    // A changed number is returned as the trimmed text, not converted, so the receiver gets a
    // string. A cleared field gives an invalid QVariant.
    QVariant Value() const override {
        if (!Modified())
            return FOriginal;
        const QString text = FEdit->text().trimmed();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    bool Modified() const override { return FEdit->isModified(); }
    QWidget* Popup() const override { return FPopup; }
    void ShowPopup() override {
        if (!FPopup)
            MakeCalculator();
        FCalc = TGridCalculator();
        // Starts from the number in the field, so the first operator works on it: with 120 in the
        // field, the keys + 5 = give 125.
        FCalc.Start(FEdit->text().trimmed());
        FDisplay->setText(FCalc.Display());
        PlaceBelow(FPopup, this);
        // The popup frame takes the focus itself, so that eventFilter sees the typed keys.
        FPopup->setFocus();
    }
    // Needs the popup to have been built, as it writes to FDisplay. A finished result goes into
    // the field while the edit stays open; a failed calculation leaves the field as it was.
    void PressKey(QChar key) {
        FCalc.Press(key);
        FDisplay->setText(FCalc.Error() ? QStringLiteral("エラー") : FCalc.Display());
        if (key == QLatin1Char('=') && !FCalc.Error()) {
            FEdit->setText(FCalc.Display());
            FEdit->setModified(true);
        }
    }
    QLineEdit* Edit() const { return FEdit; }

protected:
    bool HandleKey(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F4 ||
            (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
            ShowPopup();
            return true;
        }
        return TGridInplaceEditor::HandleKey(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The open calculator has its own keys. Escape closes it and leaves the field as it
        // stands; Enter works as '=' and closes it too. Another Enter, now in the field, goes to
        // HandleKey and commits.
        if (FPopup && watched == FPopup && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                FPopup->hide();
                FEdit->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                PressKey(QLatin1Char('='));
                FPopup->hide();
                FEdit->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Backspace) {
                PressKey(QLatin1Char('B'));
                return true;
            }
            const QString text = key->text();
            // These characters are calculator keys as typed. C and N are missing from the list and
            // are pressed with their buttons; B comes from Backspace.
            if (text.size() == 1 && QStringLiteral("0123456789.+-*/=").contains(text[0])) {
                PressKey(text[0]);
                return true;
            }
            // The calculator's decimal key is '.' whatever the settings say, so a separator such
            // as a comma is translated.
            if (text == QString(FormatSettings().DecimalSeparator)) {
                PressKey(QLatin1Char('.'));
                return true;
            }
            return false;
        }
        return TGridInplaceEditor::eventFilter(watched, event);
    }

private:
    void MakeCalculator() {
        FPopup = MakePopup(this);
        // The frame is watched rather than its buttons: they take no focus, so typed keys still
        // arrive at the frame after a button was clicked.
        FPopup->installEventFilter(this);
        FPopup->setFocusPolicy(Qt::StrongFocus);
        auto* grid = new QGridLayout(FPopup);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(2);
        FDisplay = new QLabel(FPopup);
        FDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FDisplay->setFrameShape(QFrame::StyledPanel);
        FDisplay->setMinimumHeight(24);
        grid->addWidget(FDisplay, 0, 0, 1, 4);
        // Captions and the key each button presses.
        static const char* const keys[5][4] = {{"C", "B", "N", "/"},
                                               {"7", "8", "9", "*"},
                                               {"4", "5", "6", "-"},
                                               {"1", "2", "3", "+"},
                                               {"0", ".", "=", nullptr}};
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The null entry is the place beside '=', which the double width of that button
                // takes up.
                if (!keys[r][c])
                    continue;
                const QChar key = QLatin1Char(keys[r][c][0]);
                QString caption = QString(key);
                // The caption is for the eye; the button sends the plain key, so PressKey gets '*'
                // and not the sign written here.
                if (key == QLatin1Char('B'))
                    caption = QStringLiteral("←");
                else if (key == QLatin1Char('N'))
                    caption = QStringLiteral("±");
                else if (key == QLatin1Char('.'))
                    caption = QString(FormatSettings().DecimalSeparator);
                else if (key == QLatin1Char('*'))
                    caption = QStringLiteral("×");
                else if (key == QLatin1Char('/'))
                    caption = QStringLiteral("÷");
                else if (key == QLatin1Char('-'))
                    caption = QStringLiteral("−");
                auto* button = new QToolButton(FPopup);
                button->setText(caption);
                button->setObjectName(QStringLiteral("CalcKey_") + key);
                button->setFocusPolicy(Qt::NoFocus);
                button->setMinimumSize(32, 26);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                connect(button, &QToolButton::clicked, this, [this, key] { PressKey(key); });
                // Row 0 belongs to the display, so the keys start one row lower.
                grid->addWidget(button, r + 1, c, 1, key == QLatin1Char('=') ? 2 : 1);
            }
        }
    }

    QLineEdit* FEdit;
    QVariant FOriginal;
    QFrame* FPopup = nullptr; // Owned by this widget (its Qt parent).
    QLabel* FDisplay = nullptr;
    TGridCalculator FCalc;
};

// ---- booleans

class TCheckEditor : public TGridInplaceEditor {
public:
    TCheckEditor(const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(TGridEditorKind::ekCheckBox, p, parent), FBox(new QCheckBox(this)) {
        // The third state stands for null: a null value can be told from false, and the user can
        // click back to it. Value turns it into an invalid QVariant.
        FBox->setTristate(true);
        SetInner(FBox);
        static_cast<QHBoxLayout*>(layout())->setAlignment(FBox, Qt::AlignCenter);
        // A change of state counts even if the user clicks on until the box is back where it
        // began.
        connect(FBox, &QCheckBox::stateChanged, this, [this] { FModified = true; });
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        // Loading a value is not a change by the user, so the box's signal is held back.
        const QSignalBlocker block(FBox);
        FBox->setCheckState(!value.isValid() || value.isNull() ? Qt::PartiallyChecked
                            : value.toBool()                   ? Qt::Checked
                                                               : Qt::Unchecked);
        FModified = false;
    }
    QVariant Value() const override {
        if (!FModified)
            return FOriginal;
        switch (FBox->checkState()) {
        case Qt::Checked:
            return true;
        case Qt::Unchecked:
            return false;
        default:
            return QVariant();
        }
    }
    bool Modified() const override { return FModified; }
    QCheckBox* Box() const { return FBox; }

private:
    QCheckBox* FBox;
    QVariant FOriginal;
    bool FModified = false;
};

// ---- pick lists: free text, or one of the offered values

class TPickListEditor : public TGridInplaceEditor {
public:
    TPickListEditor(const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(TGridEditorKind::ekPickList, p, parent), FBox(new QComboBox(this)) {
        // Has to come first: a combo box has the line edit and the completer used below when it is
        // editable.
        FBox->setEditable(true);
        FBox->setInsertPolicy(QComboBox::NoInsert);
        // Completing would turn "A" into the first offered value that starts with it.
        FBox->setCompleter(nullptr);
        FBox->setFrame(false);
        FBox->setMaxVisibleItems(std::max(1, p.DropDownRows));
        // The callback, when set, replaces the fixed list and is asked once, as the editor is
        // made. The items go in before the change signal is connected, so filling the box does not
        // mark the value as modified.
        FBox->addItems(p.OnGetPickList ? p.OnGetPickList() : p.PickList);
        SetInner(FBox);
        // The keys reach the combo box's line edit first.
        FBox->lineEdit()->installEventFilter(this);
        connect(FBox, &QComboBox::currentTextChanged, this, [this] {
            if (!FLoading)
                FModified = true;
        });
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        // Index -1 drops the item the box chose by itself when it was filled. The text is then set
        // on its own, so a value outside the list is shown too. FLoading keeps the signals of both
        // steps from counting as a user's change.
        FLoading = true;
        FBox->setCurrentIndex(-1);
        FBox->setEditText(value.isValid() ? value.toString() : QString());
        FBox->lineEdit()->selectAll();
        FLoading = false;
        FModified = false;
    }
    // The text counts, not the index, so a typed value that is not in the list is returned as it
    // stands.
    QVariant Value() const override { return FModified ? QVariant(FBox->currentText()) : FOriginal; }
    bool Modified() const override { return FModified; }
    // The open list sits in a window of its own that the combo box makes. Owns needs this window,
    // so that a focus move into the list does not commit.
    QWidget* Popup() const override { return FBox->view() ? FBox->view()->window() : nullptr; }
    void ShowPopup() override { FBox->showPopup(); }
    QComboBox* Box() const { return FBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FBox->lineEdit() && event->type() == QEvent::KeyPress)
            return HandleKey(static_cast<QKeyEvent*>(event));
        return TGridInplaceEditor::eventFilter(watched, event);
    }
    bool HandleKey(QKeyEvent* event) override {
        // Alt+Down and F4 open the list as a combo box does; keys inside the open list are the
        // list's own.
        if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
            event->key() == Qt::Key_F4) {
            FBox->showPopup();
            return true;
        }
        return TGridInplaceEditor::HandleKey(event);
    }

private:
    QComboBox* FBox;
    QVariant FOriginal;
    bool FModified = false;
    bool FLoading = false;
};

// ---- BLOBs and pictures: shown, changed only through the ellipsis button's owner

class TBlobEditor : public TGridInplaceEditor {
public:
    TBlobEditor(const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(TGridEditorKind::ekBlob, p, parent), FEdit(new QLineEdit(this)) {
        FEdit->setFrame(false);
        FEdit->setReadOnly(true);
        SetInner(FEdit);
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        // Null and invalid values show a plain mark, others their size with Japanese digit
        // grouping: 12345 bytes show as "(BLOB) 12,345 バイト".
        if (!value.isValid() || value.isNull())
            FEdit->setText(QStringLiteral("(blob)"));
        else
            FEdit->setText(QStringLiteral("(BLOB) %1 バイト")
                               .arg(QLocale(QLocale::Japanese).toString(value.toByteArray().size())));
    }
    QVariant Value() const override { return FOriginal; }
    bool Modified() const override { return false; }

private:
    QLineEdit* FEdit;
    QVariant FOriginal;
};

// Draws a picture centred in the cell, or a placeholder text when there is none. It accepts the
// focus by click and Tab, so that Enter and Escape reach the editor through its event filter.
class TImageView : public QWidget {
public:
    explicit TImageView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    void SetImage(const QImage& image) {
        FImage = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (FImage.isNull()) {
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("(画像なし)"));
            return;
        }
        // The tighter side sets the scale, and small pictures are enlarged as well: 200 x 100 in a
        // cell of 100 x 100 becomes 100 x 50 at (0, 25).
        const QSize size = FImage.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, FImage);
    }

private:
    QImage FImage;
};

class TImageEditor : public TGridInplaceEditor {
public:
    TImageEditor(const TGridEditorProperties& p, QWidget* parent)
        : TGridInplaceEditor(TGridEditorKind::ekImage, p, parent), FView(new TImageView(this)) {
        SetInner(FView);
    }
    void SetValue(const QVariant& value) override {
        FOriginal = value;
        QImage image;
        // Bytes that loadFromData cannot read leave the image null, so they show the same
        // placeholder as a null value.
        if (value.isValid() && !value.isNull())
            image.loadFromData(value.toByteArray());
        FView->SetImage(image);
    }
    QVariant Value() const override { return FOriginal; }
    bool Modified() const override { return false; }

private:
    TImageView* FView;
    QVariant FOriginal;
};

} // namespace

// The editor becomes a Qt child of parent, which then deletes it, and holds no value until
// SetValue is called. The column's properties go to the base constructor along with the kind.
TGridInplaceEditor* CreateGridEditor(const TGridColumn& column, const TField* field, QWidget* parent) {
    const TGridEditorKind kind = ResolveEditorKind(column, field);
    const TGridEditorProperties& p = column.Properties;
    switch (kind) {
    case TGridEditorKind::ekMemo:
        return new TMemoEditor(kind, p, parent);
    case TGridEditorKind::ekRichText:
        return new TRichEditor(p, parent);
    case TGridEditorKind::ekDate:
    case TGridEditorKind::ekTime:
    case TGridEditorKind::ekDateTime:
        return new TDateTimeEditor(kind, p, parent);
    case TGridEditorKind::ekCalc:
        return new TCalcEditor(p, parent);
    case TGridEditorKind::ekCheckBox:
        return new TCheckEditor(p, parent);
    case TGridEditorKind::ekBlob:
        return new TBlobEditor(p, parent);
    case TGridEditorKind::ekImage:
        return new TImageEditor(p, parent);
    case TGridEditorKind::ekPickList:
        return new TPickListEditor(p, parent);
    default:
        // Kinds without a class of their own end here too. The editor then reports ekText from
        // Kind(), whatever the column asked for, and that is the kind GridEditorStartValue tests.
        return new TTextEditor(TGridEditorKind::ekText, p, parent);
    }
}

// ---- the calculator ----------------------------------------------------------------------------

namespace {

QString NumberText(double value) {
    if (value == 0)
        return QStringLiteral("0"); // no "-0"
    return FloatToStr(value);
}

bool ReadNumber(const QString& text, double& value) {
    QString t = text.trimmed();
    // Thousand separators go before the decimal separator is rewritten. With '.' for thousands and
    // ',' for decimals "1.234,5" becomes "1234,5" and then "1234.5"; the other way round both
    // points would be removed, leaving 12345.
    t.remove(FormatSettings().ThousandSeparator);
    t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

void TGridCalculator::Start(const QString& number) {
    *this = TGridCalculator();
    double v = 0;
    // Empty or unreadable text leaves the calculator cleared, so it shows 0 rather than an error.
    // The number goes into the accumulator, not the entry: the next digit begins a new number
    // instead of being added to this one.
    if (!number.isEmpty() && ReadNumber(number, v)) {
        FAccumulator = v;
        FHaveAccumulator = true;
    }
}

// The entry being typed comes before the running result, which shows while the entry is empty.
// FEntry is kept with '.', and the settings' separator is put in here; Apply reads the entry
// through this text because ReadNumber expects the settings' form.
QString TGridCalculator::Display() const {
    if (!FEntry.isEmpty()) {
        QString shown = FEntry;
        shown.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        return shown;
    }
    return NumberText(FAccumulator);
}

// Joins accumulator and entry with the waiting operator, then clears the entry so that the result
// is displayed. Without an entry the accumulator is its own operand: 5 + = gives 10. Without an
// operator the operand itself becomes the result.
void TGridCalculator::Apply() {
    double operand = 0;
    ReadNumber(FEntry.isEmpty() ? NumberText(FAccumulator) : Display(), operand);
    if (FOperator.isNull()) {
        FAccumulator = operand;
    } else if (FOperator == QLatin1Char('+')) {
        FAccumulator += operand;
    } else if (FOperator == QLatin1Char('-')) {
        FAccumulator -= operand;
    } else if (FOperator == QLatin1Char('*')) {
        FAccumulator *= operand;
    } else if (FOperator == QLatin1Char('/')) {
        if (operand == 0) {
            FError = true;
            FAccumulator = 0;
        } else {
            FAccumulator /= operand;
        }
    }
    // A result too large for a double ends in the same state as a division by zero: error set,
    // accumulator 0.
    if (!std::isfinite(FAccumulator)) {
        FError = true;
        FAccumulator = 0;
    }
    // Sums of decimal fractions read back as a person wrote them (0.1 + 0.2 is 0.3), as the
    // display shows 15 significant digits.
    ReadNumber(NumberText(FAccumulator), FAccumulator);
    FHaveAccumulator = true;
    FEntry.clear();
}

// Works from left to right without precedence: 2 + 3 * 4 = gives 20, because pressing * first
// completes 2 + 3 and leaves 5 in the accumulator.
void TGridCalculator::Press(QChar key) {
    // A character outside Latin-1 becomes 0, reaches the default case and is ignored there.
    const char k = key.toLatin1();
    // After an error C and the digits are still taken, and both begin with a cleared calculator;
    // other keys do nothing.
    if (FError && k != 'C' && !(k >= '0' && k <= '9'))
        return;
    switch (k) {
    case 'C':
        *this = TGridCalculator();
        return;
    case 'B':
        // Works on the entry alone: a displayed result has no entry and stays as it is. The lone
        // minus left over from "-5" is cleared too, since it is no number.
        FEntry.chop(1);
        if (FEntry == QLatin1String("-"))
            FEntry.clear();
        return;
    case 'N':
        // Turns the sign of what is displayed, entry or result. In an entry the sign is a leading
        // character, so "0" can become "-0" and wait for its digits.
        if (!FEntry.isEmpty())
            FEntry = FEntry.startsWith(QLatin1Char('-')) ? FEntry.mid(1) : QLatin1Char('-') + FEntry;
        else
            FAccumulator = -FAccumulator;
        return;
    case '.':
        // A point typed first gives "0.", so .5 is entered as "0.5"; a second point is ignored.
        if (FEntry.isEmpty())
            FEntry = QStringLiteral("0");
        if (!FEntry.contains(QLatin1Char('.')))
            FEntry += QLatin1Char('.');
        return;
    case '+':
    case '-':
    case '*':
    case '/':
        // An operator right after another replaces it.
        if (!FEntry.isEmpty() || FOperator.isNull())
            Apply();
        // Stored after Apply, which still needed the previous operator. The new one waits until
        // the next operator or '=' brings its second operand.
        FOperator = key;
        return;
    case '=':
        Apply();
        // With no operator waiting, the next number replaces the result: after 2 + 3 = the keys 7
        // = give 7, not 12.
        FOperator = QChar();
        return;
    default:
        if (k >= '0' && k <= '9') {
            if (FError) {
                *this = TGridCalculator();
            }
            if (FOperator.isNull() && FEntry.isEmpty())
                FHaveAccumulator = false; // a new number after a result starts afresh
            // A leading zero is replaced, not extended: 0 then 5 gives "5", and "-0" then 5 gives
            // "-5".
            if (FEntry == QLatin1String("0"))
                FEntry.clear();
            else if (FEntry == QLatin1String("-0"))
                FEntry = QStringLiteral("-");
            FEntry += key;
        }
        return;
    }
}

// ---- reading dates by pattern ------------------------------------------------------------------

namespace {

// A cursor over the text being read. A reading method that returns false leaves Pos where it was,
// so the caller can try another form at the same place. Text and settings are held by reference
// and have to outlive the reader.
struct TPatternReader {
    const QString& Text;
    const TFormatSettings& Settings;
    int Pos = 0;

    void SkipBlanks() {
        while (Pos < Text.size() && Text[Pos] == QLatin1Char(' '))
            ++Pos;
    }
    // Taking at most maxDigits is what splits a text without separators: under yyyymmdd "20240131"
    // gives 2024, 1 and 31. isDigit also accepts the digits of other scripts; the limit of 128
    // keeps them out, as subtracting '0' would give a wrong value for them.
    bool Number(int maxDigits, int& value, int* digits = nullptr) {
        int n = 0;
        value = 0;
        while (Pos < Text.size() && n < maxDigits && Text[Pos].isDigit() && Text[Pos].unicode() < 128) {
            value = value * 10 + (Text[Pos].unicode() - '0');
            ++Pos;
            ++n;
        }
        if (digits)
            *digits = n;
        return n > 0;
    }
    bool Literal(const QString& literal) {
        // Past the end, mid yields a shorter string that differs from the literal, so a text that
        // stops too early fails here.
        if (Text.mid(Pos, literal.size()).compare(literal, Qt::CaseInsensitive) != 0)
            return false;
        Pos += int(literal.size());
        return true;
    }
    // The longest name of the list that the text continues with; its index.
    bool Name(const QStringList& names, int& index) {
        int best = -1;
        qsizetype bestLength = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString& n = names[i];
            // With "1" and "10" in the list, the text "10" has to give the second name; stopping
            // at the first match would leave a stray 0 behind. Of two equal names the earlier one
            // is kept.
            if (!n.isEmpty() && n.size() > bestLength &&
                Text.mid(Pos, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
                best = i;
                bestLength = n.size();
            }
        }
        if (best < 0)
            return false;
        index = best;
        Pos += int(bestLength);
        return true;
    }
};

// c has to be in lower case, since the format's characters are lowered before they are compared.
// The result is at least 1 when c is the character at i, and that keeps the main loop of
// TryParseDateTimeByFormat moving.
int CountRun(const QString& format, int i, QChar c) {
    int n = 0;
    while (i + n < format.size() && format[i + n].toLower() == c)
        ++n;
    return n;
}

} // namespace

// Walks the format from left to right and lets its tokens read their parts of the text. value is
// written at the very end, so on false it still holds what the caller put there. Blanks around the
// text are allowed.
bool TryParseDateTimeByFormat(const QString& text, const QString& format, const TFormatSettings& settings,
                              TDateTime& value) {
    if (format.isEmpty())
        return false;
    TPatternReader r{text, settings};
    // -1 marks a date part that no token has given; a time part without a token stays 0.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0, msec = 0;
    int yearDigits = 0;
    bool haveDate = false, pm = false, ampm = false;
    bool lastWasHour = false;
    r.SkipBlanks();
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote that is not closed takes the rest of the format as its literal.
            const int end = format.indexOf(c, i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (!r.Literal(literal))
                return false;
            i = end < 0 ? int(format.size()) : end + 1;
            // Skips the lastWasHour update at the end of the loop, so in hh'時'mm the mm still
            // means minutes.
            continue;
        }
        if (lc == QLatin1Char('a')) {
            const QString rest = format.mid(i);
            auto half = [&](const QString& amText, const QString& pmText) {
                // Both texts can be tried at one position because a Literal that fails does not
                // move the cursor.
                if (r.Literal(amText))
                    pm = false;
                else if (r.Literal(pmText))
                    pm = true;
                else
                    return false;
                ampm = true;
                return true;
            };
            // ampm takes the texts of the settings, am/pm and a/p their fixed letters. An 'a' that
            // begins none of these is a literal character.
            if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                if (!half(settings.TimeAMString, settings.TimePMString))
                    return false;
                i += 4;
            } else if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                if (!half(QStringLiteral("am"), QStringLiteral("pm")))
                    return false;
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                if (!half(QStringLiteral("a"), QStringLiteral("p")))
                    return false;
                i += 3;
            } else {
                if (!r.Literal(QString(c)))
                    return false;
                ++i;
            }
            continue;
        }
        const int run = CountRun(format, i, lc);
        bool wasHour = false;
        if (lc == QLatin1Char('y')) {
            // yearDigits counts the digits typed, not those of the format, so "24" under yyyy also
            // gets its century below.
            if (!r.Number(run <= 2 ? 2 : 4, year, &yearDigits))
                return false;
            haveDate = true;
        } else if (lc == QLatin1Char('m') && run <= 2 && lastWasHour) {
            if (!r.Number(2, minute))
                return false;
        } else if (lc == QLatin1Char('m')) {
            if (run <= 2) {
                if (!r.Number(2, month))
                    return false;
            } else {
                int index = 0;
                if (!r.Name(run == 3 ? settings.ShortMonthNames : settings.LongMonthNames, index))
                    return false;
                // The list of names starts at 0, the months at 1.
                month = index + 1;
            }
            haveDate = true;
        } else if (lc == QLatin1Char('d')) {
            if (run <= 2) {
                if (!r.Number(2, day))
                    return false;
                haveDate = true;
            } else if (run <= 4) {
                // The day name has to be one of the list, but it just moves the cursor on; the
                // date comes from the other tokens.
                int index = 0;
                if (!r.Name(run == 3 ? settings.ShortDayNames : settings.LongDayNames, index))
                    return false;
            } else {
                // ddddd / dddddd: the settings' date patterns.
                const QString inner = run == 5 ? settings.ShortDateFormat : settings.LongDateFormat;
                TDateTime part = 0;
                const QString rest = text.mid(r.Pos);
                // Read the nested pattern against the rest; it must consume what it names.
                int consumed = 0;
                bool ok = false;
                // The longest piece is tried first, as a shorter one may read as well: "2024/1/3"
                // is a date inside "2024/1/31". With yyyy/mm/dd inside and "2024/01/31 10:20" as
                // the rest, the first match is 11 characters long, the date and its blank. A blank
                // in the outer format then finds none left, which is accepted.
                for (int len = int(rest.size()); len > 0 && !ok; --len) {
                    if (TryParseDateTimeByFormat(rest.left(len), inner, settings, part)) {
                        ok = true;
                        consumed = len;
                    }
                }
                if (!ok)
                    return false;
                r.Pos += consumed;
                int yy = 0, mm = 0, dd = 0;
                DecodeDate(part, yy, mm, dd);
                year = yy;
                // DecodeDate gives the full year, which the rule for two-digit years must leave
                // alone.
                yearDigits = 4;
                month = mm;
                day = dd;
                haveDate = true;
            }
        } else if (lc == QLatin1Char('h')) {
            if (!r.Number(2, hour))
                return false;
            wasHour = true;
        } else if (lc == QLatin1Char('n')) {
            if (!r.Number(2, minute))
                return false;
        } else if (lc == QLatin1Char('s')) {
            if (!r.Number(2, second))
                return false;
        } else if (lc == QLatin1Char('z')) {
            // The number of digits read decides the padding: under zzz "05" becomes 50, under a
            // single z it stays 5.
            int digits = 0;
            if (!r.Number(3, msec, &digits))
                return false;
            // "5" after a decimal point is half a second when the pattern pads to three.
            if (run >= 3)
                for (; digits < 3; ++digits)
                    msec *= 10;
        } else if (c == QLatin1Char('/')) {
            // The '/' in a format stands for the settings' separator: where that is '-',
            // yyyy/mm/dd reads "2024-01-31".
            if (!r.Literal(QString(settings.DateSeparator)))
                return false;
        } else if (c == QLatin1Char(':')) {
            if (!r.Literal(QString(settings.TimeSeparator)))
                return false;
        } else if (c == QLatin1Char(' ')) {
            // A blank in the format matches any number of blanks, none included.
            r.SkipBlanks();
        } else {
            if (!r.Literal(QString(format.mid(i, run))))
                return false;
        }
        // "m" means minutes when the letter token before it was an hour, separators between.
        if (lc.isLetter())
            lastWasHour = wasHour;
        i += run;
    }
    r.SkipBlanks();
    // The whole text has to be used up. The search for ddddd above depends on this to tell a full
    // match from a partial one.
    if (r.Pos != text.size())
        return false;
    if (ampm) {
        // A 12-hour clock has no hour 0 or 13. The remainder turns 12 into 0, so 12 am gives 0, 12
        // pm gives 12 and 3 pm gives 15.
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    TDateTime datePart = 0;
    // A format with time tokens alone leaves datePart at 0. Date parts not given are filled in:
    // "2024/05" under yyyy/mm is the first of May 2024, and without a year the current one is
    // taken.
    if (haveDate) {
        const QDate today = QDate::currentDate();
        if (year < 0) {
            year = today.year();
        } else if (yearDigits <= 2) {
            // Places a short year in the hundred years that start at pivot. In 2025 with a window
            // of 50 the pivot is 1975: "80" becomes 1980, while "24" first becomes 1924, lies
            // before the pivot and moves to 2024.
            const int pivot = today.year() - settings.TwoDigitYearCenturyWindow;
            year += pivot / 100 * 100;
            if (year < pivot)
                year += 100;
        }
        if (!TryEncodeDate(year, month < 0 ? 1 : month, day < 0 ? 1 : day, datePart))
            return false;
    }
    TDateTime timePart = 0;
    if (!TryEncodeTime(hour, minute, second, msec, timePart))
        return false;
    // Before 1899-12-30 the time still counts forwards from midnight.
    value = datePart < 0 ? datePart - timePart : datePart + timePart;
    return true;
}

// A text editor on a field with an OnGetText handler starts from the field's text; other editors
// and fields keep the value passed in. A null field gives an invalid QVariant without its text
// being asked for, so the editor opens empty.
QVariant GridEditorStartValue(const TGridInplaceEditor& editor, const TField* field, TRowId row,
                              const QVariant& value) {
    if (editor.Kind() != TGridEditorKind::ekText || !field || !field->OnGetText)
        return value;
    // InvalidRowId counts as the current record when the field has a data set. A field without one
    // is read by its row.
    TDataSet* ds = field->DataSet();
    // The record being edited shows its buffer; any other row is read where it is stored.
    if (ds && (row == InvalidRowId || row == ds->CurrentRowId()))
        return field->IsNull() ? QVariant() : QVariant(field->Text());
    return field->IsNullAt(row) ? QVariant() : QVariant(field->DisplayTextAt(row));
}
