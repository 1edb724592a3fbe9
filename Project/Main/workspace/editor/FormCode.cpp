/*
 * Turns SQL lines into source-code lines and back, and keeps the prefixes and suffixes used for it
 * as named templates. The commands work on two texts: FMotoList, the untouched source lines, and
 * the editor, which shows generated or converted text. Generating reads FMotoList and ends in
 * SetCodeLines, while removal and the quote and marker conversions read the editor and write back
 * to it. The template half moves values between the settings document and the four edit boxes,
 * with SaveTemplate, FillTemplateNames and LoadTemplate calling one another under the FFilling
 * flag.
 */
#include "Project/Main/workspace/editor/FormCode.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int kFormCodeBlockIndent = 5;
const QString kFormCodeDefaultName = QStringLiteral("Delphi");
const QString kFormCodeDefaultLeft = QStringLiteral("Add('");
const QString kFormCodeDefaultRight = QStringLiteral("');");

// Becomes null when the window is destroyed by whatever route, so Instance can then make a new one
// and Existing never returns a dangling pointer.
QPointer<TFormCode> GFormCode;

QString FormCodeDoubleQuote() {
    return QStringLiteral(" \" ");
}

} // namespace

// The order matters: CreateActions needs the tool bar and save button from CreateForm, the
// scroll-bar keeper needs the editor and bars, and ApplySkin passes the skin on to the keeper. The
// combo is connected last; FillTemplateNames has by then loaded the first template through a
// direct call.
TFormCode::TFormCode(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
    CreateActions();
    FEditorScrollBar = std::make_unique<TEditorScrollBar>(Editor1, ScrollBarY, ScrollBarX);
    ApplySkin();
    FillTemplateNames();
    // Fires for every typed character as well as for a pick, so a template loads as soon as the
    // text matches its name. FFilling mutes it while the list is being rebuilt.
    connect(CmbBoxTemplateName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!FFilling)
            LoadTemplate(name);
    });
}

TFormCode::~TFormCode() {
    // The keeper goes before the editor and bars it watches.
    FEditorScrollBar.reset();
}

TFormCode* TFormCode::Instance() {
    if (!GFormCode) {
        GFormCode = new TFormCode(nullptr);
        // The application owns it: it goes when the application quits (a deferred delete would
        // no longer run then).
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, GFormCode.data(),
                             [] { delete GFormCode.data(); });
    }
    return GFormCode;
}

TFormCode* TFormCode::Existing() {
    return GFormCode;
}

// ---- form definition ----

