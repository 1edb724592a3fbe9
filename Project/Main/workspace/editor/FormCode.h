#pragma once
// TFormCode: the window "コード生成" that turns SQL lines into source-code lines, each wrapped in
// the prefix and suffix of a named template, and converts the code it shows.
//
// Contract:
// - One window serves the whole application (Instance makes it on first use, without an owner;
//   destroying it clears the reference). It keeps its source lines between uses; each
//   CodeCreateExecute replaces them and generates at once.
// - Generating: source line 0 becomes EdLeft1 + line + EdRight1, every further line EdLeft2 +
//   line + EdRight2; each is one editor line. The two "２重化" commands generate from a copy of
//   the source with every single (double) quote doubled; the source stays as it was.
// - "コード除去": each editor line is trimmed; the trimmed prefix (EdLeft1 for line 0, EdLeft2
//   after it) is removed when the line starts with it and is not empty, the trimmed suffix
//   likewise at the end; what is left stands as the line.
// - "整形" formats the editor's lines (no options, no name conversion) into the source.
// - The text conversions ("１重化", ":を@へ", "@を:へ") change the editor text as one undo step.
// - Templates live in the settings document under System/CodeCreation: "TargetName" (the one
//   last used, "Delphi" by default, written back when missing) and TemplateList/Template
//   (TargetName, CodeLeft1, CodeLeft2, CodeRight1, CodeRight2). Choosing a name (typing or
//   picking it) loads the first template of that name into the four boxes; the unknown name
//   "Delphi" gets the built-in "Add('" / "');" and is stored at once; any other unknown name
//   leaves the boxes as they are. "保存" (nothing for an empty name) stores the boxes under the
//   name, makes it the TargetName, saves the file and reloads the settings.
// - Closing the window makes the combo's text the TargetName (written with the next save).
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QStringList>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolBar;
class TEditorScrollBar;
class TSettingInfo;
class TSyntaxMemo;

class TFormCode : public TCommonForm, public ISkinForm {
    Q_OBJECT
public:
    explicit TFormCode(QWidget* AOwner = nullptr);
    ~TFormCode() override;

    // The application's window, made when there is none.
    static TFormCode* Instance();
    // The window when one exists, else null.
    static TFormCode* Existing();

    // The source := a copy of inLines; then generates.
    void CodeCreateExecute(const QStringList& inLines);
    const QStringList& MotoList() const { return FMotoList; }
    // The editor's lines.
    QStringList CodeLines() const;

    // The settings the templates live in (default: the process's settings object).
    TSettingInfo* Settings() const;
    void SetSettings(TSettingInfo* s) { FSettings = s; }
    // Fills the name combo from the settings and loads the template it shows.
    void FillTemplateNames();
    void LoadTemplate(const QString& inName);
    void SaveTemplate();

    void ApplySkin() override;

    // Components (form definition).
    QComboBox* CmbBoxTemplateName = nullptr;
    QLineEdit* EdLeft1 = nullptr;
    QLineEdit* EdRight1 = nullptr;
    QLineEdit* EdLeft2 = nullptr;
    QLineEdit* EdRight2 = nullptr;
    QPushButton* BtnSaveTemplate = nullptr;
    QWidget* PnlEditor = nullptr;
    TSyntaxMemo* Editor1 = nullptr;
    QScrollBar* ScrollBarX = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QToolBar* ToolBar1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActCodeExec = nullptr;
    TAction* ActSingle2ko = nullptr;
    TAction* ActDouble2ko = nullptr;
    TAction* ActMoto = nullptr;
    TAction* ActSlice = nullptr;
    TAction* ActCodeDelete = nullptr;
    TAction* ActSingle1ko = nullptr;
    TAction* ActDouble1ko = nullptr;
    TAction* ActCoronToAt = nullptr;
    TAction* AcATttoCoron = nullptr;
    TAction* ActSaveTemplate = nullptr;

    TEditorScrollBar* EditorScrollBar() const { return FEditorScrollBar.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    // The editor shows inLines, one editor line each, as one undo step.
    void SetCodeLines(const QStringList& inLines);
    void GenerateFrom(const QStringList& inSource);
    void RemoveCode();
    // Every before in the editor text becomes after; then every before2 becomes after2.
    void ReplaceInText(const QString& before, const QString& after, const QString& before2 = {},
                       const QString& after2 = {});

    QStringList FMotoList;
    TSettingInfo* FSettings = nullptr;
    bool FFilling = false;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBar;
};
