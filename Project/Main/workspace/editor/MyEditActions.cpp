/*
 * Supplies the editing and searching commands that act on whichever text widget has the keyboard
 * focus: the syntax editor, a line edit, or a plain or rich text edit. The base actions look up
 * the focus when they update and again when they execute, ask HandlesTarget() whether the widget
 * suits them, and pass it to UpdateTarget() or ExecuteTarget(). Searching runs along two paths.
 * Edit boxes are searched by TMySearchAction, which owns its dialog and remembers the control,
 * while syntax editors share one find and one replace dialog working on the editor last passed to
 * Bind(). The last search text and options of that second path are kept in Shared(), so a search
 * can be repeated without a dialog.
 */
#include "Project/Main/workspace/editor/MyEditActions.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/workspace/SqlEditorText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QObject* FocusTarget() {
    return QApplication::focusWidget();
}

// An edit box's text, selection and the means to select and replace, for all three kinds.
struct TEditBox {
    // At most one of these is non-null, since the three Qt classes do not derive from one another.
    // Valid() must hold before the selection, replacement and read-only members are used, because
    // they fall through to Rich when the other two are null.
    QLineEdit* Line = nullptr;
    QPlainTextEdit* Plain = nullptr;
    QTextEdit* Rich = nullptr;

    explicit TEditBox(QObject* o)
        : Line(qobject_cast<QLineEdit*>(o)), Plain(qobject_cast<QPlainTextEdit*>(o)),
          Rich(qobject_cast<QTextEdit*>(o)) {}
    bool Valid() const { return Line || Plain || Rich; }
    // Works on an invalid box too, giving an empty string. For the multi-line kinds a block break
    // counts as one character, so offsets in this text can be used as cursor positions in
    // Select().
    QString Text() const {
        return Line ? Line->text() : Plain ? Plain->toPlainText() : Rich ? Rich->toPlainText() : QString();
    }
    int SelStart() const {
        // selectionStart() is -1 when a line edit has no selection, so the caret position stands
        // in for it and a search can still start from there.
        if (Line)
            return Line->hasSelectedText() ? Line->selectionStart() : Line->cursorPosition();
        const QTextCursor c = Plain ? Plain->textCursor() : Rich->textCursor();
        return c.selectionStart();
    }
    int SelLength() const {
        if (Line)
            return int(Line->selectedText().size());
        const QTextCursor c = Plain ? Plain->textCursor() : Rich->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    QString SelText() const { return Text().mid(SelStart(), SelLength()); }
    // Leaves the caret at the end of the range; a length of 0 just places the caret at start.
    void Select(int start, int length) {
        if (Line) {
            Line->setSelection(start, length);
            return;
        }
        QTextCursor c = Plain ? Plain->textCursor() : Rich->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        Plain ? Plain->setTextCursor(c) : Rich->setTextCursor(c);
    }
    // With an empty selection this inserts at the caret, in all three kinds. The selection is gone
    // afterwards, so a caller that needs the new text's range must note SelStart() first.
    void ReplaceSelection(const QString& with) {
        if (Line) {
            Line->insert(with);
            return;
        }
        QTextCursor c = Plain ? Plain->textCursor() : Rich->textCursor();
        c.insertText(with);
        // textCursor() returned a copy, so the widget's own caret moves only when the cursor is
        // set back.
        Plain ? Plain->setTextCursor(c) : Rich->setTextCursor(c);
    }
    bool ReadOnly() const {
        return Line ? Line->isReadOnly() : Plain ? Plain->isReadOnly() : Rich->isReadOnly();
    }
};

// Runs the command on whichever kind of editing widget the target is (the editor, a line edit, a
// plain or a rich text edit): they share the command's name but no base class.
template <class F> void ForEditWidget(QObject* Target, F&& command) {
    // The lambda is instantiated once per widget class, so the command must compile for all four.
    // A target of another kind, or null, matches no branch and nothing happens.
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        command(m);
    else if (auto* l = qobject_cast<QLineEdit*>(Target))
        command(l);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(Target))
        command(p);
    else if (auto* r = qobject_cast<QTextEdit*>(Target))
        command(r);
}

