#pragma once
// TFormDBControlDialog: a small stay-on-top window that edits one field of the current row in a
// larger editor than a cell: a one-line text box, a memo, a rich-text editor or a picture, chosen
// by the requested kind or, for bdUnKnown, by the field's type. It loads the field from a file and
// saves it to one.
//
// Contract:
// - bdUnKnown resolves from the field: memo and wide memo -> bdMemo, formatted memo -> bdRichText,
//   graphic -> bdImage, anything else stays bdUnKnown (the one-line text box). bdBinary has no
//   editor, only the load and save buttons.
// - The editors show the field of the current row through a data source of the dialog's own on
//   the field's dataset (NULL as an empty editor) and follow every move and change. Typing writes
//   nothing: the first keystroke only puts the row into edit mode. The text is written once,
//   through the field's own conversion (SetText), when the user confirms (Enter in the text box,
//   or closing) or when the row is posted or left (deUpdateRecord); afterwards the editor shows
//   the field's text, which is what a post sends. A text that does not convert shows its message,
//   stays as typed, writes nothing and keeps the dialog open.
// - The rich-text editor reads RTF, HTML or plain text (TRichTextValue) and writes the value back
//   only when the user changed it, in the form it came in; RTF it cannot keep is shown read-only
//   with the reason above the editor.
// - Closing confirms, then posts a pending edit of the field's dataset; the dialog then frees
//   itself. A post that fails is shown and keeps the dialog open with the row in edit mode, so
//   nothing typed is lost. A dataset that goes away leaves the dialog with no field (its editors
//   empty, the buttons disabled).
// - File load reads the whole file into the field (bytes for byte, BLOB and picture fields, text
//   as UTF-8 for text fields) with the dataset in edit mode; file save writes the value's bytes
//   (text as UTF-8) atomically. Picture save writes the shown picture in the format the file
//   extension names. Errors reach the application's error display; the row keeps its state.
// - The file dialogs go through OnAskFileName when set (tests), else the platform's.
#include "Project/Main/foundation/ui/CommonForm.h"

#include "Platform/Data/DataSource.h"
#include "Platform/Grid/RichTextValue.h"

#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

class TField;
class TDataSet;
class TAction;
class TActionList;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QLabel;
class QWidget;

enum class TBlobDataType { bdUnKnown, bdText, bdMemo, bdRichText, bdImage, bdBinary };

class TFormDBControlDialog : public TCommonForm {
    Q_OBJECT
public:
    // Value: the field edited; inDataSource: the data source of its row (may be null: the field's
    // dataset is used). The dialog is not shown yet.
    TFormDBControlDialog(QWidget* AOwner, TField* Value, TDataSource* inDataSource,
                         TBlobDataType inBlobDataType);
    ~TFormDBControlDialog() override;

    // Every field can be edited here.
    static bool IsSupportField(TField* /*Value*/) { return true; }

    TField* Field() const;
    // The kind asked for, and the one the editor was built for (bdUnKnown resolved).
    TBlobDataType BlobDataType() const { return FBlobDataType; }
    TBlobDataType EditorKind() const { return FEditorKind; }
    static TBlobDataType ResolveKind(TBlobDataType inBlobDataType, const TField* inField);

    const QString& JpFieldName() const { return FJpFieldName; }
    void SetJpFieldName(const QString& Value);

    // The file load and save of the buttons (the picture pair for images): the file is asked
    // through OnAskFileName / the platform dialog, then LoadFromFile / SaveToFile run.
    void FileOpenExecute();
    void FileSaveExecute();
    // The same with a given file; errors raise.
    void LoadFromFile(const QString& inFileName);
    void SaveToFile(const QString& inFileName);
    // Writes the shown picture in the format named by the extension; errors raise.
    void SavePicture(const QString& inFileName);

    // Writes the editor's text into the field through the field's conversion (Enter in the text
    // box; closing does it too). A text that does not convert shows its message, stays as typed
    // and writes nothing: false.
    bool Confirm();

    // save: a save dialog; filter: the dialog's filter text. Empty answer: cancelled.
    std::function<QString(bool save, const QString& filter)> OnAskFileName;

    // ---- components (form definition)
    QLineEdit* EditDBField = nullptr; // Owned (child).
    QLineEdit* EditJpField = nullptr;
    QToolButton* BtnLoad = nullptr;
    QToolButton* BtnSave = nullptr;
    QCheckBox* ChkGensun = nullptr; // "原寸"
    QWidget* PnlEditor = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction *FileOpen1 = nullptr, *FileSaveAs1 = nullptr, *PictureOpen1 = nullptr, *PictureSaveAs1 = nullptr;
    // The editor made for the field (one of these; the others stay null). Owned.
    QWidget* FControl = nullptr;
    QLabel* LbMessage = nullptr; // why a rich text is read-only (rich-text editor only)
    QLineEdit* TextEditor() const;
    QPlainTextEdit* MemoEditor() const;
    QTextEdit* RichEditor() const;
    QLabel* ImageEditor() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateComponents();
    void BuildEditor();
    void DataEvent(TDataEvent event, intptr_t info);
    void ShowValue();
    void EditorChanged();
    void WriteToField(); // raises when the text does not convert
    QVariant RichFieldValue() const;
    void GensunClick();
    void LayoutImage();
    bool PostPending();
    QString FileFilter() const;

    TField* FField = nullptr; // Not owned; cleared when its dataset goes.
    TBlobDataType FBlobDataType = TBlobDataType::bdUnKnown;
    TBlobDataType FEditorKind = TBlobDataType::bdUnKnown;
    QString FJpFieldName;
    TDataSource FSource;    // the dialog's own observer of the field's dataset
    bool FShowing = false;  // the editor is being filled from the field
    bool FWriting = false;  // the editor's text is being written into the field
    bool FModified = false; // the editor holds text not yet written into the field
    TRichTextValue FRich;
    QByteArray FPictureBytes;
    QPixmap FPicture;
};
