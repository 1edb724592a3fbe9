#pragma once
// Edit, find and replace commands that work on whichever edit box or syntax editor has the focus,
// and the find and replace dialogs of the syntax editors.
//
// Contract (edit commands, TMyEditAction and its subclasses):
// - The target is the focused widget; a command applies to edit boxes (QLineEdit, QPlainTextEdit,
//   QTextEdit) and syntax editors (TSyntaxMemo), and is disabled for anything else.
//   cut: selection of at least one character and not read-only; copy: a selection; paste: text on
//   the clipboard and not read-only; select all: text not empty; undo: undo possible and not
//   read-only; delete: a selection and not read-only.
// - Each command is updated in the idle pass and runs on the target of that moment.
//
// Contract (edit-box search, TMySearchAction and its subclasses):
// - Applicable while the focus is in an edit box or a syntax editor, enabled when it is an edit box
//   with text. Find and replace remember the target (released when it is destroyed) and open their
//   dialog; the dialog's find runs Search: the find text with its options (down or up, match case,
//   whole word) from the start for find-first, else from the selection; a match is selected;
//   nothing found shows "Text not found".
// - Replace: a selection equal to the find text (without regard to case unless Match case is on,
//   the dialog's case rule for replace-all too) is replaced and the search goes on; with replace
//   all, every following match is replaced, each search starting after the text just put in, so
//   it ends even when the replacement holds the find text. Nothing found and nothing replaced:
//   "Text not found".
// - Find next repeats its find command's search on the current target; enabled only while that
//   command is enabled and its dialog holds a find text.
//
// Contract (syntax-editor search, TMySyntEditAction and its subclasses; category "MySyntEdit"):
// - Applicable to a focused syntax editor. Find and replace bind the shared dialog (one find and one
//   replace dialog for the application, made on first use, freed with the application) to the
//   editor and open it. Find next: with exactly one search mark, the last search again; otherwise
//   the next search mark.
// - The shared dialogs: not found "'%s' は見つかりませんでした。"; with "置換時に確認" each
//   replacement asks "'%s' を置換しますか？" (Yes, No, Cancel). They are the never-skinned forms
//   "TFindTextDlg" and "TReplaceTextDlg".
#include "Platform/Editor/SyntSearch.h"
#include "Platform/Ui/ActionList.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
#include "Platform/Editor/SyntaxMemo.h"

// ---- the edit commands ----

class TMyEditAction : public TAction {
    Q_OBJECT
public:
    TMyEditAction(TActionList* list, const QString& name = {});
    virtual bool HandlesTarget(QObject* Target);
    virtual void UpdateTarget(QObject* Target);
    virtual void ExecuteTarget(QObject* Target) = 0;

protected:
    // The selection length, read-only flag, text emptiness of an edit box or syntax editor.
    static int SelLength(QObject* Target);
    static bool ReadOnly(QObject* Target);
    static bool HasText(QObject* Target);
};

class TMyEditCut : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};
class TMyEditCopy : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void ExecuteTarget(QObject* Target) override;
};
class TMyEditPaste : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};
class TMyEditSelectAll : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};
class TMyEditUndo : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};
class TMyEditDelete : public TMyEditAction {
    Q_OBJECT
public:
    using TMyEditAction::TMyEditAction;
    void UpdateTarget(QObject* Target) override;
    void ExecuteTarget(QObject* Target) override;
};

// ---- the find and replace dialogs ----

// The find dialog (also the base of the replace dialog): find text, match case, whole word,
// regular expression (syntax editors only), direction. Buttons call the bound handlers.
class TFindTextDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFindTextDlg(QWidget* parent = nullptr, bool replace = false);

    QString FindText() const;
    void SetFindText(const QString& text);
    TSyntSearchOptions Options() const;
    void SetRegExpVisible(bool visible);

    std::function<void()> OnFind;

    QLineEdit* EdFind = nullptr;
    QCheckBox* ChkMatchCase = nullptr;
    QCheckBox* ChkWholeWord = nullptr;
    QCheckBox* ChkRegExp = nullptr;
    QRadioButton* RbDown = nullptr;
    QRadioButton* RbUp = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtnClose = nullptr;

protected:
    QWidget* FOptionsBox = nullptr;
};

class TReplaceTextDlg : public TFindTextDlg {
    Q_OBJECT
public:
    explicit TReplaceTextDlg(QWidget* parent = nullptr);
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    bool PromptOnReplace() const;

    std::function<void()> OnReplace;
    std::function<void()> OnReplaceAll;