struct TSharedDialogs {
    // These are guarded pointers: they turn null when the dialog or editor is destroyed, so a
    // closed editor is seen as no bound editor rather than as a dangling one.
    QPointer<TFindTextDlg> Find;
    QPointer<TReplaceTextDlg> Replace;
    QPointer<TSyntaxMemo> Editor;
    // Written when a search or replacement starts from a shared dialog, whether or not it finds
    // something, and read by SearchAgain().
    QString LastText;
    TSyntSearchOptions LastOptions;
    // Set once the clean-up at application quit has been connected, not once the dialogs are gone.
    // Both dialog getters test it, so the connection is made once whichever dialog comes first.
    bool Freed = false;
};

TSharedDialogs& Shared() {
    static TSharedDialogs s;
    return s;
}

void ShowNotFound(const QString& text) {
    MyMessageDlg(TSyntSearchDialogs::NotFoundMessage(text), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

} // namespace

// ---- edit commands ----

TMyEditAction::TMyEditAction(TActionList* list, const QString& name) : TAction(list, name) {
    // With no focused widget, or one of another kind, the command is disabled.
    OnUpdate = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t))
            UpdateTarget(t);
        else
            SetEnabled(false);
    };
    // The focus is looked up afresh, as it may have moved since the last update; an unsuitable
    // target makes the command do nothing.
    OnExecute = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t))
            ExecuteTarget(t);
    };
}

bool TMyEditAction::HandlesTarget(QObject* Target) {
    return Target && (TEditBox(Target).Valid() || qobject_cast<TSyntaxMemo*>(Target));
}

// The default rule: enabled while something is selected. Commands that change the text override it
// to exclude read-only targets as well.
void TMyEditAction::UpdateTarget(QObject* Target) {
    SetEnabled(SelLength(Target) > 0);
}

int TMyEditAction::SelLength(QObject* Target) {
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        return m->SelLength();
    TEditBox box(Target);
    return box.Valid() ? box.SelLength() : 0;
}

// A target that is no known edit widget counts as read-only, which keeps the modifying commands
// disabled for it.
bool TMyEditAction::ReadOnly(QObject* Target) {
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        return m->ReadOnly();
    TEditBox box(Target);
    return !box.Valid() || box.ReadOnly();
}

bool TMyEditAction::HasText(QObject* Target) {
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        return !m->Text().isEmpty();
    return !TEditBox(Target).Text().isEmpty();
}

void TMyEditCut::UpdateTarget(QObject* Target) {
    SetEnabled(SelLength(Target) >= 1 && !ReadOnly(Target));
}
void TMyEditCut::ExecuteTarget(QObject* Target) {
    ForEditWidget(Target, [](auto* w) { w->cut(); });
}

void TMyEditCopy::ExecuteTarget(QObject* Target) {
    ForEditWidget(Target, [](auto* w) { w->copy(); });
}

void TMyEditPaste::UpdateTarget(QObject* Target) {
    // The clipboard can yield no data object, so the pointer is tested before its contents. Only
    // content available as text enables the command.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    SetEnabled(data && data->hasText() && !ReadOnly(Target));
}
void TMyEditPaste::ExecuteTarget(QObject* Target) {
    ForEditWidget(Target, [](auto* w) { w->paste(); });
}

void TMyEditSelectAll::UpdateTarget(QObject* Target) {
    SetEnabled(HasText(Target));
}
void TMyEditSelectAll::ExecuteTarget(QObject* Target) {
    ForEditWidget(Target, [](auto* w) { w->selectAll(); });
}

