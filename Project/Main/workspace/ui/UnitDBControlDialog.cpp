/*
 * Shows one dataset field in a window of its own, with an editor picked by the kind of value, and
 * writes edits back to the current row. The constructor resolves the kind, builds the widgets,
 * binds to the field's dataset and loads the value through ShowValue. From then on dataset events
 * arrive in DataEvent, which either reloads the editor or, when the row is being posted, pushes
 * the typed text into the field. Three flags keep the two directions apart: FShowing while the
 * editor is filled, FWriting while the field is written, FModified while typed text has not been
 * shown back from the field. Closing first writes the text (Confirm) and then posts the row
 * (PostPending), and a failure in either keeps the window open.
 */
#include "Project/Main/workspace/ui/UnitDBControlDialog.h"

#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/RichTextValue.h"
#include "Platform/Ui/ActionList.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Starts from the application's font and overrides only what the settings supply, so an empty name
// or a size of 0 leaves that part as it was.
QFont AppFont() {
    TFontValues v;
    AssignAppFont(v);
    QFont f = QApplication::font();
    if (!v.Name.isEmpty())
        f.setFamily(v.Name);
    if (v.Size > 0)
        f.setPointSize(v.Size);
    return f;
}

// Decides whether a field's content travels as a string or as raw bytes, both for rich text and
// for saving to a file. A null field counts as not text.
bool TextStored(const TField* field) {
    return field && (IsStringFieldType(field->DataType()) || IsMemoFieldType(field->DataType()));
}

} // namespace

// A kind the caller names wins over the field's type; only bdUnKnown is looked up. For example
// bdUnKnown with an ftFmtMemo field gives bdRichText, while a type outside the list stays
// bdUnKnown and gets the one-line editor in BuildEditor.
TBlobDataType TFormDBControlDialog::ResolveKind(TBlobDataType inBlobDataType, const TField* inField) {
    if (inBlobDataType != TBlobDataType::bdUnKnown || !inField)
        return inBlobDataType;
    switch (inField->DataType()) {
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return TBlobDataType::bdMemo;
    case TFieldType::ftFmtMemo:
        return TBlobDataType::bdRichText;
    case TFieldType::ftGraphic:
        return TBlobDataType::bdImage;
    default:
        return TBlobDataType::bdUnKnown;
    }
}

