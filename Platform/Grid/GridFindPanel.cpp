/*
 * Search bar for a grid that hands the trimmed text of its edit to a TGridDataController, with a
 * flag for filtering. Typing restarts a single-shot timer and the search runs when it expires,
 * while Enter, the clear button and closing go through ApplyNow without the wait. Both paths end
 * in Apply, which emits FindApplied even when no controller is set.
 */
#include "Platform/Grid/GridFindPanel.h"

#include "Platform/Grid/GridDataController.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TGridFindPanel::TGridFindPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(4, 3, 4, 3);
    box->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("検索:"), this);
    box->addWidget(label);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("FindText"));
    FEdit->installEventFilter(this);
    label->setBuddy(FEdit);
    box->addWidget(FEdit, 1);
    FClear = new QToolButton(this);
    FClear->setObjectName(QStringLiteral("FindClear"));
    FClear->setText(QStringLiteral("クリア"));
    FClear->setToolTip(QStringLiteral("検索文字列を消去"));
    FClear->setFocusPolicy(Qt::NoFocus);
    box->addWidget(FClear);
    FClose = new QToolButton(this);
    FClose->setObjectName(QStringLiteral("FindClose"));
    FClose->setText(QStringLiteral("×"));
    FClose->setToolTip(QStringLiteral("検索パネルを閉じる"));
    FClose->setFocusPolicy(Qt::NoFocus);
    FClose->setAutoRaise(true);
    box->addWidget(FClose);

    FTimer.setSingleShot(true);
    FTimer.setInterval(300);
    connect(&FTimer, &QTimer::timeout, this, &TGridFindPanel::Apply);
    // textEdited reports user input only, so setText and clear never start the timer. At 300 ms,
    // keys at 0, 200 and 400 ms give one search at 700 ms.
    connect(FEdit, &QLineEdit::textEdited, this, [this] { FTimer.start(); });
    connect(FEdit, &QLineEdit::returnPressed, this, &TGridFindPanel::ApplyNow);
    connect(FClear, &QToolButton::clicked, this, [this] { SetText(QString()); });
    connect(FClose, &QToolButton::clicked, this, &TGridFindPanel::Close);
}

void TGridFindPanel::SetController(TGridDataController* controller) {
    FController = controller;
}

void TGridFindPanel::SetPlaceholderText(const QString& text) {
    FEdit->setPlaceholderText(text);
}

QString TGridFindPanel::PlaceholderText() const {
    return FEdit->placeholderText();
}

QString TGridFindPanel::Text() const {
    return FEdit->text();
}

void TGridFindPanel::SetText(const QString& text) {
    FEdit->setText(text);
    ApplyNow();
}

void TGridFindPanel::SetFilter(bool filter) {
    if (FFilter == filter)
        return;
    FFilter = filter;
    // Tests the find text in force, not the edit: text still waiting for the timer takes the new
    // flag when it fires.
    if (FController && !FController->FindText().isEmpty())
        ApplyNow();
}

void TGridFindPanel::SetDebounceMs(int ms) {
    FTimer.setInterval(std::max(0, ms));
}

int TGridFindPanel::DebounceMs() const {
    return FTimer.interval();
}

void TGridFindPanel::ApplyNow() {
    // Drops a pending timeout, which would otherwise apply the same text a second time.
    FTimer.stop();
    Apply();
}

void TGridFindPanel::Apply() {
    const QString text = FEdit->text().trimmed();
    if (FController)
        FController->SetFind(text, FFilter);
    emit FindApplied(text);
}

void TGridFindPanel::Close() {
    // Clearing and applying before hiding leaves no search active behind an invisible panel.
    FEdit->clear();
    ApplyNow();
    hide();
    emit CloseRequested();
}

bool TGridFindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The first Escape clears the text, the next closes the panel; blanks alone still count as
        // text here.
        if (FEdit->text().isEmpty())
            Close();
        else
            SetText(QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TGridFindPanel::PlaceAtTop(TGridFindPanel* panel, const QRect& contents) {
    // isHidden, unlike !isVisible, still reserves room while only the parent is not yet shown. The
    // result is the height taken from the top of contents.
    if (!panel || panel->isHidden())
        return 0;
    const int h = panel->sizeHint().height();
    panel->setGeometry(contents.left(), contents.top(), contents.width(), h);
    return h;
}