void TMyEditUndo::UpdateTarget(QObject* Target) {
    bool can = false;
    // The document holds the undo state for plain and rich edits, while the line edit and the
    // syntax editor report it themselves.
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        can = m->isUndoAvailable();
    else if (auto* l = qobject_cast<QLineEdit*>(Target))
        can = l->isUndoAvailable();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(Target))
        can = p->document()->isUndoAvailable();
    else if (auto* r = qobject_cast<QTextEdit*>(Target))
        can = r->document()->isUndoAvailable();
    SetEnabled(can && !ReadOnly(Target));
}
void TMyEditUndo::ExecuteTarget(QObject* Target) {
    ForEditWidget(Target, [](auto* w) { w->undo(); });
}

void TMyEditDelete::UpdateTarget(QObject* Target) {
    SetEnabled(SelLength(Target) >= 1 && !ReadOnly(Target));
}
void TMyEditDelete::ExecuteTarget(QObject* Target) {
    if (auto* m = qobject_cast<TSyntaxMemo*>(Target))
        m->removeSelectedText();
    else if (auto* l = qobject_cast<QLineEdit*>(Target))
        l->del();
    else if (TEditBox box(Target); box.Valid())
        box.ReplaceSelection(QString());
}

// ---- dialogs ----

TFindTextDlg::TFindTextDlg(QWidget* parent, bool replace) : QDialog(parent) {
    setObjectName(replace ? QStringLiteral("TReplaceTextDlg") : QStringLiteral("TFindTextDlg"));
    setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    EdFind = new QLineEdit;
    EdFind->setMinimumWidth(240);
    form->addRow(QStringLiteral("検索する文字列(&N):"), EdFind);
    left->addLayout(form);
    auto* options = new QHBoxLayout;
    auto* checks = new QGroupBox(QStringLiteral("オプション"));
    auto* cl = new QVBoxLayout(checks);
    ChkMatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    ChkWholeWord = new QCheckBox(QStringLiteral("単語単位で探す(&W)"));
    ChkRegExp = new QCheckBox(QStringLiteral("正規表現(&E)"));
    cl->addWidget(ChkMatchCase);
    cl->addWidget(ChkWholeWord);
    cl->addWidget(ChkRegExp);
    // Kept so that the replace dialog can add its own check box to the same group.
    FOptionsBox = checks;
    options->addWidget(checks);
    auto* dir = new QGroupBox(QStringLiteral("方向"));
    auto* dl = new QVBoxLayout(dir);
    RbUp = new QRadioButton(QStringLiteral("上へ(&U)"));
    RbDown = new QRadioButton(QStringLiteral("下へ(&D)"));
    RbDown->setChecked(true);
    dl->addWidget(RbUp);
    dl->addWidget(RbDown);
    dl->addStretch();
    options->addWidget(dir);
    left->addLayout(options);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    BtnFind = new QPushButton(QStringLiteral("次を検索(&F)"));
    BtnFind->setDefault(true);
    buttons->addWidget(BtnFind);
    layout->addLayout(buttons);
    BtnClose = new QPushButton(QStringLiteral("閉じる"));
    connect(BtnFind, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot, so they are caught here and shown to the
        // user.
        try {
            if (OnFind)
                OnFind();
        } catch (const Exception& e) {
            ShowExceptionMessage(e);
        }
    });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(EdFind, &QLineEdit::textChanged, this,
            [this](const QString& t) { BtnFind->setEnabled(!t.isEmpty()); });
    // The field starts empty and no textChanged signal has been sent yet, so the button's first
    // state is set by hand.
    BtnFind->setEnabled(false);
    // For the replace dialog the Close button stays out of the layout here; the derived
    // constructor adds it below its own two buttons.
    if (!replace) {
        buttons->addWidget(BtnClose);
        buttons->addStretch();
    }
}

QString TFindTextDlg::FindText() const {
    return EdFind->text();
}
void TFindTextDlg::SetFindText(const QString& text) {
    EdFind->setText(text);
}
TSyntSearchOptions TFindTextDlg::Options() const {
    // A hidden regular-expression box counts as unchecked, even if it was ticked before.
    // isVisibleTo() asks whether the box would show if the dialog did, so the answer is also right
    // while the dialog is closed.
    return {ChkMatchCase->isChecked(), ChkWholeWord->isChecked(),
            ChkRegExp->isVisibleTo(this) && ChkRegExp->isChecked(), RbUp->isChecked()};
}
void TFindTextDlg::SetRegExpVisible(bool visible) {
    ChkRegExp->setVisible(visible);
}