    QLineEdit* EdReplace = nullptr;
    QCheckBox* ChkPrompt = nullptr;
    QPushButton* BtnReplace = nullptr;
    QPushButton* BtnReplaceAll = nullptr;
};

// The shared dialogs of the syntax editors, bound to one editor at a time.
class TSyntSearchDialogs {
public:
    static TFindTextDlg* FindDialog();       // made on first use
    static TReplaceTextDlg* ReplaceDialog(); // made on first use
    // Binds both dialogs to the editor (not owned; released when it is destroyed).
    static void Bind(TSyntaxMemo* editor);
    static TSyntaxMemo* BoundEditor();
    // The operations the dialogs' buttons run on the bound editor; they answer what they did.
    static bool FindNext();
    static bool Replace();
    static int ReplaceAll();
    // Searches again with the last find text and options.
    static bool SearchAgain(TSyntaxMemo* editor);
    static void FreeDialogs();

    static QString NotFoundMessage(const QString& text);
    static QString ReplacePrompt(const QString& text);
};

// ---- edit-box search ----

class TMySearchAction : public TAction {
    Q_OBJECT
public:
    TMySearchAction(TActionList* list, const QString& name = {}, bool replace = false);
    ~TMySearchAction() override;
    virtual bool HandlesTarget(QObject* Target);
    virtual void UpdateTarget(QObject* Target);
    // Searches the remembered control; answers whether a match was selected.
    bool Search();
    TFindTextDlg* Dialog() const { return FDialog; } // Owned.
    QWidget* Control() const { return FControl; }
    void SetControl(QWidget* control) { FControl = control; }

protected:
    virtual void ExecuteTarget(QObject* Target);
    void DoReplace(bool all);

    QString FFoundText;
    QPointer<QWidget> FControl;
    bool FFindFirst = false;
    QString FSearchValue;
    QString FReplaceValue;
    TFindTextDlg* FDialog = nullptr;
};

class TMySearchFind : public TMySearchAction {
    Q_OBJECT
public:
    TMySearchFind(TActionList* list, const QString& name = {}) : TMySearchAction(list, name, false) {}
};
class TMySearchFindFirst : public TMySearchFind {
    Q_OBJECT
public:
    TMySearchFindFirst(TActionList* list, const QString& name = {}) : TMySearchFind(list, name) {
        FFindFirst = true;
    }
};
class TMySearchFindNext : public TAction {
    Q_OBJECT
public:
    TMySearchFindNext(TActionList* list, const QString& name = {}, TMySearchFind* find = nullptr);
    TMySearchFind* SearchFind() const { return FSearchFind; }
    void SetSearchFind(TMySearchFind* find) { FSearchFind = find; }

private:
    QPointer<TMySearchFind> FSearchFind;
};
class TMySearchReplace : public TMySearchAction {
    Q_OBJECT
public:
    TMySearchReplace(TActionList* list, const QString& name = {}) : TMySearchAction(list, name, true) {}
};

// ---- syntax-editor search ----

class TMySyntEditAction : public TAction {
    Q_OBJECT
public:
    TMySyntEditAction(TActionList* list, const QString& name = {});
    static QString Category() { return QStringLiteral("MySyntEdit"); }
    virtual bool HandlesTarget(QObject* Target);
    virtual void UpdateTarget(QObject* Target);
    virtual void ExecuteTarget(QObject* Target) = 0;
    TSyntaxMemo* Control() const { return FControl; }

protected:
    QPointer<TSyntaxMemo> FControl;
};
class TMySyntEditSearchFind : public TMySyntEditAction {
    Q_OBJECT
public:
    TMySyntEditSearchFind(TActionList* list, const QString& name = {});
    void ExecuteTarget(QObject* Target) override;
};
class TMySyntEditSearchReplace : public TMySyntEditAction {
    Q_OBJECT
public:
    TMySyntEditSearchReplace(TActionList* list, const QString& name = {});
    void ExecuteTarget(QObject* Target) override;
};
class TMySyntEditSearchNext : public TMySyntEditAction {
    Q_OBJECT
public:
    TMySyntEditSearchNext(TActionList* list, const QString& name = {});
    void ExecuteTarget(QObject* Target) override;
};

// Replaces the editor's selection by lines formatted from it, re-indented to the selection's
// place (IndentToSelection) and joined with eol, trailing white space removed.
void ReplaceSelectionIndented(TSyntaxMemo& editor, const QStringList& lines, const QString& eol);