void TFormCode::CreateForm() {
    setObjectName(QStringLiteral("FormCode"));
    setWindowTitle(QStringLiteral("コード生成"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("PnlTop"));
    auto* tl = new QGridLayout(top);
    tl->setContentsMargins(6, 6, 6, 6);
    CmbBoxTemplateName = new QComboBox;
    CmbBoxTemplateName->setObjectName(QStringLiteral("CmbBoxTemplateName"));
    CmbBoxTemplateName->setEditable(true);
    // Pressing Enter on a new name must not add it to the list; names enter the list from the
    // settings, after SaveTemplate has stored them.
    CmbBoxTemplateName->setInsertPolicy(QComboBox::NoInsert);
    CmbBoxTemplateName->setMinimumWidth(160);
    auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EdLeft1 = edit("EdLeft1");
    EdRight1 = edit("EdRight1");
    EdLeft2 = edit("EdLeft2");
    EdRight2 = edit("EdRight2");
    BtnSaveTemplate = new QPushButton(QStringLiteral("保存"));
    BtnSaveTemplate->setObjectName(QStringLiteral("BtnSaveTemplate"));
    tl->addWidget(CmbBoxTemplateName, 0, 0, 2, 1, Qt::AlignVCenter);
    tl->addWidget(new QLabel(QStringLiteral("１行目行頭")), 0, 1);
    tl->addWidget(EdLeft1, 0, 2);
    tl->addWidget(new QLabel(QStringLiteral("行末")), 0, 3);
    tl->addWidget(EdRight1, 0, 4);
    tl->addWidget(new QLabel(QStringLiteral("２行目行頭")), 1, 1);
    tl->addWidget(EdLeft2, 1, 2);
    tl->addWidget(new QLabel(QStringLiteral("行末")), 1, 3);
    tl->addWidget(EdRight2, 1, 4);
    tl->addWidget(BtnSaveTemplate, 0, 5, 2, 1, Qt::AlignVCenter);
    tl->setColumnStretch(2, 1);
    tl->setColumnStretch(4, 1);
    layout->addWidget(top);

    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);

    const TEditorPanel panel = MakeEditorPanel();
    PnlEditor = panel.Panel;
    Editor1 = panel.Editor;
    ScrollBarY = panel.ScrollBarY;
    ScrollBarX = panel.ScrollBarX;
    Editor1->setIndentationWidth(kFormCodeBlockIndent);
    // Equal to the indentation width, so a tab and one indent step cover the same columns.
    Editor1->setTabWidth(kFormCodeBlockIndent);
    // Generated code is no document of the user's: its lines have no saved or modified state.
    Editor1->SetTrackLineStates(false);
    layout->addWidget(PnlEditor, 1);
    // Centred on the screen it opens on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Relies on the resize above: at 760 x 520 the top left corner lies 380 left of and 260
        // above the centre of the available area.
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormCode::CreateActions() {
    ActionList1 = new TActionList(this);
    // Each entry stores the created action through Bind, so the members are null until this call;
    // the save button's connection below uses one of them.
    RegisterCommands(*ActionList1,
                     {
                         {.Id = "ActCodeExec",
                          .Bind = &ActCodeExec,
                          .Caption = QStringLiteral("コード生成"),
                          .Execute = [this] { GenerateFrom(FMotoList); }},
                         {.Id = "ActSingle2ko",
                          .Bind = &ActSingle2ko,
                          .Caption = QStringLiteral(" ’ ２重化"),
                          .Execute =
                              [this] {
                                  // Doubled quotes survive inside a quoted literal: with the
                                  // built-in template, WHERE A = 'x' becomes Add('WHERE A =
                                  // ''x'''); in the editor.
                                  QStringList copy = FMotoList;
                                  for (QString& line : copy)
                                      line.replace(u'\'', QStringLiteral("''"));
                                  GenerateFrom(copy);
                              }},
                         {.Id = "ActDouble2ko",
                          .Bind = &ActDouble2ko,
                          .Caption = FormCodeDoubleQuote() + QStringLiteral("２重化"),
                          .Execute =
                              [this] {
                                  QStringList copy = FMotoList;
                                  for (QString& line : copy)
                                      line.replace(u'"', QStringLiteral("\"\""));
                                  GenerateFrom(copy);
                              }},
                         {.Id = "ActMoto",
                          .Bind = &ActMoto,
                          .Caption = QStringLiteral("元コード表示"),
                          .Execute = [this] { SetCodeLines(FMotoList); }},
                         {.Id = "ActSlice",
                          .Bind = &ActSlice,
                          .Caption = QStringLiteral("整形"),
                          .Execute =
                              [this] {
                                  const QStringList lines = CodeLines();
                                  // An empty editor leaves the source lines as they are instead of
                                  // replacing them with nothing.
                                  if (lines.isEmpty())
                                      return;
                                  QStringList formatted;
                                  SQLSliceStrings(lines, formatted);
                                  FMotoList = formatted;
                              }},
                         {.Id = "ActCodeDelete",
                          .Bind = &ActCodeDelete,
                          .Caption = QStringLiteral("コード除去"),
                          .Execute = [this] { RemoveCode(); }},
                         {.Id = "ActSingle1ko",
                          .Bind = &ActSingle1ko,
                          .Caption = QStringLiteral(" ’ １重化"),
                          .Execute = [this] { ReplaceInText(QStringLiteral("''"), QStringLiteral("'")); }},
                         {.Id = "ActDouble1ko",
                          .Bind = &ActDouble1ko,
                          .Caption = FormCodeDoubleQuote() + QStringLiteral("１重化"),
                          .Execute = [this] { ReplaceInText(QStringLiteral("\"\""), QStringLiteral("\"")); }},
                         {.Id = "ActCoronToAt",
                          .Bind = &ActCoronToAt,
                          .Caption = QStringLiteral(":を@へ"),
                          .Execute =
                              [this] {
                                  // The second pair repairs assignments hit by the first: "x :=
                                  // :id" turns into "x @= @id" and then into "x := @id".
                                  ReplaceInText(QStringLiteral(":"), QStringLiteral("@"),
                                                QStringLiteral("@="), QStringLiteral(":="));
                              }},
                         {.Id = "AcATttoCoron",
                          .Bind = &AcATttoCoron,
                          .Caption = QStringLiteral("@を:へ"),
                          .Execute =
                              [this] {
                                  ReplaceInText(QStringLiteral("@"), QStringLiteral(":"),
                                                QStringLiteral(":="), QStringLiteral("@="));
                              }},
                         {.Id = "ActSaveTemplate",
                          .Bind = &ActSaveTemplate,
                          .Caption = QStringLiteral("保存"),
                          .Execute = [this] { SaveTemplate(); }},
                     });
    AddCommands(ToolBar1, *ActionList1,
                {"ActCodeExec", "ActSingle2ko", "ActDouble2ko", "ActMoto", "-", "ActSlice", "ActCodeDelete",
                 "-", "ActSingle1ko", "ActDouble1ko", "-", "ActCoronToAt", "AcATttoCoron"});
    connect(BtnSaveTemplate, &QPushButton::clicked, this, [this] { ActSaveTemplate->Execute(); });
}

// ---- code ----

void TFormCode::CodeCreateExecute(const QStringList& inLines) {
    // Must come before Execute, because the command generates from FMotoList and not from an
    // argument.
    FMotoList = inLines;
    ActCodeExec->Execute();
}

QStringList TFormCode::CodeLines() const {
    const QString text = Editor1->Text();
    // Empty text gives no lines at all, which lets RemoveCode skip its loop and the format command
    // stop early.
    return text.isEmpty() ? QStringList() : SplitLines(text);
}

void TFormCode::SetCodeLines(const QStringList& inLines) {
    Editor1->setUpdatesEnabled(false);
    // Selecting everything and replacing the selection inside one undo action lets a single undo
    // bring back the previous text. Painting is off meanwhile, so the full selection does not
    // flash up.
    Editor1->beginUndoAction();
    Editor1->selectAll();
    // The break goes between lines and not after the last one, so n source lines give n editor
    // lines without an empty one at the end.
    Editor1->SetSelText(inLines.join(QStringLiteral("\r\n")));
    Editor1->endUndoAction();
    Editor1->setUpdatesEnabled(true);
    Editor1->SetCaretPos(QPoint(0, 0));
    // Brings the bars in line with the top of the text after the caret has moved there.
    if (FEditorScrollBar)
        FEditorScrollBar->SetScrollBar();
}

// Wraps each line in the box texts exactly as typed, blanks included. With the built-in template,
// "SELECT *" and "FROM T" become "Add('SELECT *');" and "Add('FROM T');". A single line uses the
// first pair of boxes alone, and an empty source clears the editor.
void TFormCode::GenerateFrom(const QStringList& inSource) {
    QStringList code;
    code.reserve(inSource.size());
    for (qsizetype i = 0; i < inSource.size(); ++i)
        code << (i == 0 ? EdLeft1->text() + inSource[i] + EdRight1->text()
                        : EdLeft2->text() + inSource[i] + EdRight2->text());
    SetCodeLines(code);
}

// Undoes GenerateFrom's wrapping by position, so the boxes must hold the template the code was
// made with. Doubled quotes stay doubled; the separate commands reduce them.
void TFormCode::RemoveCode() {
    QStringList lines = CodeLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // Trimmed like the line, since a prefix with leading blanks could never match a line that
        // has lost its own.
        const QString left = (i == 0 ? EdLeft1 : EdLeft2)->text().trimmed();
        const QString right = (i == 0 ? EdRight1 : EdRight2)->text().trimmed();
        // Blanks inside the wrapping survive, because nothing is trimmed after the cut: "Add('
        // FROM T');" gives "  FROM T".
        if (!left.isEmpty() && line.startsWith(left))
            line.remove(0, left.size());
        // Tested on what the prefix removal left, so characters already cut cannot count towards
        // the suffix.
        if (!right.isEmpty() && line.endsWith(right))
            line.chop(right.size());
        lines[i] = line;
    }
    SetCodeLines(lines);
}