TReplaceTextDlg::TReplaceTextDlg(QWidget* parent) : TFindTextDlg(parent, true) {
    // Finds the form layout made by the base constructor, so the replacement field becomes its
    // second row.
    auto* form = findChild<QFormLayout*>();
    EdReplace = new QLineEdit;
    form->addRow(QStringLiteral("置換後の文字列(&P):"), EdReplace);
    ChkPrompt = new QCheckBox(QStringLiteral("置換時に確認(&A)"));
    static_cast<QVBoxLayout*>(FOptionsBox->layout())->addWidget(ChkPrompt);
    // Reaches the button column as item 1 of the dialog's outer layout. Changing the order in
    // which the base constructor fills that layout would make this cast pick up the wrong item.
    auto* buttons = static_cast<QVBoxLayout*>(BtnFind->parentWidget()->layout()->itemAt(1)->layout());
    BtnReplace = new QPushButton(QStringLiteral("置換して次に(&R)"));
    BtnReplaceAll = new QPushButton(QStringLiteral("すべて置換(&A)"));
    buttons->addWidget(BtnReplace);
    buttons->addWidget(BtnReplaceAll);
    buttons->addWidget(BtnClose);
    buttons->addStretch();
    auto guard = [](const std::function<void()>& f) {
        try {
            if (f)
                f();
        } catch (const Exception& e) {
            ShowExceptionMessage(e);
        }
    };
    connect(BtnReplace, &QPushButton::clicked, this, [this, guard] { guard(OnReplace); });
    connect(BtnReplaceAll, &QPushButton::clicked, this, [this, guard] { guard(OnReplaceAll); });
    auto enable = [this] {
        BtnReplace->setEnabled(!EdFind->text().isEmpty());
        BtnReplaceAll->setEnabled(!EdFind->text().isEmpty());
    };
    connect(EdFind, &QLineEdit::textChanged, this, enable);
    // Called once directly so that both buttons start disabled while the search field is empty.
    enable();
}

QString TReplaceTextDlg::ReplaceText() const {
    return EdReplace->text();
}
void TReplaceTextDlg::SetReplaceText(const QString& text) {
    EdReplace->setText(text);
}
bool TReplaceTextDlg::PromptOnReplace() const {
    return ChkPrompt->isChecked();
}

// ---- shared syntax dialogs ----

QString TSyntSearchDialogs::NotFoundMessage(const QString& text) {
    return QStringLiteral("'%1' は見つかりませんでした。").arg(text);
}
QString TSyntSearchDialogs::ReplacePrompt(const QString& text) {
    return QStringLiteral("'%1' を置換しますか？").arg(text);
}

TFindTextDlg* TSyntSearchDialogs::FindDialog() {
    TSharedDialogs& s = Shared();
    // Created on first use, and again if the earlier dialog has been deleted. It has no parent, so
    // no window owns it and FreeDialogs() must delete it.
    if (!s.Find) {
        s.Find = new TFindTextDlg(nullptr, false);
        s.Find->OnFind = [] {
            if (!FindNext())
                ShowNotFound(Shared().Find->FindText());
        };
        // Widgets have to be gone before the application object is, and Shared() lives until
        // program exit, so the dialogs are deleted when the application is about to quit.
        if (!s.Freed)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeDialogs(); });
        s.Freed = true;
    }
    return s.Find;
}