// The order matters: CreateComponents makes the panel BuildEditor fills, and ShowValue needs both
// the editor and the bound source. The font is set before the size and position are fixed.
TFormDBControlDialog::TFormDBControlDialog(QWidget* AOwner, TField* Value, TDataSource* inDataSource,
                                           TBlobDataType inBlobDataType)
    : TCommonForm(AOwner), FField(Value), FBlobDataType(inBlobDataType) {
    // An accepted close deletes the object, so it has to be created with new, and a caller must
    // not use its pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("FormDBControlDialog"));
    setWindowTitle(QStringLiteral("ダイアログ表示"));
    FEditorKind = ResolveKind(inBlobDataType, Value);
    CreateComponents();
    // The editors follow the row of the field's own dataset (the kind that names a data source
    // points it there too).
    TDataSet* ds = Value ? Value->DataSet() : nullptr;
    // The caller's data source matters only when the field brings no dataset of its own.
    if (!ds && inDataSource)
        ds = inDataSource->DataSet();
    FSource.SetDataSet(ds);
    // The handlers are installed after the dataset is set, so DataEvent is not entered from the
    // binding itself while no editor exists yet.
    FSource.OnDataEvent = [this](TDataSource&, TDataEvent event, intptr_t info) { DataEvent(event, info); };
    // The field is dropped before ShowValue runs, because ShowValue would otherwise ask it for its
    // dataset. The editor ends up empty and disabled.
    FSource.OnDataSetGone = [this](TDataSource&) {
        FField = nullptr;
        ShowValue();
    };
    BuildEditor();
    setFont(AppFont());
    ShowValue();
    // One-line and binary kinds need little height (120); memo, rich text and pictures get 360.
    resize(480, FEditorKind == TBlobDataType::bdUnKnown || FEditorKind == TBlobDataType::bdText ||
                        FEditorKind == TBlobDataType::bdBinary
                    ? 120
                    : 360);
    // Subtracting the window's own centre turns the screen's centre into a top left corner, so
    // this must follow resize. With a free area of 1920 x 1040 at the origin and a 480 x 360
    // window, (959, 519) minus (239, 179) gives (720, 340).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The handlers go first, so that detaching the dataset cannot call back into a dialog that is
// being destroyed.
TFormDBControlDialog::~TFormDBControlDialog() {
    FSource.OnDataEvent = nullptr;
    FSource.OnDataSetGone = nullptr;
    FSource.SetDataSet(nullptr);
    // The editor is deleted here, while the members its signal handlers use still exist, and not
    // later with the other child widgets. Deleting it also takes it out of its parent, so it is
    // not freed twice.
    if (FControl) {
        FControl->hide();
        delete FControl;
        FControl = nullptr;
    }
}

// ---- form definition --------------------------------------------------------------------------

void TFormDBControlDialog::CreateComponents() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->setSpacing(4);
    EditDBField = new QLineEdit(this);
    EditDBField->setObjectName(QStringLiteral("EditDBField"));
    EditDBField->setReadOnly(true);
    EditJpField = new QLineEdit(this);
    EditJpField->setObjectName(QStringLiteral("EditJpField"));
    EditJpField->setReadOnly(true);
    BtnLoad = new QToolButton(this);
    BtnLoad->setObjectName(QStringLiteral("BtnLoad"));
    BtnSave = new QToolButton(this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    ChkGensun = new QCheckBox(QStringLiteral("原寸"), this);
    ChkGensun->setObjectName(QStringLiteral("ChkGensun"));
    top->addWidget(EditDBField, 1);
    top->addWidget(EditJpField, 1);
    top->addWidget(BtnLoad);
    top->addWidget(BtnSave);
    top->addWidget(ChkGensun);
    root->addLayout(top);
    PnlEditor = new QWidget(this);
    PnlEditor->setObjectName(QStringLiteral("PnlEditor"));
    auto* editorLayout = new QVBoxLayout(PnlEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(PnlEditor, 1);
    // The scroll box stays in the panel's layout for every kind; BuildEditor inserts the text
    // editors before it and hides it unless a picture is shown.
    ScrollBox1 = new QScrollArea(PnlEditor);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAlignment(Qt::AlignCenter);
    // LayoutImage sizes the picture label itself; a resizable widget would be stretched by the
    // scroll area and natural size could not scroll.
    ScrollBox1->setWidgetResizable(false);
    editorLayout->addWidget(ScrollBox1);

    ActionList1 = new TActionList(this);
    // Builds one action. An empty hint or key is left unset, and the action is enabled only while
    // the dialog still has a field.
    auto make = [&](const QString& name, const QString& caption, const QString& hint, const QKeySequence& key,
                    std::function<void()> work) {
        TAction* a = ActionList1->Add(name);
        a->SetCaption(caption);
        if (!hint.isEmpty())
            a->SetHint(hint);
        if (!key.isEmpty())
            a->SetShortCut(key);
        // The work is captured by value because the action outlives this call.
        a->OnExecute = [work](TAction*) { work(); };
        a->OnUpdate = [this](TAction* self) { self->SetEnabled(FField != nullptr); };
        return a;
    };
    FileOpen1 = make(QStringLiteral("FileOpen1"), QStringLiteral("読込"), QString(),
                     QKeySequence(Qt::CTRL | Qt::Key_O), [this] { FileOpenExecute(); });
    FileSaveAs1 = make(QStringLiteral("FileSaveAs1"), QStringLiteral("書出"), QString(), QKeySequence(),
                       [this] { FileSaveExecute(); });
    PictureOpen1 = make(QStringLiteral("PictureOpen1"), QStringLiteral("読込"), QStringLiteral("画像を開く"),
                        QKeySequence(Qt::CTRL | Qt::Key_O), [this] { FileOpenExecute(); });
    PictureSaveAs1 =
        make(QStringLiteral("PictureSaveAs1"), QStringLiteral("書出"), QStringLiteral("画像の保存"),
             QKeySequence(Qt::CTRL | Qt::Key_S), [this] { FileSaveExecute(); });
    // Only the pair the buttons show may answer its shortcut.
    const bool picture = FBlobDataType == TBlobDataType::bdImage;
    BtnLoad->setDefaultAction((picture ? PictureOpen1 : FileOpen1)->Action());
    BtnSave->setDefaultAction((picture ? PictureSaveAs1 : FileSaveAs1)->Action());
    // Both open actions are made with Ctrl+O, and Qt runs neither action when two enabled ones in
    // a window share a shortcut. With bdImage, for instance, FileOpen1 gives up Ctrl+O and
    // PictureOpen1 keeps it.
    TAction* const unused[] = {picture ? FileOpen1 : PictureOpen1, picture ? FileSaveAs1 : PictureSaveAs1};
    for (TAction* a : unused)
        a->Action()->setShortcut(QKeySequence());
    connect(ChkGensun, &QCheckBox::toggled, this, [this] { GensunClick(); });
}

void TFormDBControlDialog::BuildEditor() {
    // Called once, from the constructor. It leaves the chosen widget in FControl, from which the
    // typed accessors below find it; for bdBinary FControl stays null, so nothing is displayed and
    // only the file actions work on the value.
    EditDBField->setText(FField ? FField->FieldName() : QString());
    auto* layout = static_cast<QVBoxLayout*>(PnlEditor->layout());
    switch (FEditorKind) {
    case TBlobDataType::bdUnKnown:
    case TBlobDataType::bdText: {
        auto* edit = new QLineEdit(PnlEditor);
        edit->setObjectName(QStringLiteral("DBEdit"));
        if (FField)
            edit->setReadOnly(FField->ReadOnly() || FField->Calculated());
        // textEdited fires for user input only, unlike the textChanged signal of the memo and rich
        // text editors, which also fires when ShowValue fills them.
        connect(edit, &QLineEdit::textEdited, this, [this] { EditorChanged(); });
        // Enter writes the text to the field but does not post the row.
        connect(edit, &QLineEdit::returnPressed, this, [this] { Confirm(); });
        layout->insertWidget(0, edit);
        layout->addStretch(1);
        FControl = edit;
        break;
    }
    case TBlobDataType::bdMemo: {
        auto* memo = new QPlainTextEdit(PnlEditor);
        memo->setObjectName(QStringLiteral("DBMemo"));
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (FField)
            memo->setReadOnly(FField->ReadOnly() || FField->Calculated());
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { EditorChanged(); });
        layout->insertWidget(0, memo, 1);
        FControl = memo;
        break;
    }
    case TBlobDataType::bdRichText: {
        auto* rich = new QTextEdit(PnlEditor);
        rich->setObjectName(QStringLiteral("DBRichEdit"));
        rich->setLineWrapMode(QTextEdit::NoWrap);
        rich->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (FField)
            rich->setReadOnly(FField->ReadOnly() || FField->Calculated());
        rich->setAcceptRichText(false); // pasted text takes the format where it lands
        connect(rich, &QTextEdit::textChanged, this, [this] { EditorChanged(); });
        LbMessage = new QLabel(PnlEditor);
        LbMessage->setObjectName(QStringLiteral("LbMessage"));
        LbMessage->setWordWrap(true);
        LbMessage->hide();
        layout->insertWidget(0, LbMessage);
        layout->insertWidget(1, rich, 1);
        FControl = rich;
        break;
    }
    case TBlobDataType::bdImage: {
        // Created without a parent because setWidget hands the label to the scroll area, which
        // then owns it.
        auto* image = new QLabel();
        image->setObjectName(QStringLiteral("DBImage"));
        image->setAlignment(Qt::AlignCenter);
        image->setFrameShape(QFrame::NoFrame);
        ScrollBox1->setWidget(image);
        FControl = image;
        break;
    }
    case TBlobDataType::bdBinary:
        layout->addStretch(1);
        break;
    }
    const bool image = FEditorKind == TBlobDataType::bdImage;
    ChkGensun->setVisible(image);
    ScrollBox1->setVisible(image);
}

// The four accessors answer null unless FControl is of their class. The editor classes do not
// derive from one another, so at most one of them matches and callers can test them in turn.
QLineEdit* TFormDBControlDialog::TextEditor() const {
    return qobject_cast<QLineEdit*>(FControl);
}
QPlainTextEdit* TFormDBControlDialog::MemoEditor() const {
    return qobject_cast<QPlainTextEdit*>(FControl);
}
QTextEdit* TFormDBControlDialog::RichEditor() const {
    return qobject_cast<QTextEdit*>(FControl);
}
QLabel* TFormDBControlDialog::ImageEditor() const {
    return qobject_cast<QLabel*>(FControl);
}

TField* TFormDBControlDialog::Field() const {
    return FField;
}

void TFormDBControlDialog::SetJpFieldName(const QString& Value) {
    FJpFieldName = Value;
    EditJpField->setText(Value);
}

// ---- the bound editor -------------------------------------------------------------------------

void TFormDBControlDialog::DataEvent(TDataEvent event, intptr_t info) {
    // Runs for each event of the bound dataset. After the field check, an event either writes the
    // typed text, is ignored, or falls through to the reload at the end, which discards unsaved
    // typing.
    TDataSet* ds = FSource.DataSet();
    // A closed or reopened result has other fields: the dialog lets go of the one it had.
    if (FField && (!ds || !ds->Active() || ds->Fields().IndexOf(FField) < 0)) {
        // With the field gone the typed text has nowhere to go, so the modified mark is cleared
        // with it.
        FField = nullptr;
        FModified = false;
    }
    switch (event) {
    case TDataEvent::deUpdateRecord:
        // The row is being posted (by the dialog, the grid or a move to another row): what the
        // user typed here goes in first, through the field's conversion; a text that does not
        // convert stops the post with its message.
        if (FModified && FField)
            WriteToField();
        return;
    // For this event info carries the changed field. A change caused by WriteToField is skipped
    // too, or the editor would be refilled in the middle of its own write.
    case TDataEvent::deFieldChange:
        // Another field of the row changed: the text typed here stays.
        if (FWriting || reinterpret_cast<TField*>(info) != FField)
            return;
        break;
    // EditorChanged itself puts the row into edit mode on the first keystroke; reloading on that
    // state change would wipe the character just typed. Without a field the reload only empties
    // and disables the editor.
    case TDataEvent::deUpdateState:
    case TDataEvent::deRowsAppended:
        if (FField)
            return;
        break;
    default:
        break;
    }
    if (!FWriting)
        ShowValue();
}

// NULL or no field becomes an invalid QVariant. Otherwise the variant's type tells the rich text
// helper how the value is stored: a string for text fields, a byte array for the rest.
QVariant TFormDBControlDialog::RichFieldValue() const {
    if (!FField || FField->IsNull())
        return QVariant();
    return TextStored(FField) ? QVariant(FField->AsString()) : QVariant(FField->AsBytes());
}

// Refills the editor from the field and forgets typed text, so call it only when that text is
// written or may be dropped. A closed or empty dataset shows as an empty editor.
void TFormDBControlDialog::ShowValue() {
    // Filling the memo or rich text editor fires textChanged; this flag makes EditorChanged ignore
    // it, so merely showing a row does not put it into edit mode.
    FShowing = true;
    FModified = false;
    const bool has =
        FField && FField->DataSet() && FField->DataSet()->Active() && !FField->DataSet()->IsEmpty();
    const bool isNull = !has || FField->IsNull();
    if (QLineEdit* edit = TextEditor()) {
        const QString text = isNull ? QString() : FField->Text();
        // Setting equal text would still move the cursor and drop the undo history, so it is
        // skipped.
        if (edit->text() != text)
            edit->setText(text);
        edit->setModified(false);
        edit->setEnabled(FField != nullptr);
    } else if (QPlainTextEdit* memo = MemoEditor()) {
        const QString text = isNull ? QString() : FField->AsString();
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
        memo->setEnabled(FField != nullptr);
    } else if (QTextEdit* rich = RichEditor()) {
        // Load has to run for each value shown, because WriteToField later asks the same FRich
        // whether the document has changed.
        FRich.Load(has ? RichFieldValue() : QVariant(), *rich->document());
        // Worked out anew each time, since FRich can refuse editing for one row's value and allow
        // it for the next; the label then shows its reason.
        rich->setReadOnly(!FField || FField->ReadOnly() || FField->Calculated() || FRich.ReadOnly());
        LbMessage->setText(FRich.Message());
        LbMessage->setVisible(FRich.ReadOnly());
        rich->setEnabled(FField != nullptr);
    } else if (ImageEditor()) {
        // The raw bytes are kept beside the pixmap so LayoutImage can tell an undecodable picture,
        // which leaves FPicture null, from an empty field.
        FPictureBytes = isNull ? QByteArray() : FField->AsBytes();
        FPicture = QPixmap();
        if (!FPictureBytes.isEmpty())
            FPicture.loadFromData(FPictureBytes);
        LayoutImage();
    }
    FShowing = false;
}

void TFormDBControlDialog::EditorChanged() {
    // Only the first change after a ShowValue does any work; later keystrokes find FModified set
    // and return.
    if (FShowing || !FField)
        return;
    if (FModified)
        return;
    TDataSet* ds = FField->DataSet();
    if (!ds || !ds->Active())
        return;
    // Nothing is written yet: the row only goes into edit mode, so that a move to another row or a
    // post by the grid asks for the typed text (deUpdateRecord) instead of dropping it.
    FModified = true;
    // A row already being edited or inserted needs no Edit, and an empty dataset has no row to put
    // into edit mode.
    if (ds->State() == TDataSetState::dsBrowse && !ds->IsEmpty()) {
        try {
            ds->Edit();
        } catch (const std::exception& e) {
            // The row cannot be edited, so the stored value is shown again, which also clears
            // FModified.
            ShowExceptionMessage(e);
            ShowValue();
        }
    }
}

void TFormDBControlDialog::WriteToField() {
    // The caller must have checked FField. A failed conversion leaves as an exception: from
    // DataEvent it stops the post, in Confirm it becomes a message. FModified is not touched here;
    // ShowValue clears it.
    TDataSet* ds = FField->DataSet();
    if (!ds || !ds->Active())
        return;
    // The local object below resets the flag on every way out, early returns and exceptions
    // included. Left set, it would make DataEvent ignore all later reloads.
    FWriting = true;
    struct TWritingEnd {
        bool& Flag;
        ~TWritingEnd() { Flag = false; }
    } writingEnd{FWriting};
    if (QTextEdit* rich = RichEditor()) {
        // Unchanged text is not written back, so the value keeps the form it was stored in.
        if (!FRich.Changed(*rich->document()))
            return;
        const QVariant value = FRich.Value(*rich->document());
        if (ds->State() == TDataSetState::dsBrowse)
            ds->Edit();
        // The helper answers in bytes or text, and the matching setter is used so that bytes do
        // not pass through a string conversion.
        if (value.typeId() == QMetaType::QByteArray)
            FField->SetAsBytes(value.toByteArray());
        else
            FField->SetAsString(value.toString());
        return;
    }
    QString text;
    if (QLineEdit* edit = TextEditor())
        text = edit->text();
    else if (QPlainTextEdit* memo = MemoEditor())
        text = memo->toPlainText();
    else
        return;
    if (ds->State() == TDataSetState::dsBrowse)
        ds->Edit();
    // SetText is the converting setter, so a text that does not fit the field's type is refused
    // here.
    FField->SetText(text);
}

bool TFormDBControlDialog::Confirm() {
    // Answers true when there is nothing to write. The text only reaches the field; posting is
    // left to PostPending or the grid.
    if (!FModified || !FField)
        return true;
    try {
        WriteToField();
    } catch (const std::exception& e) {
        // The text stays as typed and nothing is posted; the user corrects it or clears it.
        ShowExceptionMessage(e);
        if (FControl)
            FControl->setFocus();
        return false;
    }
    // The box shows what the field now holds, which is what a post sends.
    ShowValue();
    return true;
}

// ---- the picture ------------------------------------------------------------------------------

void TFormDBControlDialog::GensunClick() {
    QLabel* image = ImageEditor();
    if (!image)
        return;
    // The label is hidden while the scroll position and its size change, so the intermediate
    // states are not drawn. Scrolling to 0 starts the natural size at the top left corner.
    image->hide();
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    LayoutImage();
    image->show();
}

void TFormDBControlDialog::LayoutImage() {
    QLabel* image = ImageEditor();
    if (!image)
        return;
    // Covers both an empty field and bytes that could not be decoded; only the second shows the
    // text.
    if (FPicture.isNull()) {
        image->setPixmap(QPixmap());
        image->setText(FField && !FPictureBytes.isEmpty() ? QStringLiteral("(表示できない画像)") : QString());
        image->resize(ScrollBox1->viewport()->size());
        return;
    }
    if (ChkGensun->isChecked()) {
        // Natural size: the scroll box scrolls it.
        image->setPixmap(FPicture);
        image->resize(FPicture.size());
    } else {
        const QSize area = ScrollBox1->viewport()->size();
        // The picture is fitted in both directions: 800 x 600 in a 400 x 400 area becomes 400 x
        // 300, and 40 x 30 is enlarged to the same. The label still takes the whole area, so its
        // alignment centres the picture.
        const QSize fit = FPicture.size().scaled(area, Qt::KeepAspectRatio);
        image->setPixmap(FPicture.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->resize(area);
    }
}

void TFormDBControlDialog::resizeEvent(QResizeEvent* event) {
    TCommonForm::resizeEvent(event);
    // Only a fitted picture depends on the window size. Testing the editor first also matters
    // early on, when the check box may not exist yet. Scaling always starts from FPicture, so
    // repeated resizing does not blur it.
    if (ImageEditor() && !ChkGensun->isChecked())
        LayoutImage();
}

// ---- files ------------------------------------------------------------------------------------

QString TFormDBControlDialog::FileFilter() const {
    // Qt separates the filters with two semicolons and preselects the first, so pictures start
    // with all image types and other kinds with all files.
    if (FBlobDataType == TBlobDataType::bdImage)
        return QStringLiteral("すべてのイメージ (*.png *.jpg *.jpeg *.bmp *.gif *.ico *.tif *.tiff *.webp);;"
                              "PNG (*.png);;JPEG (*.jpg *.jpeg);;ビットマップ (*.bmp);;GIF (*.gif);;"
                              "すべてのファイル (*)");
    return QStringLiteral("すべてのファイル (*);;テキスト (*.txt *.csv);;リッチテキスト (*.rtf)");
}

void TFormDBControlDialog::FileOpenExecute() {
    if (!FField)
        return;
    // An installed OnAskFileName replaces the file dialog; its first argument is false for opening
    // and true for saving. An empty name means cancelled.
    const QString name = OnAskFileName
                             ? OnAskFileName(false, FileFilter())
                             : QFileDialog::getOpenFileName(this, QString(), QString(), FileFilter());
    if (!name.isEmpty())
        LoadFromFile(name);
}

void TFormDBControlDialog::FileSaveExecute() {
    if (!FField)
        return;
    const QString name = OnAskFileName
                             ? OnAskFileName(true, FileFilter())
                             : QFileDialog::getSaveFileName(this, QString(), QString(), FileFilter());
    if (name.isEmpty())
        return;
    // A picture is encoded anew in the format of the chosen name, anything else is written as
    // stored.
    if (FBlobDataType == TBlobDataType::bdImage)
        SavePicture(name);
    else
        SaveToFile(name);
}

void TFormDBControlDialog::LoadFromFile(const QString& inFileName) {
    if (!FField || !FField->DataSet())
        return;
    TDataSet* ds = FField->DataSet();
    // The row must be in edit mode before the field takes the file. Nothing is posted here; that
    // happens on closing or when the grid posts. ShowValue then replaces whatever was typed.
    ds->Edit();
    FField->LoadFromFile(inFileName);
    ShowValue();
}

void TFormDBControlDialog::SaveToFile(const QString& inFileName) {
    if (!FField)
        return;
    // Text goes out as the UTF-8 the field holds; anything else as its bytes.
    const QByteArray bytes = FField->IsNull()     ? QByteArray()
                             : TextStored(FField) ? FField->AsString().toUtf8()
                                                  : FField->AsBytes();
    SaveFileAtomically(inFileName, bytes);
}

void TFormDBControlDialog::SavePicture(const QString& inFileName) {
    if (FPicture.isNull())
        throw Exception(QStringLiteral("保存する画像がありません。"));
    // The extension alone picks the format: "photo.JPG" gives "jpg". A name without one, or with
    // one Qt cannot write, is refused before anything is encoded.
    const QByteArray format = QFileInfo(inFileName).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        throw Exception(QStringLiteral("'%1' の形式では画像を保存できません。").arg(inFileName));
    // The picture is encoded in memory first, so a failing encoder leaves an existing target file
    // untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(FPicture.toImage()))
        throw Exception(QStringLiteral("画像を保存できません: %1").arg(writer.errorString()));
    SaveFileAtomically(inFileName, bytes);
}

// ---- closing ----------------------------------------------------------------------------------

bool TFormDBControlDialog::PostPending() {
    // Without a field the source's dataset is used, so a row left in edit mode is still posted. A
    // closed dataset or one in browse state has nothing pending and counts as success.
    TDataSet* ds = FField ? FField->DataSet() : FSource.DataSet();
    if (!ds || !ds->Active() || ds->State() == TDataSetState::dsBrowse)
        return true;
    try {
        // Posting raises deUpdateRecord, where DataEvent would write text still marked as
        // modified; closeEvent calls Confirm first, so by then it is already in the field.
        ds->Post();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
    return true;
}

void TFormDBControlDialog::closeEvent(QCloseEvent* event) {
    // A text that does not convert, or a row that cannot be posted, keeps the dialog open, so the
    // typed value is not lost.
    if (!Confirm() || !PostPending()) {
        // An ignored close also keeps Qt from deleting the dialog.
        event->ignore();
        return;
    }
    TCommonForm::closeEvent(event);
}