void TFormCode::ReplaceInText(const QString& before, const QString& after, const QString& before2,
                              const QString& after2) {
    QString text = Editor1->Text();
    // Matches do not overlap and results are not scanned again: reducing '' to ' turns four quotes
    // in a row into two, not one.
    text.replace(before, after);
    if (!before2.isEmpty())
        text.replace(before2, after2);
    // Unchanged text is not written back, which would add an undo step that does nothing and
    // select the whole text.
    if (text == Editor1->Text())
        return;
    Editor1->beginUndoAction();
    Editor1->selectAll();
    Editor1->SetSelText(text);
    Editor1->endUndoAction();
}

// ---- templates ----

TSettingInfo* TFormCode::Settings() const {
    // A settings object given through SetSettings wins over the process-wide one. Both may be
    // null, so the callers test the result.
    return FSettings ? FSettings : SettingInfo;
}

namespace {

// The first template of that name, or a null element.
TXMLTemplateType FormCodeFindTemplate(const TXMLTemplateListType& list, const QString& name) {
    // The comparison is exact and case-sensitive: "delphi" does not find "Delphi".
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i).TargetName() == name)
            return list.Items(i);
    return TXMLTemplateType();
}

} // namespace

void TFormCode::FillTemplateNames() {
    TSettingInfo* settings = Settings();
    if (!settings)
        return;
    const TXMLCodeCreationType cc = settings->IXMLSetting().System().CodeCreation();
    const QString target = GetChildStrDef(cc, QStringLiteral("TargetName"), kFormCodeDefaultName);
    const TXMLTemplateListType list = cc.TemplateList();
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).TargetName();
    // Clearing, adding and setting the text each emit currentTextChanged; unmuted, they would load
    // passing names into the boxes. The single LoadTemplate at the end takes their place.
    FFilling = true;
    CmbBoxTemplateName->clear();
    if (!names.isEmpty()) {
        names.sort();
        CmbBoxTemplateName->addItems(names);
        // Sets the text and not an index, so a target name that is missing from the list is still
        // shown. An empty target falls back to the first name in sort order.
        CmbBoxTemplateName->setEditText(target.isEmpty() ? names.front() : target);
    } else {
        CmbBoxTemplateName->setEditText(target);
    }
    FFilling = false;
    LoadTemplate(CmbBoxTemplateName->currentText());
}