TReplaceTextDlg* TSyntSearchDialogs::ReplaceDialog() {
    TSharedDialogs& s = Shared();
    if (!s.Replace) {
        s.Replace = new TReplaceTextDlg(nullptr);
        s.Replace->OnFind = [] {
            // The handlers fetch the dialog through Shared() instead of capturing it, so they
            // refer to the current one.
            TReplaceTextDlg* d = Shared().Replace;
            Shared().LastText = d->FindText();
            Shared().LastOptions = d->Options();
            TSyntaxMemo* e = BoundEditor();
            if (e && !e->FindNext(d->FindText(), d->Options()))
                ShowNotFound(d->FindText());
        };
        s.Replace->OnReplace = [] {
            if (!Replace())
                ShowNotFound(Shared().Replace->FindText());
        };
        s.Replace->OnReplaceAll = [] {
            if (ReplaceAll() == 0)
                ShowNotFound(Shared().Replace->FindText());
        };
        if (!s.Freed)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeDialogs(); });
        s.Freed = true;
    }
    return s.Replace;
}

// Must be called before a shared dialog is shown for an editor. Once the dialog is open the focus
// is in the dialog itself, so the focus no longer tells which editor to search.
void TSyntSearchDialogs::Bind(TSyntaxMemo* editor) {
    Shared().Editor = editor;
}

TSyntaxMemo* TSyntSearchDialogs::BoundEditor() {
    return Shared().Editor;
}

namespace {
// A find leaves its match as the editor's one search mark, so find next (F3) searches again from
// it rather than walking marks of an earlier word search.
bool FindAndMark(TSyntaxMemo* e, const QString& text, const TSyntSearchOptions& options) {
    if (!e->FindNext(text, options))
        return false;
    // Exactly one mark is what tells the find-next command to repeat the text search, so older
    // marks are cleared before the match is added.
    e->ClearSearchMarks();
    e->AddSearchMark(e->SelStart(), e->SelLength());
    return true;
}
} // namespace

bool TSyntSearchDialogs::FindNext() {
    TSyntaxMemo* e = BoundEditor();
    TFindTextDlg* d = FindDialog();
    // Without a bound editor the last search text and options are left as they were.
    if (!e)
        return false;
    Shared().LastText = d->FindText();
    Shared().LastOptions = d->Options();
    return FindAndMark(e, d->FindText(), d->Options());
}

bool TSyntSearchDialogs::Replace() {
    TSyntaxMemo* e = BoundEditor();
    TReplaceTextDlg* d = ReplaceDialog();
    if (!e)
        return false;
    Shared().LastText = d->FindText();
    Shared().LastOptions = d->Options();
    // Confirmation is asked only when the selection already is a match, since only then is there a
    // visible text to ask about.
    const bool selected = SyntMatches(e->SelText(), d->FindText(), d->Options());
    if (selected && d->PromptOnReplace()) {
        const int answer = MyMessageDlg(ReplacePrompt(d->FindText()), TMsgDlgType::mtConfirmation,
                                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
        if (answer == mrCancel)
            return true;
        if (answer != mrYes)
            return e->FindNext(d->FindText(), d->Options());
    }
    const bool replaced = e->ReplaceSelection(d->FindText(), d->ReplaceText(), d->Options());
    // False, which the caller reports as not found, requires both that nothing was replaced and
    // that nothing is selected now.
    return replaced || e->SelLength() > 0;
}

int TSyntSearchDialogs::ReplaceAll() {
    TSyntaxMemo* e = BoundEditor();
    TReplaceTextDlg* d = ReplaceDialog();
    if (!e)
        return 0;
    Shared().LastText = d->FindText();
    Shared().LastOptions = d->Options();
    // Without confirmation the editor does the whole job in one call. The loop below serves only
    // the confirming case.
    if (!d->PromptOnReplace())
        return e->ReplaceAll(d->FindText(), d->ReplaceText(), d->Options());
    // Asking for each one: every search goes on after the text just put in.
    TSyntSearchOptions forward = d->Options();
    // The confirming pass runs downward from the start of the text whatever direction is chosen,
    // and so covers the text once.
    forward.Backward = false;
    e->SetSelection(0, 0);
    int count = 0;
    while (e->FindNext(d->FindText(), forward)) {
        const int answer = MyMessageDlg(ReplacePrompt(d->FindText()), TMsgDlgType::mtConfirmation,
                                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
        if (answer == mrCancel)
            break;
        if (answer != mrYes) {
            // Drops the selection and puts the caret behind the declined match, so the next search
            // does not offer it again.
            e->SetSelection(e->SelStart() + e->SelLength(), 0);
            continue;
        }
        // The editor gives only the selected text, so the match is found again inside it, from
        // offset 0, to obtain the match object from which the replacement text is built.
        const TSyntMatch m = SyntFindText(e->SelText(), d->FindText(), forward, 0);
        const QString with = SyntReplacementText(m, d->ReplaceText(), forward);
        const int start = e->SelStart();
        e->SetSelText(with);
        // Replacing "a" with "aa" at offset 3 puts the caret at 3 + 2 = 5. Searching from 3
        // instead would find the inserted "a" again and never finish.
        e->SetSelection(start + int(with.size()), 0);
        ++count;
    }
    return count;
}

bool TSyntSearchDialogs::SearchAgain(TSyntaxMemo* editor) {
    // With no editor or no earlier search this returns false without a message; a search that
    // fails does show one.
    if (!editor || Shared().LastText.isEmpty())
        return false;
    if (!FindAndMark(editor, Shared().LastText, Shared().LastOptions)) {
        ShowNotFound(Shared().LastText);
        return false;
    }
    return true;
}

void TSyntSearchDialogs::FreeDialogs() {
    // Deleting a null pointer is harmless, so it does not matter which dialogs were created. Their
    // guarded pointers become null, and a later request would build new ones.
    delete Shared().Find.data();
    delete Shared().Replace.data();
}

// ---- edit-box search ----

TMySearchAction::TMySearchAction(TActionList* list, const QString& name, bool replace) : TAction(list, name) {
    // The dialog belongs to this action and has no parent widget, so the destructor deletes it.
    FDialog = replace ? new TReplaceTextDlg(nullptr) : new TFindTextDlg(nullptr, false);
    // With the box hidden, Options() reports regular expressions as off, so edit boxes are
    // searched for literal text.
    FDialog->SetRegExpVisible(false);
    FDialog->OnFind = [this] {
        FSearchValue = FDialog->FindText();
        Search();
    };
    // The cast succeeds only when the constructor made a replace dialog; the plain find dialog
    // keeps just OnFind.
    if (auto* r = qobject_cast<TReplaceTextDlg*>(FDialog)) {
        r->OnReplace = [this] { DoReplace(false); };
        r->OnReplaceAll = [this] { DoReplace(true); };
    }
    OnUpdate = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t))
            UpdateTarget(t);
        else
            SetEnabled(false);
    };
    OnExecute = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t))
            ExecuteTarget(t);
    };
}

TMySearchAction::~TMySearchAction() {
    delete FDialog;
}

bool TMySearchAction::HandlesTarget(QObject* Target) {
    return Target && (TEditBox(Target).Valid() || qobject_cast<TSyntaxMemo*>(Target));
}

void TMySearchAction::UpdateTarget(QObject* Target) {
    TEditBox box(Target);
    SetEnabled(box.Valid() && !box.Text().isEmpty());
}

void TMySearchAction::ExecuteTarget(QObject* Target) {
    // Remembered because the dialog takes the focus once it is shown, while its buttons must still
    // act on this control.
    FControl = qobject_cast<QWidget*>(Target);
    FDialog->show();
    FDialog->raise();
}