void TFormCode::LoadTemplate(const QString& inName) {
    TSettingInfo* settings = Settings();
    if (inName.isEmpty() || !settings)
        return;
    const TXMLTemplateListType list = settings->IXMLSetting().System().CodeCreation().TemplateList();
    const TXMLTemplateType t = FormCodeFindTemplate(list, inName);
    // A stored template replaces all four boxes, even where its values are empty.
    if (!t.IsNull()) {
        EdLeft1->setText(t.CodeLeft1());
        EdRight1->setText(t.CodeRight1());
        EdLeft2->setText(t.CodeLeft2());
        EdRight2->setText(t.CodeRight2());
        return;
    }
    if (inName == kFormCodeDefaultName) {
        EdLeft1->setText(kFormCodeDefaultLeft);
        EdLeft2->setText(kFormCodeDefaultLeft);
        EdRight1->setText(kFormCodeDefaultRight);
        EdRight2->setText(kFormCodeDefaultRight);
        // SaveTemplate takes the name from the combo, which already shows inName when the call
        // comes from the combo or from FillTemplateNames. It leads back here through
        // FillTemplateNames, but the template is then found in the list, so the recursion ends
        // after one round.
        SaveTemplate();
    }
}

void TFormCode::SaveTemplate() {
    TSettingInfo* settings = Settings();
    // Copied before FillTemplateNames clears the combo; as the new TargetName it is then what the
    // refilled combo shows.
    const QString name = CmbBoxTemplateName->currentText();
    if (name.isEmpty() || !settings)
        return;
    const TXMLCodeCreationType cc = settings->IXMLSetting().System().CodeCreation();
    const TXMLTemplateListType list = cc.TemplateList();
    TXMLTemplateType t = FormCodeFindTemplate(list, name);
    // An existing template is overwritten in place; a new element is added just for an unknown
    // name, so saving again makes no duplicates.
    if (t.IsNull()) {
        t = list.Add();
        t.SetTargetName(name);
    }
    t.SetCodeLeft1(EdLeft1->text());
    t.SetCodeLeft2(EdLeft2->text());
    t.SetCodeRight1(EdRight1->text());
    t.SetCodeRight2(EdRight2->text());
    cc.SetTargetName(name);
    // Reloading follows a successful save alone. After a failed one the document in memory still
    // holds the changes, and the refill below works from it.
    if (settings->SaveDocument())
        settings->LoadSettei();
    FillTemplateNames();
}

void TFormCode::closeEvent(QCloseEvent* event) {
    // Just the name is kept here; edits in the four boxes that were not saved are not stored.
    if (TSettingInfo* settings = Settings())
        settings->IXMLSetting().System().CodeCreation().SetTargetName(CmbBoxTemplateName->currentText());
    TCommonForm::closeEvent(event);
}

// ---- skin ----

void TFormCode::ApplySkin() {
    // The style module may not exist; the editor then keeps its current look, while the panel
    // colour below is still applied.
    if (ComMod)
        ComMod->ApplySkinSyntaxMemo(Editor1);
    if (FEditorScrollBar)
        FEditorScrollBar->ApplySkin();
    QPalette p = PnlEditor->palette();
    // An invalid header colour leaves the panel's present one in place. The panel fills its own
    // background, so this colour shows in the corner between the two bars.
    if (SkinColors.HeaderColor.isValid())
        p.setColor(QPalette::Window, SkinColors.HeaderColor);
    PnlEditor->setPalette(p);
}