bool TMySearchAction::Search() {
    TEditBox box(FControl);
    // A null control also ends here, as none of the casts in TEditBox matches it. Syntax editors
    // are turned away because they have their own search.
    if (!box.Valid() || qobject_cast<TSyntaxMemo*>(FControl))
        return false;
    const TSyntSearchOptions o = FDialog->Options();
    const QString text = box.Text();
    // With FFindFirst the search starts at the text's end facing the direction. Otherwise it
    // continues beyond the selection: with characters 4 to 6 selected, downward starts at 7 and
    // upward at 4.
    const int from = FFindFirst ? (o.Backward ? int(text.size()) : 0)
                                : (o.Backward ? box.SelStart() : box.SelStart() + box.SelLength());
    const TSyntMatch m = SyntFindText(text, FDialog->FindText(), o, from);
    if (!m.Found()) {
        MyMessageDlg(QStringLiteral("Text not found"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        return false;
    }
    FFoundText = text.mid(m.Start, m.Length);
    box.Select(m.Start, m.Length);
    return true;
}

// A single replacement works in two steps: if the selection is not a match, the next one is merely
// selected, and the following call replaces it and selects the one after. Replacing all starts
// from the current selection, not from the beginning of the text.
void TMySearchAction::DoReplace(bool all) {
    auto* d = qobject_cast<TReplaceTextDlg*>(FDialog);
    TEditBox box(FControl);
    if (!d || !box.Valid() || box.ReadOnly())
        return;
    FSearchValue = d->FindText();
    FReplaceValue = d->ReplaceText();
    TSyntSearchOptions o = d->Options();
    int count = 0;
    auto searchNext = [&] {
        // The text is read again for each search, as every replacement shifts the offsets behind
        // it.
        const QString text = box.Text();
        const int from = o.Backward ? box.SelStart() : box.SelStart() + box.SelLength();
        const TSyntMatch m = SyntFindText(text, FSearchValue, o, from);
        if (m.Found())
            box.Select(m.Start, m.Length);
        return m.Found();
    };
    auto replaceSelection = [&] {
        const int start = box.SelStart();
        box.ReplaceSelection(FReplaceValue);
        // The next search starts after (or, upward, before) the text just put in.
        box.Select(o.Backward ? start : start + int(FReplaceValue.size()), 0);
        ++count;
    };
    bool found = true;
    if (SyntMatches(box.SelText(), FSearchValue, o)) {
        replaceSelection();
        found = searchNext();
        // After a single replacement no message appears when there is no further match, since the
        // command itself has succeeded.
        if (!all)
            return;
    } else {
        found = searchNext();
        if (!all)
            return found ? void()
                         : void(MyMessageDlg(QStringLiteral("Text not found"), TMsgDlgType::mtInformation,
                                             {TMsgDlgBtn::mbOK}));
    }
    while (found) {
        replaceSelection();
        found = searchNext();
    }
    // The count stays 0 only when neither the selection nor the search gave a match, so the
    // message never follows a replacement.
    if (count == 0)
        MyMessageDlg(QStringLiteral("Text not found"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

TMySearchFindNext::TMySearchFindNext(TActionList* list, const QString& name, TMySearchFind* find)
    : TAction(list, name), FSearchFind(find) {
    OnUpdate = [this](TAction*) {
        if (!FSearchFind) {
            SetEnabled(false);
            return;
        }
        // Brings the find action up to date with the current focus first, because its enabled
        // state is read on the next line.
        FSearchFind->Update();
        SetEnabled(FSearchFind->Enabled() && !FSearchFind->Dialog()->FindText().isEmpty());
    };
    OnExecute = [this](TAction*) {
        if (!FSearchFind)
            return;
        // Retargets the find action to the widget focused now, which may differ from the one its
        // dialog was opened for. The text and options still come from that dialog.
        FSearchFind->SetControl(qobject_cast<QWidget*>(FocusTarget()));
        FSearchFind->Search();
    };
}

// ---- syntax-editor search ----

TMySyntEditAction::TMySyntEditAction(TActionList* list, const QString& name) : TAction(list, name) {
    OnUpdate = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t))
            UpdateTarget(t);
        else
            SetEnabled(false);
    };
    OnExecute = [this](TAction*) {
        QObject* t = FocusTarget();
        if (HandlesTarget(t)) {
            // Stored before ExecuteTarget() so that the command can rely on it naming the current
            // editor.
            FControl = qobject_cast<TSyntaxMemo*>(t);
            ExecuteTarget(t);
        }
    };
}

bool TMySyntEditAction::HandlesTarget(QObject* Target) {
    return qobject_cast<TSyntaxMemo*>(Target) != nullptr;
}

void TMySyntEditAction::UpdateTarget(QObject* Target) {
    SetEnabled(qobject_cast<TSyntaxMemo*>(Target) != nullptr);
}

TMySyntEditSearchFind::TMySyntEditSearchFind(TActionList* list, const QString& name)
    : TMySyntEditAction(list, name) {
    SetCaption(QStringLiteral("検索(&F)"));
    SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_F));
}
namespace {
// The shared find or replace dialog over the editor, seeded with a one-line selection.
void ShowSearchDialog(TSyntaxMemo* e, TFindTextDlg* d) {
    // With no selection, or one spanning lines, the dialog keeps the text of the previous search.
    if (e && e->SelLength() > 0 && !e->SelText().contains(u'\n'))
        d->SetFindText(e->SelText());
    d->show();
    d->raise();
}
} // namespace

void TMySyntEditSearchFind::ExecuteTarget(QObject* Target) {
    auto* e = qobject_cast<TSyntaxMemo*>(Target);
    TSyntSearchDialogs::Bind(e);
    ShowSearchDialog(e, TSyntSearchDialogs::FindDialog());
}

TMySyntEditSearchReplace::TMySyntEditSearchReplace(TActionList* list, const QString& name)
    : TMySyntEditAction(list, name) {
    SetCaption(QStringLiteral("置換(&R)"));
    SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_R));
}
void TMySyntEditSearchReplace::ExecuteTarget(QObject* Target) {
    auto* e = qobject_cast<TSyntaxMemo*>(Target);
    TSyntSearchDialogs::Bind(e);
    ShowSearchDialog(e, TSyntSearchDialogs::ReplaceDialog());
}

TMySyntEditSearchNext::TMySyntEditSearchNext(TActionList* list, const QString& name)
    : TMySyntEditAction(list, name) {
    SetCaption(QStringLiteral("次を検査(&F3)"));
    SetShortCut(QKeySequence(Qt::Key_F3));
}
void TMySyntEditSearchNext::ExecuteTarget(QObject* Target) {
    auto* e = qobject_cast<TSyntaxMemo*>(Target);
    if (!e)
        return;
    // One mark means that the last find left its match, so the search is repeated from the caret.
    // With none or several, the command steps through the editor's marks instead.
    if (e->SearchMarks().size() == 1)
        TSyntSearchDialogs::SearchAgain(e);
    else
        e->GotoNextSearchMark();
}

void ReplaceSelectionIndented(TSyntaxMemo& editor, const QStringList& lines, const QString& eol) {
    const QString all = editor.Text();
    const int start = editor.SelStart();
    const int lineStart = int(all.lastIndexOf(u'\n', start - 1) + 1);
    int lineEnd = int(all.indexOf(u'\n', lineStart));
    // The last line has no line break after it, so it runs to the end of the text.
    if (lineEnd < 0)
        lineEnd = int(all.size());
    QString line = all.mid(lineStart, lineEnd - lineStart);
    // The line was cut at the line feed, so with CR LF line ends the carriage return is still
    // attached and has to go.
    if (line.endsWith(u'\r'))
        line.chop(1);
    // The column is the selection's offset within its line. In a text of "ab", a line feed and "
    // cd", a selection at offset 5 has line start 3, so column 2 and the line "  cd" are passed
    // on.
    QString joined = IndentToSelection(lines, start - lineStart, line).join(eol);
    // Trailing blanks and line ends are removed, so whatever followed the selection stays on the
    // last inserted line. If nothing but white space was supplied, the selection is replaced with
    // empty text.
    while (!joined.isEmpty() && joined.back().isSpace())
        joined.chop(1);
    editor.SetSelText(joined);
}
