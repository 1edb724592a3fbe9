/*
 * Edits one stored database connection, ADO or UniDAC, with its table-definition settings, and
 * writes it back to the settings document. LoadConnectionNode reads the XML element into the
 * working values FKeyValusListCommon and FKeyValusList, and GivePageValues hands them to the two
 * type pages. Saving goes the other way: TakePageValues collects the shown page,
 * WriteConnectionNode updates the element, and SaveConnection undoes that when the file cannot be
 * written. FEditConnetionNode is null while the connection has never been saved. The functions at
 * the end run the form modally through RunEditor and give back the connection name.
 */
#include "Project/Main/data-access/ui/ConnectSetteiUnit.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Secret/Secret.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/DialogFilter.h"
#include "Platform/Ui/PropertyInspector.h"
#include "Platform/Ui/RadioGroup.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FrameAdoConnectSettei.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"
#include "Project/Main/data-access/ui/SelectSheetUnit.h"
#include "Project/Main/data-access/ui/TableDefSetteiUnit.h"
#include "Project/Main/data-access/ui/UniConnectSetteiUnit.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The position of a caption is the numeric value of its TTableDefMode: the chooser's index is cast
// to the enum and back. A caption that is moved or inserted without the same change in the enum
// would store another mode than the one shown.
const char* const DefModeCaptions[] = {
    "使用しない",
    "１ファイル完結　１テーブル - １シート（ADO接続）",
    "１ファイル完結　全テーブル - １シート（ADO接続）",
    "１ファイル完結　 （テーブル一覧シート有）",
    "１ファイル完結 　（テーブル一覧シート無）",
    "１ファイル１テーブル （テーブル一覧無し）",
};

// The TableDef key indexes (TSetteiTableDef field order).
enum : int {
    // These indexes go to GetValue, SetValue, TableDefKeyName and TableDefKeyCaption alike, and
    // loading and saving loop over the same range. A number that is out of step would read or
    // write another setting's element.
    tdkMode = 0,
    tdkFolder = 1,
    tdkFile = 2,
    // The one key with two element spellings; loading and saving both treat it apart from the
    // plain loop.
    tdkListSheet = 3,
    tdkJapaneseTableCol = 4,
    tdkSchemaCol = 5,
    tdkTableCol = 6,
    tdkTableCommentCol = 7,
    tdkJapaneseFieldCol = 8,
    tdkFieldCol = 9,
    tdkFieldCommentCol = 10,
    tdkSchemaCell = 11,
    tdkTableNameCell = 12,
    tdkTableJapaneseNameCell = 13,
    tdkTableCommentCell = 14,
    tdkFieldNameCell = 15,
    tdkFieldJapaneseNameCell = 16,
    tdkFieldCommentCell = 17,
};

// In these modes the inspector offers a pick list of sheets and buttons that choose columns from
// the workbook.
bool IsAdoDefMode(TTableDefMode m) {
    return m == TTableDefMode::tdAdo || m == TTableDefMode::tdAdo_1Sheet;
}
// In these modes the inspector takes cell positions as plain text, and the separate settings
// dialog is available.
bool IsWorkbookDefMode(TTableDefMode m) {
    return m == TTableDefMode::tdFileList || m == TTableDefMode::tdFile || m == TTableDefMode::tdFolder;
}

// Splits at LF and drops a CR before it, so both line endings give the same list. For example
// "A=1", CRLF, CRLF, "B=2" gives the two entries "A=1" and "B=2".
QStringList SplitOptionLines(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // Runs after the CR has been cut off, so that a line holding nothing but CR counts as empty
    // too.
    lines.removeAll(QString());
    return lines;
}

// Writes text under parent/key unless the element already holds exactly that text.
void WriteTextIfChanged(const TXmlElement& parent, const QString& key, const QString& text) {
    const TXmlElement child = parent.FindChild(key);
    // A missing element is added even for an empty text; an existing one with the same text is not
    // touched at all.
    if (child.IsNull())
        parent.SetChildText(key, text);
    else if (child.Text() != text)
        child.SetText(text);
}

// True when every password item of the stored UniDAC lines is protected (or empty).
bool UniPasswordsProtected(const TXMLConnectionType& node) {
    for (const QString& line :
         SplitOptionLines(TUnidacConnectionMod::GetUniDacItemLines(node, QStringLiteral("ConnectParam")))) {
        const int eq = int(line.indexOf(u'='));
        // A line without "=" or with nothing before it has no key to judge, so it cannot make the
        // result false.
        if (eq <= 0 || !Secret::IsPasswordKey(line.left(eq).trimmed()))
            continue;
        const QString value = line.mid(eq + 1);
        // An empty password has nothing to protect; one unprotected value is enough to make
        // WriteConnectionNode write the lines again.
        if (!value.isEmpty() && !Secret::IsProtected(value))
            return false;
    }
    return true;
}

// The connection lines as values: a line without a value and a port of 0 say the same as no line
// (the provider's default), so the page's full list matches a shorter stored one.
QMap<QString, QString> UniConnectionValues(const QString& text) {
    // Example: the lines "Server=db", "Port=0" and "Schema=" give the single pair server -> db,
    // the same result as "Server=db" alone.
    QMap<QString, QString> values;
    for (const QString& line : SplitOptionLines(text)) {
        const int eq = int(line.indexOf(u'='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        // The value is taken as written, without trimming, because blanks may belong to it; only
        // the name is trimmed.
        if (value.isEmpty() ||
            (name.compare(QLatin1String("Port"), Qt::CaseInsensitive) == 0 && value == u'0'))
            continue;
        // Names are compared without regard to case, and of two lines with the same name the later
        // one wins. As a map, the result does not depend on the order of the lines.
        values.insert(name.toLower(), value);
    }
    return values;
}

// The ADO counterpart of UniPasswordsProtected. It needs the stored text itself, not the string
// from GetConnectionStr that the page works with.
bool AdoPasswordsProtected(const QString& stored) {
    for (const TAdoConnectionItem& item : AdoSplitConnectionString(stored))
        if (AdoIsPasswordKey(item.Key) && !item.Value.isEmpty() && !Secret::IsProtected(item.Value))
            return false;
    return true;
}

// Asked both when another connection is chosen and when the form closes with edits pending.
const QString kQuestionSave = QStringLiteral("変更を保存しますか？");

// Runs a handler at the edge of a Qt signal: nothing may cross the event loop.
template <class F> void GuardedCall(F&& f) {
    try {
        f();
    } catch (...) {
        // Must stay inside the catch block, since the handler works on the exception being handled
        // there.
        HandleCurrentException();
    }
}

} // namespace

// ---- form definition ----

TFormConnectSettei::TFormConnectSettei(QWidget* AOwner) : TCommonForm(AOwner) {
    // Comes first: the lines below already use the frames and widgets that it creates.
    CreateForm();
    // The editor works on the document as it is on disk: pending changes of others are written
    // first, so a failed save of ours can be told from theirs.
    if (SettingInfo) {
        // A failure here is shown but does not stop the form from opening.
        try {
            SettingInfo->SaveDocument();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    // The option frame gets the address of the form's own working values. FKeyValusList is
    // therefore cleared and refilled in place, never replaced by another object while the frames
    // live.
    FrAdoConnectSettei->FrConnectOption->SetSettei(&FKeyValusList);
    FrAdoConnectSettei->FrConnectOption->OnHintText = [this](const QString& c, const QString& t) {
        ShowHint(c, t);
    };
    // The UniDAC page may have no option frame, so its pointer is tested wherever it is used; the
    // ADO page's frame is used without a test.
    if (FrUniConnectSettei->FrConnectOption) {
        FrUniConnectSettei->FrConnectOption->SetSettei(&FKeyValusList);
        FrUniConnectSettei->FrConnectOption->OnHintText = [this](const QString& c, const QString& t) {
            ShowHint(c, t);
        };
    }
    FrUniConnectSettei->OnHintText = [this](const QString& c, const QString& t) { ShowHint(c, t); };
    SetConnectionTypeShown(TConnectionType::ctUnidac);
}

TFormConnectSettei::~TFormConnectSettei() {
    // The guarded pointer is null when no chooser was made or it is already gone, and delete then
    // does nothing. A chooser deleted here leaves the form's child list, so the base destructor
    // does not delete it again.
    delete FFormSelectSheet.data();
}

// Builds all widgets in code. The actions are made first because the tool bars and the button
// further down take their QAction or caption from them.
void TFormConnectSettei::CreateForm() {
    setObjectName(QStringLiteral("FormConnectSettei"));
    setWindowTitle(QStringLiteral("接続設定"));
    SetCancelOnEscape(true);
    setModal(true);
    resize(820, 660);

    ActionList = new TActionList(this);
    // Makes one action from its name, caption and handler. The handler is copied into OnExecute,
    // so it outlives this method; the handlers capture the form, which owns the action list.
    auto action = [this](const char* name, const char* caption, std::function<void()> run) {
        TAction* a = ActionList->Add(QString::fromLatin1(name));
        a->SetCaption(QString::fromUtf8(caption));
        a->OnExecute = [run](TAction*) { run(); };
        return a;
    };
    // The form closes only after a successful save. FClosing is raised before accept, so that a
    // close event on the way does not ask about saving again.
    ActSave = action("ActSave", "保存", [this] {
        if (ActSaveExecute()) {
            FClosing = true;
            accept();
        }
    });
    ActCancel = action("ActCancel", "ｷｬﾝｾﾙ", [this] { ActCancelExecute(); });
    ActDelete = action("ActDelete", "削除", [this] { ActDeleteExecute(); });
    ActNew = action("ActNew", "新規作成", [this] { ActNewExecute(); });
    ActCopy = action("ActCopy", "コピー作成", [this] { ActCopyExecute(); });
    ActRename = action("ActRename", "接続名変更", [this] { ActRenameExecute(); });
    ActTest = action("ActTest", "テスト", [this] { ActTestExecute(); });
    ActConnection =
        action("ActConnection", "接続設定", [this] { PgCntlMain->setCurrentWidget(TabConnection); });
    // The page is switched first, because CmbDefModeChange shows its hint only while the
    // table-definition page is the current one.
    ActTableDef = action("ActTableDef", "テーブル定義設定", [this] {
        PgCntlMain->setCurrentWidget(TabTableDef);
        CmbDefModeChange();
    });
    ActConnection->SetAutoCheck(true);
    ActTableDef->SetAutoCheck(true);
    ActConnection->SetGroupIndex(1);
    ActTableDef->SetGroupIndex(1);
    ActConnection->SetChecked(true);
    ActTableDefSettei =
        action("ActTableDefSettei", "テーブル定義設定画面", [this] { ActTableDefSetteiExecute(); });
    // Deleting and copying need a chosen entry; the index is -1 when the list is empty.
    ActDelete->OnUpdate = [this](TAction* a) { a->SetEnabled(CmbBoxConnectStr->currentIndex() >= 0); };
    // Copies the handler assigned on the line before, so that line has to stay first.
    ActCopy->OnUpdate = ActDelete->OnUpdate;

    ToolBarTop = new QToolBar(this);
    ToolBarTop->setObjectName(QStringLiteral("ToolBarTop"));
    ToolBarTop->setToolButtonStyle(Qt::ToolButtonTextOnly);
    CmbBoxConnectStr = new QComboBox(ToolBarTop);
    CmbBoxConnectStr->setObjectName(QStringLiteral("CmbBoxConnectStr"));
    CmbBoxConnectStr->setMaxVisibleItems(20);
    CmbBoxConnectStr->setMinimumWidth(220);
    // Keeps the chooser's width independent of its longest name; the minimum width above sets its
    // size.
    CmbBoxConnectStr->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A widget in a QToolBar is shown and hidden through the action that addWidget returns, not
    // through the widget itself. FormShow uses this pointer for that.
    FChooserAction = ToolBarTop->addWidget(CmbBoxConnectStr);
    for (TAction* a : {ActSave, ActCancel, ActDelete, ActNew, ActCopy})
        ToolBarTop->addAction(a->Action());
    // An expanding empty widget, which pushes the rename and test buttons to the right end of the
    // bar.
    auto* spacer = new QWidget(ToolBarTop);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarTop->addWidget(spacer);
    ToolBarTop->addAction(ActRename->Action());
    ToolBarTop->addAction(ActTest->Action());
    // QComboBox sends activated only for a choice made by the user. Changes of the index in code,
    // as while loading, do not come back into the handler.
    connect(CmbBoxConnectStr, &QComboBox::activated, this,
            [this](int) { GuardedCall([this] { CmbBoxConnectStrChange(); }); });

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("設定名："), this));
    LbConnectionName = new QLabel(this);
    LbConnectionName->setObjectName(QStringLiteral("LbConnectionName"));
    QFont bold = LbConnectionName->font();
    bold.setBold(true);
    LbConnectionName->setFont(bold);
    nameRow->addWidget(LbConnectionName, 1);

    auto* toolBarType = new QToolBar(this);
    toolBarType->setObjectName(QStringLiteral("ToolBarType"));
    toolBarType->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBarType->addWidget(new QLabel(QStringLiteral(" 接続方式 "), toolBarType));
    CmbConnectionType = new QComboBox(toolBarType);
    CmbConnectionType->setObjectName(QStringLiteral("CmbConnectionType"));
    // The order is fixed: SetConnectionTypeShown and CmbConnectionTypeChange take index 0 as ADO
    // and index 1 as UniDAC.
    CmbConnectionType->addItem(ConnectionTypeToStr(TConnectionType::ctAdo));
    CmbConnectionType->addItem(ConnectionTypeToStr(TConnectionType::ctUnidac));
    toolBarType->addWidget(CmbConnectionType);
    toolBarType->addSeparator();
    toolBarType->addAction(ActConnection->Action());
    toolBarType->addAction(ActTableDef->Action());
    connect(CmbConnectionType, &QComboBox::activated, this,
            [this](int) { GuardedCall([this] { CmbConnectionTypeChange(); }); });

    PgCntlMain = new QStackedWidget(this);
    PgCntlMain->setObjectName(QStringLiteral("PgCntlMain"));
    // Made without a parent; the stacked widget takes ownership when the page is added to it
    // below.
    TabConnection = new QWidget;
    TabConnection->setObjectName(QStringLiteral("TabConnection"));
    PgCntlConnection = new QStackedWidget(TabConnection);
    PgCntlConnection->setObjectName(QStringLiteral("PgCntlConnection"));
    TabAdoSettei = new QWidget;
    TabAdoSettei->setObjectName(QStringLiteral("TabAdoSettei"));
    FrAdoConnectSettei = new TFrameAdoConnectSettei(TabAdoSettei);
    auto* adoLayout = new QVBoxLayout(TabAdoSettei);
    adoLayout->setContentsMargins(0, 0, 0, 0);
    adoLayout->addWidget(FrAdoConnectSettei);
    TabUnidacSettei = new QWidget;
    TabUnidacSettei->setObjectName(QStringLiteral("TabUnidacSettei"));
    FrUniConnectSettei = new TFormUniConnectSettei(TabUnidacSettei);
    auto* uniLayout = new QVBoxLayout(TabUnidacSettei);
    uniLayout->setContentsMargins(0, 0, 0, 0);
    uniLayout->addWidget(FrUniConnectSettei);
    PgCntlConnection->addWidget(TabAdoSettei);
    PgCntlConnection->addWidget(TabUnidacSettei);
    auto* connLayout = new QVBoxLayout(TabConnection);
    connLayout->setContentsMargins(0, 0, 0, 0);
    connLayout->addWidget(PgCntlConnection);

    TabTableDef = new QWidget;
    TabTableDef->setObjectName(QStringLiteral("TabTableDef"));
    CmbDefMode = new QComboBox(TabTableDef);
    CmbDefMode->setObjectName(QStringLiteral("CmbDefMode"));
    // Adding in array order is what makes the index equal to the mode's number.
    for (const char* c : DefModeCaptions)
        CmbDefMode->addItem(QString::fromUtf8(c));
    // The chosen mode is stored as text before CmbDefModeChange runs, because ApplyTableDefMode
    // reads that text again and sets the chooser from it. The other way round the chooser would
    // jump back to the old mode.
    connect(CmbDefMode, &QComboBox::activated, this, [this](int) {
        GuardedCall([this] {
            FKeyValusListCommon.TableDef.TableDefMode =
                TableDefModeToStr(TTableDefMode(CmbDefMode->currentIndex()));
            FModified = true;
            CmbDefModeChange();
        });
    });
    BtnTableDefSettei = new QPushButton(ActTableDefSettei->Caption(), TabTableDef);
    BtnTableDefSettei->setObjectName(QStringLiteral("BtnTableDefSettei"));
    // Inside a QDialog a push button is an auto-default button unless told otherwise, and Enter in
    // a field could then press it.
    BtnTableDefSettei->setAutoDefault(false);
    connect(BtnTableDefSettei, &QPushButton::clicked, this, [this] { ActTableDefSettei->Execute(); });
    JvInspector1 = new TPropertyInspector(TabTableDef);
    JvInspector1->setObjectName(QStringLiteral("JvInspector1"));
    JvInspector1->OnItemSelected = [this](int item) { TableDefItemSelected(item); };
    // Only the flag is set here; the value itself reaches FKeyValusListCommon through the setters
    // that BuildTableDefInspector gives to the rows.
    JvInspector1->OnItemValueChanged = [this](int) { FModified = true; };
    auto* defRow = new QHBoxLayout;
    defRow->addWidget(new QLabel(QStringLiteral("テーブル定義形式"), TabTableDef));
    defRow->addWidget(CmbDefMode, 1);
    defRow->addWidget(BtnTableDefSettei);
    auto* defLayout = new QVBoxLayout(TabTableDef);
    defLayout->addLayout(defRow);
    defLayout->addWidget(JvInspector1, 1);
    PgCntlMain->addWidget(TabConnection);
    PgCntlMain->addWidget(TabTableDef);

    LbHint = new QLabel(this);
    LbHint->setObjectName(QStringLiteral("LbHint"));
    LbHint->setFont(bold);
    MmMain = new QPlainTextEdit(this);
    MmMain->setObjectName(QStringLiteral("MmMain"));
    MmMain->setReadOnly(true);
    MmMain->setFixedHeight(96);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ToolBarTop);
    layout->addLayout(nameRow);
    layout->addWidget(toolBarType);
    layout->addWidget(PgCntlMain, 1);
    layout->addWidget(LbHint);
    layout->addWidget(MmMain);
}

// ---- showing and loading ----

void TFormConnectSettei::SetEditConnetionName(const QString& v) {
    // The name and the node are two alternative ways to say what to edit, so setting one clears
    // the other. FormShow looks at the node first, and a node left over would win over the name.
    FEditConnetionName = v;
    FConnectionNode = TXMLConnectionType();
}

void TFormConnectSettei::SetConnectionNode(const TXMLConnectionType& node) {
    // Counterpart of SetEditConnetionName: with a node set, FormShow loads exactly this element
    // and hides the chooser.
    FConnectionNode = node;
    FEditConnetionName.clear();
}

QString TFormConnectSettei::CurrentConnectionName() const {
    // Gives the name in the working values, which after a rename may not be saved yet.
    return FKeyValusListCommon.ConnectionName;
}

bool TFormConnectSettei::Modified() const {
    // The form's flag covers the name, the type and the table definition; the two pages and their
    // option frames keep flags of their own. Whatever saves or loads has to reset all of them, or
    // the form would go on asking about saving.
    return FModified || FrAdoConnectSettei->FrConnectOption->Modified() ||
           (FrUniConnectSettei->FrConnectOption && FrUniConnectSettei->FrConnectOption->Modified()) ||
           FrAdoConnectSettei->Modified() || FrUniConnectSettei->Modified();
}

// Prepares the form before the modal loop starts. FClosing is reset because an earlier showing
// leaves it true, which would let the form close without a question.
int TFormConnectSettei::ShowModal() {
    FormShow();
    FClosing = false;
    const int r = exec();
    return r == QDialog::Accepted ? mrOk : mrCancel;
}

// Returns 3 when the name is already used and 2 when the name prompt was left without an answer;
// the form is not shown in either case. Otherwise the result is that of ShowModal.
int TFormConnectSettei::ShowModalNew() {
    QString name;
    bool inUse = false;
    if (!AskNewName(QStringLiteral("新規接続"), QStringLiteral("接続名を入力してください"), name, inUse))
        return inUse ? 3 : 2;
    SetEditConnetionName(name);
    // Makes FormShow take its first branch, where the new connection is started under the name set
    // just before.
    FShowNewMode = true;
    FKeyValusListCommon.TableDef.TableDefMode = TableDefModeToStr(TTableDefMode::tdNon);
    return ShowModal();
}

// Has three starting points, tested in this order: a new connection, a given element, and the list
// of saved connections. The first two edit one fixed connection and therefore hide the chooser.
void TFormConnectSettei::FormShow() {
    FrAdoConnectSettei->FormShow();
    // The list is filled before the branches, since StartNewConnection appends its entry at the
    // end and selects it.
    CmbBoxConnectStr->clear();
    if (SettingInfo)
        CmbBoxConnectStr->addItems(SettingInfo->ConnectList());
    if (FShowNewMode) {
        FChooserAction->setVisible(false);
        for (TAction* a : {ActNew, ActCopy, ActDelete})
            a->SetVisible(false);
        StartNewConnection(FEditConnetionName, false);
        return;
    }
    if (!FConnectionNode.IsNull()) {
        FChooserAction->setVisible(false);
        for (TAction* a : {ActNew, ActCopy})
            a->SetVisible(false);
        LoadConnectionNode(FConnectionNode);
        return;
    }
    FChooserAction->setVisible(true);
    for (TAction* a : {ActNew, ActCopy, ActDelete})
        a->SetVisible(true);
    // Without a given name the name of the connection kept in the system settings is taken.
    QString wanted = FEditConnetionName;
    if (wanted.isEmpty() && SettingInfo)
        wanted = SettingInfo->IXMLSetting().System().ConnectedName();
    // When nothing matches exactly, the selection stays where filling the list put it: Qt selects
    // the first entry added to an empty combo box. The first connection is loaded then, and the
    // values are just reset if the list is empty.
    const int index = CmbBoxConnectStr->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        CmbBoxConnectStr->setCurrentIndex(index);
    if (CmbBoxConnectStr->currentIndex() >= 0 && SettingInfo)
        LoadConnectionNode(SettingInfo->GetConnectionXMLNode(CmbBoxConnectStr->currentText(), false));
    else
        ResetValues();
}

// Sets the defaults of a new connection, which are also the base for loading: LoadConnectionNode
// overwrites just what the element holds. An element without "AsyncExecute", for example, ends up
// with true.
void TFormConnectSettei::ResetValues() {
    FKeyValusListCommon.Clear();
    FKeyValusList.Clear();
    FKeyValusList.SetteiADO.IsolationLevel = QStringLiteral("ilCursorStability");
    FKeyValusList.SetteiUniDac.IsolationLevel = QStringLiteral("ilReadCommitted");
    FKeyValusList.SetteiUniDac.WhereAll = false;
    FKeyValusList.SetteiUniDac.AsyncExecute = true;
    FConnectionType = TConnectionType::ctUnidac;
    // Has to follow the assignments above, because the pages receive the values as they are at
    // this moment.
    GivePageValues();
    LbConnectionName->clear();
}

// Starts from the defaults, reads the element over them, then passes the result to the pages, and
// clears the modified flags at the end. A null element leaves the defaults in place.
void TFormConnectSettei::LoadConnectionNode(const TXMLConnectionType& node) {
    ResetValues();
    // Remembers the element that SaveConnection will write to; null makes it create a new one.
    FEditConnetionNode = node;
    if (!node.IsNull()) {
        // Reading never adds elements: a value that is not there stays absent until it is saved.
        FKeyValusListCommon.SetValue(0, node.FindChild(QStringLiteral("ConnectionType")).Text());
        FKeyValusListCommon.SetValue(1, node.FindChild(QStringLiteral("ConnectionName")).Text());
        const TXMLTableDefType td = node.TableDef();
        if (!td.IsNull()) {
            for (int i = 0; i < TableDefKeyCount; ++i) {
                // The list sheet is read under its older spelling too, so that saving never
                // writes an empty value over it.
                if (i == tdkListSheet) {
                    if (td.HasChild(TableDefKeyName(i)) || td.HasChild(QStringLiteral("TabeleListSheetName")))
                        FKeyValusListCommon.TableDef.SetValue(i, td.TableListSheetName());
                } else if (td.HasChild(TableDefKeyName(i))) {
                    FKeyValusListCommon.TableDef.SetValue(i, td.FindChild(TableDefKeyName(i)).Text());
                }
            }
        }
        // An element that names no type counts as ADO. A type that yields ctNon becomes UniDAC
        // instead, since the form has pages for these two only.
        if (FKeyValusListCommon.ConnectionType.isEmpty()) {
            FKeyValusListCommon.ConnectionType = ConnectionTypeToStr(TConnectionType::ctAdo);
            FConnectionType = TConnectionType::ctAdo;
        } else {
            FConnectionType = StrToConnectionType(FKeyValusListCommon.ConnectionType);
            if (FConnectionType == TConnectionType::ctNon)
                FConnectionType = TConnectionType::ctUnidac;
            try {
                if (FConnectionType == TConnectionType::ctAdo) {
                    FKeyValusList.SetteiADO.ADOConnectionString = TAdoConnectionMod::GetConnectionStr(node);
                    FKeyValusList.SetteiADO.Catalog = node.FindChild(QStringLiteral("Catalog")).Text();
                    FKeyValusList.SetteiADO.Schema = node.FindChild(QStringLiteral("Schema")).Text();
                } else {
                    TSetteiUniDac& u = FKeyValusList.SetteiUniDac;
                    u.UniDacConnectionString = TUnidacConnectionMod::GetConnectionStr(node);
                    u.UniDacSpecificOptionsStringConnection =
                        TUnidacConnectionMod::GetSpecificOptionsStrConnection(node);
                    u.UniDacSpecificOptionsStringDataSet =
                        TUnidacConnectionMod::GetSpecificOptionsStrDataSet(node);
                    u.UniDacSpecificOptionsStringBulkInsert =
                        TUnidacConnectionMod::GetSpecificOptionsStrBulkInsert(node);
                    u.Catalog = node.FindChild(QStringLiteral("Catalog")).Text();
                    u.Schema = node.FindChild(QStringLiteral("Schema")).Text();
                    const TXmlElement uni = node.FindChild(QStringLiteral("UniDAC"));
                    if (!uni.IsNull()) {
                        // The flag is read only when its element exists; otherwise the default
                        // from ResetValues stays, not whatever the getter gives for a missing
                        // element.
                        if (uni.HasChild(QStringLiteral("WhereAll")))
                            u.WhereAll = TUnidacConnectionMod::GetWhereAll(node);
                        if (uni.HasChild(QStringLiteral("AsyncExecute")))
                            u.AsyncExecute = TUnidacConnectionMod::GetAsyncExec(node);
                    }
                }
            } catch (const std::exception& e) {
                // A damaged protected password: the rest of the connection is still shown.
                ShowExceptionMessage(e);
            }
        }
        // Starts at 2 like the loop in WriteConnectionNode, so that both cover the same keys. A
        // missing element leaves the value as it is.
        for (int i = 2; i < SetteiKeyCount; ++i)
            if (node.HasChild(SetteiKeyName(i)))
                FKeyValusList.SetValue(i, node.FindChild(SetteiKeyName(i)).Text());
        // The level is kept per connection type, and an empty answer leaves that type's default
        // from ResetValues.
        const QString level = TCustomConnectionMod::GetIsolationLevelNodeStr(node, FConnectionType);
        if (!level.isEmpty()) {
            if (FConnectionType == TConnectionType::ctAdo)
                FKeyValusList.SetteiADO.IsolationLevel = level;
            else
                FKeyValusList.SetteiUniDac.IsolationLevel = level;
        }
    }
    // The name as it stands in the document. It stays unchanged while the user renames, so that
    // AfterSaved can still find connections known under the old name.
    FLoadedName = FKeyValusListCommon.ConnectionName;
    GivePageValues();
    LbConnectionName->setText(FKeyValusListCommon.ConnectionName);
    SetConnectionTypeShown(FConnectionType);
    ApplyTableDefMode();
    // The chooser's position that belongs to the loaded values; CmbBoxConnectStrChange returns to
    // it when a save is refused.
    FCombIndex = CmbBoxConnectStr->currentIndex();
    FModified = false;
    // Comes last: it shows the loaded options in the inspectors and clears the flags of the option
    // frames.
    RefreshOptionInspectors();
}

// Fills both pages whatever the type is, so that nothing of the connection shown before remains on
// the hidden one.
void TFormConnectSettei::GivePageValues() {
    FrAdoConnectSettei->SetConnectionString(FKeyValusList.SetteiADO.ADOConnectionString);
    FrAdoConnectSettei->SetCatalog(FKeyValusList.SetteiADO.Catalog);
    FrAdoConnectSettei->SetSchema(FKeyValusList.SetteiADO.Schema);
    // Reset after the setters, so that filling the page does not count as an edit by the user.
    FrAdoConnectSettei->SetModified(false);
    const TSetteiUniDac& u = FKeyValusList.SetteiUniDac;
    TFormUniConnectSettei* f = FrUniConnectSettei;
    f->SetConnectionString(u.UniDacConnectionString);
    f->SetSpecificOptionsStringConnection(u.UniDacSpecificOptionsStringConnection);
    f->SetSpecificOptionsStringDataSet(u.UniDacSpecificOptionsStringDataSet);
    f->SetSpecificOptionsStringBulkInsert(u.UniDacSpecificOptionsStringBulkInsert);
    f->SetCatalog(u.Catalog);
    f->SetSchema(u.Schema);
    f->SetWhereAll(u.WhereAll);
    f->SetAsyncExec(u.AsyncExecute);
    f->FormShow();
    // Also after FormShow of the page, for the same reason as on the ADO page.
    f->SetModified(false);
}

// Reads the page of the current type into the working values; the other type's values stay as they
// are. Saving passes true for inCheck, while switching the type and copying pass false.
void TFormConnectSettei::TakePageValues(bool inCheck) {
    // The ADO page has no checking step, so inCheck makes no difference for it.
    if (FConnectionType == TConnectionType::ctAdo) {
        FKeyValusList.SetteiADO.ADOConnectionString = FrAdoConnectSettei->ConnectionString();
        FKeyValusList.SetteiADO.Catalog = FrAdoConnectSettei->Catalog();
        FKeyValusList.SetteiADO.Schema = FrAdoConnectSettei->Schema();
        return;
    }
    TFormUniConnectSettei* f = FrUniConnectSettei;
    // Runs before the first value is taken. If it raises, the UniDAC values held so far are still
    // complete and unchanged.
    f->Finish(!inCheck); // a refused value or a cancelled question raises EAbort
    TSetteiUniDac& u = FKeyValusList.SetteiUniDac;
    u.UniDacConnectionString = f->ConnectionString();
    u.UniDacSpecificOptionsStringConnection = f->SpecificOptionsStringConnection();
    u.UniDacSpecificOptionsStringDataSet = f->SpecificOptionsStringDataSet();
    u.UniDacSpecificOptionsStringBulkInsert = f->SpecificOptionsStringBulkInsert();
    u.Catalog = f->Catalog();
    u.Schema = f->Schema();
    u.WhereAll = f->WhereAll();
    u.AsyncExecute = f->AsyncExec();
}

void TFormConnectSettei::SetConnectionTypeShown(TConnectionType type) {
    // Anything that is not ADO is shown as UniDAC. FConnectionType, the type chooser and the
    // visible page are set together here so that they cannot disagree.
    FConnectionType = type == TConnectionType::ctAdo ? TConnectionType::ctAdo : TConnectionType::ctUnidac;
    CmbConnectionType->setCurrentIndex(FConnectionType == TConnectionType::ctAdo ? 0 : 1);
    PgCntlConnection->setCurrentWidget(FConnectionType == TConnectionType::ctAdo ? TabAdoSettei
                                                                                 : TabUnidacSettei);
}

void TFormConnectSettei::RefreshOptionInspectors() {
    std::vector<TFrameConnectOption*> frames{FrAdoConnectSettei->FrConnectOption};
    if (FrUniConnectSettei->FrConnectOption)
        frames.push_back(FrUniConnectSettei->FrConnectOption);
    for (TFrameConnectOption* f : frames) {
        // The frame is bound to the working values again before it is redrawn, because loading or
        // switching has changed them since.
        f->SetSettei(&FKeyValusList);
        f->Inspector()->SelectFirst();
        f->DoOnChange();
        // This drops the mark of an edit made earlier in the frame. A caller that keeps such edits
        // has to raise FModified itself, as StartNewConnection and CmbConnectionTypeChange do.
        f->SetModified(false);
    }
}

void TFormConnectSettei::ShowHint(const QString& caption, const QString& text) {
    LbHint->setText(caption);
    MmMain->setPlainText(text);
}

// ---- choosing, creating, copying, renaming, deleting ----

bool TFormConnectSettei::NameInUse(const QString& name) const {
    // Asks with false as the second argument, so the search does not create the element it looks
    // for. Without settings no name counts as used.
    return SettingInfo && !SettingInfo->GetConnectionXMLNode(name, false).IsNull();
}

// A false result has two meanings, told apart by inUse: true when the name is taken, which the
// user has already been told, and false when the prompt was cancelled. In both cases name is left
// unchanged. An empty name is not refused here but in SaveConnection.
bool TFormConnectSettei::AskNewName(const QString& caption, const QString& prompt, QString& name,
                                    bool& inUse) {
    inUse = false;
    QString value;
    if (!MyInputQuery(caption, prompt, value))
        return false;
    if (NameInUse(value)) {
        inUse = true;
        MyMessageDlg(value + QStringLiteral("は既に使われています"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return false;
    }
    name = value;
    return true;
}

void TFormConnectSettei::StartNewConnection(const QString& name, bool copy) {
    // Happens before the list is changed, so an EAbort from the page leaves the chooser and the
    // loaded connection as they were.
    if (copy) // the values shown on the pages become the copy's
        TakePageValues(false);
    {
        const QSignalBlocker block(CmbBoxConnectStr);
        CmbBoxConnectStr->addItem(name);
        // The new entry is the last one, hence count minus one; with three entries after adding,
        // index 2 is selected.
        CmbBoxConnectStr->setCurrentIndex(CmbBoxConnectStr->count() - 1);
    }
    if (!copy) {
        // Clears the name along with the other values, which is why the name is assigned only
        // after this branch.
        ResetValues();
        SetConnectionTypeShown(FConnectionType);
    }
    FKeyValusListCommon.ConnectionName = name;
    LbConnectionName->setText(name);
    // A null element marks the connection as never saved: SaveConnection creates its element, and
    // CmbBoxConnectStrChange knows that it can drop the entry.
    FEditConnetionNode = TXMLConnectionType();
    // With no old name, AfterSaved does not match any connection by name.
    FLoadedName.clear();
    ApplyTableDefMode();
    RefreshOptionInspectors();
    FCombIndex = CmbBoxConnectStr->currentIndex();
    // A new or copied connection counts as changed from the start, so leaving it untouched still
    // brings up the question.
    FModified = true;
}

void TFormConnectSettei::ActNewExecute() {
    QString name;
    bool inUse = false;
    if (AskNewName(QStringLiteral("新規接続"), QStringLiteral("接続名を入力してください"), name, inUse))
        StartNewConnection(name, false);
}

void TFormConnectSettei::ActCopyExecute() {
    QString name;
    bool inUse = false;
    if (AskNewName(QStringLiteral("新規接続"), QStringLiteral("接続名を入力してください"), name, inUse))
        StartNewConnection(name, true);
}

// Changes just the working name and the label. The document receives the name on saving, and
// FLoadedName keeps the old one until then.
void TFormConnectSettei::ActRenameExecute() {
    QString value = FKeyValusListCommon.ConnectionName;
    if (!MyInputQuery(QStringLiteral("設定名を入力してください。"), QStringLiteral("設定名"), value))
        return;
    if (value == FKeyValusListCommon.ConnectionName)
        return;
    if (NameInUse(value)) {
        MyMessageDlg(value + QStringLiteral("は既に使われています"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    FKeyValusListCommon.ConnectionName = value;
    LbConnectionName->setText(value);
    FModified = true;
}

// Goes through the registered connection objects and compares names exactly. Entries of another
// class or without connection information are passed over.
bool TFormConnectSettei::ConnectionInUse(const QString& name) const {
    TConnectionModList& mods = ConnectionModList();
    for (int i = 0; i < mods.Count(); ++i) {
        auto* mod = dynamic_cast<TCustomConnectionMod*>(mods.Items(i));
        if (mod && mod->ConnectionInfo() && mod->ConnectionInfo()->ConnectionName() == name)
            return true;
    }
    return false;
}

void TFormConnectSettei::ActDeleteExecute() {
    const QString name = CmbBoxConnectStr->currentText();
    if (CmbBoxConnectStr->currentIndex() < 0 || !SettingInfo)
        return;
    // Tested before the question, so that the user is not asked to confirm something that would be
    // refused.
    if (ConnectionInUse(name)) {
        MyMessageDlg(QStringLiteral("現在使用されている接続です。\r\n削除できません。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    if (MyMessageDlg(name + QStringLiteral(" を削除してよろしいですか？"), TMsgDlgType::mtConfirmation,
                     mbOKCancel) != mrOk)
        return;
    // A connection that was never saved has no element, so only its list entry goes. When the
    // document refuses the deletion, the entry stays.
    if (NameInUse(name) && !SettingInfo->DeleteConnectionNode(name))
        return;
    CmbBoxConnectStr->removeItem(CmbBoxConnectStr->currentIndex());
    if (CmbBoxConnectStr->count() > 0) {
        // The first remaining connection takes the place of the deleted one; loading it also sets
        // FCombIndex to the new position.
        CmbBoxConnectStr->setCurrentIndex(0);
        LoadConnectionNode(SettingInfo->GetConnectionXMLNode(CmbBoxConnectStr->currentText(), false));
    } else {
        // With the list empty, the form must not hold on to the deleted element, or a save would
        // write into it.
        FEditConnetionNode = TXMLConnectionType();
        ResetValues();
        FModified = false;
    }
}

void TFormConnectSettei::CmbBoxConnectStrChange() {
    // Choosing the entry that is already loaded must not read it again, since that would throw
    // away the edits.
    if (CmbBoxConnectStr->currentIndex() == FCombIndex)
        return;
    // At this point the chooser shows the new entry while the working values still belong to the
    // old one. A save here therefore writes the old connection.
    if (Modified()) {
        const int answer = MyMessageDlg(kQuestionSave, TMsgDlgType::mtConfirmation, mbYesNo);
        if (answer == mrYes && !SaveConnection()) {
            // The save was refused, so the chooser goes back to the connection whose values are
            // still on the pages.
            const QSignalBlocker block(CmbBoxConnectStr);
            CmbBoxConnectStr->setCurrentIndex(FCombIndex);
            return;
        }
        // An unsaved new or copied connection was never written: its name leaves the list.
        if (answer != mrYes && FEditConnetionNode.IsNull() && FCombIndex >= 0 &&
            !NameInUse(CmbBoxConnectStr->itemText(FCombIndex))) {
            // The chosen name is kept before the removal. Taking out an entry can shift the
            // positions after it, so the choice is found again by its text and not by its old
            // index.
            const QString chosen = CmbBoxConnectStr->currentText();
            const QSignalBlocker block(CmbBoxConnectStr);
            CmbBoxConnectStr->removeItem(FCombIndex);
            CmbBoxConnectStr->setCurrentIndex(
                CmbBoxConnectStr->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    }
    if (SettingInfo)
        LoadConnectionNode(SettingInfo->GetConnectionXMLNode(CmbBoxConnectStr->currentText(), false));
}

void TFormConnectSettei::CmbConnectionTypeChange() {
    // The index is read by the order in which CreateForm added the two types.
    const TConnectionType chosen =
        CmbConnectionType->currentIndex() == 0 ? TConnectionType::ctAdo : TConnectionType::ctUnidac;
    if (chosen == FConnectionType)
        return;
    ShowHint(QString(), QString());
    // Must run while FConnectionType still names the old type, because TakePageValues reads the
    // page by it. After the switch below it would read the other page and lose what was typed.
    TakePageValues(false);
    SetConnectionTypeShown(chosen);
    FKeyValusListCommon.ConnectionType = ConnectionTypeToStr(chosen);
    FModified = true;
    RefreshOptionInspectors();
    // The refresh has cleared the flags of the option frames, so from here the form's flag alone
    // stands for the edits made in them.
    FModified = true;
    if (chosen == TConnectionType::ctUnidac)
        FrUniConnectSettei->SetComment();
}

void TFormConnectSettei::ActTestExecute() {
    if (FConnectionType == TConnectionType::ctAdo)
        FrAdoConnectSettei->ActTestExecute();
    else
        FrUniConnectSettei->DoTestConnection();
}

// ---- saving ----

bool TFormConnectSettei::ActSaveExecute() {
    return SaveConnection();
}

// Writes the working values to the document and the file. Returns false, and leaves the form open
// with its edits, when the name is missing or taken, a page refuses its values, or the file cannot
// be written.
bool TFormConnectSettei::SaveConnection() {
    const QString name = FKeyValusListCommon.ConnectionName;
    if (LbConnectionName->text().isEmpty() || name.isEmpty()) {
        MyMessageDlg(QStringLiteral("接続名を設定してください。"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    if (!SettingInfo)
        return false;
    TWaitCursor wait;
    // Text still in an open cell editor has not reached the working values yet. It is stored
    // first, or the last entry typed before the save would be missing.
    JvInspector1->StoreEditor();
    FrAdoConnectSettei->FrConnectOption->Inspector()->StoreEditor();
    if (FrUniConnectSettei->FrConnectOption)
        FrUniConnectSettei->FrConnectOption->Inspector()->StoreEditor();
    try {
        TakePageValues(true);
    } catch (const EAbort&) {
        // EAbort means that the user or a check stopped the save on the page, so nothing more is
        // shown. Other exceptions pass on to the caller.
        return false;
    }
    FKeyValusListCommon.ConnectionType = ConnectionTypeToStr(FConnectionType);

    TXMLConnectionType node = FEditConnetionNode;
    const bool created = node.IsNull();
    const TXMLConnectionType sameName = SettingInfo->GetConnectionXMLNode(name, false);
    // The name is refused when another element already has it. A new connection collides with any
    // match, an existing one only if the match is not its own element, so saving under an
    // unchanged name passes.
    if ((created && !sameName.IsNull()) || (!created && !sameName.IsNull() && sameName != node)) {
        MyMessageDlg(name + QStringLiteral(" は既に使われています"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return false;
    }
    // Taken before WriteConnectionNode changes anything; a detached copy is not affected by those
    // changes. A new element needs none, as it is simply removed again on failure.
    TXmlElement snapshot;
    if (created)
        node = SettingInfo->GetConnectionXMLNode(name, true);
    else
        snapshot = node.CloneDetached();
    WriteConnectionNode(node);
    if (!SettingInfo->SaveDocument()) {
        // The file keeps its old content; so does the document, so that no later save writes
        // what this one could not.
        if (created)
            node.ParentElement().RemoveChild(node);
        else
            node.RestoreFrom(snapshot);
        return false;
    }
    // The list of names is rebuilt only after the file has been written, so it does not show a
    // name whose save failed.
    SettingInfo->GetConnectListFromXML();
    // Copied before FLoadedName is overwritten below; AfterSaved needs the name from before the
    // save.
    const QString oldName = FLoadedName;
    // From now on the connection has an element, so the next save updates it instead of creating a
    // second one.
    FEditConnetionNode = node;
    FLoadedName = name;
    FModified = false;
    FrAdoConnectSettei->FrConnectOption->SetModified(false);
    FrAdoConnectSettei->SetModified(false);
    FrUniConnectSettei->SetModified(false);
    if (FrUniConnectSettei->FrConnectOption)
        FrUniConnectSettei->FrConnectOption->SetModified(false);
    AfterSaved(node, oldName);
    return true;
}

// Changes only what differs, so that a save without edits leaves the element's texts as they are.
// The common settings are always compared; of the two type sections only the one of the current
// type is written.
void TFormConnectSettei::WriteConnectionNode(const TXMLConnectionType& node) {
    WriteTextIfChanged(node, QStringLiteral("ConnectionType"), FKeyValusListCommon.ConnectionType);
    WriteTextIfChanged(node, QStringLiteral("ConnectionName"), FKeyValusListCommon.ConnectionName);
    // ChildNode and not FindChild: the values below need an element to go into even if the
    // connection had no table definition so far.
    const TXmlElement td = node.ChildNode(QStringLiteral("TableDef"));
    for (int i = 0; i < TableDefKeyCount; ++i) {
        QString value;
        FKeyValusListCommon.TableDef.GetValue(i, value);
        // Only an unchanged value is left under the older spelling; a different one is written
        // under the current name.
        if (i == tdkListSheet && !td.HasChild(TableDefKeyName(i)) &&
            td.HasChild(QStringLiteral("TabeleListSheetName")) &&
            td.FindChild(QStringLiteral("TabeleListSheetName")).Text() == value)
            continue; // unchanged, under its older spelling
        WriteTextIfChanged(td, TableDefKeyName(i), value);
    }
    for (int i = 2; i < SetteiKeyCount; ++i) {
        QString mine;
        FKeyValusList.GetValue(i, mine);
        const TXmlElement existing = node.FindChild(SetteiKeyName(i));
        if (!existing.IsNull()) {
            // The same value written differently ("true", "-1") keeps its text.
            TSettei parsed;
            // The stored text goes through the same parsing and formatting as the form's value, so
            // the comparison is between values and not between spellings.
            parsed.SetValue(i, existing.Text());
            QString same;
            parsed.GetValue(i, same);
            if (same == mine)
                continue;
        }
        WriteTextIfChanged(node, SetteiKeyName(i), mine);
    }
    // The text of the type is also the name of the element that holds that type's settings.
    const QString type = ConnectionTypeToStr(FConnectionType);
    if (FConnectionType == TConnectionType::ctAdo) {
        const TSetteiADO& a = FKeyValusList.SetteiADO;
        const TXmlElement ado = node.FindChild(type);
        const QString stored =
            ado.IsNull() ? QString() : ado.FindChild(QStringLiteral("ConnectionString")).Text();
        // The string is written when it is missing or has changed, and also when it is equal but a
        // password in the stored text is unprotected. That last test is why the raw text was read
        // above.
        if (ado.IsNull() || !ado.HasChild(QStringLiteral("ConnectionString")) ||
            TAdoConnectionMod::GetConnectionStr(node) != a.ADOConnectionString ||
            !AdoPasswordsProtected(stored))
            TAdoConnectionMod::SetConnectionStringNode(node, a.ADOConnectionString);
        if (TCustomConnectionMod::GetIsolationLevelNodeStr(node, FConnectionType) != a.IsolationLevel)
            TCustomConnectionMod::SetIsolationLevelNode(node, FConnectionType, a.IsolationLevel);
        WriteTextIfChanged(node, QStringLiteral("Catalog"), a.Catalog);
        WriteTextIfChanged(node, QStringLiteral("Schema"), a.Schema);
        // Leaves the UniDAC part of the element alone, so its stored settings survive a save as
        // ADO.
        return;
    }
    const TSetteiUniDac& u = FKeyValusList.SetteiUniDac;
    const TXmlElement uni = node.FindChild(type);
    // Ignores CRLF against LF and empty lines, but unlike UniConnectionValues it keeps the order
    // and compares each line exactly.
    auto sameLines = [](const QString& a, const QString& b) {
        return SplitOptionLines(a) == SplitOptionLines(b);
    };
    const QString storedLines = TUnidacConnectionMod::GetConnectionStr(node);
    // Example: "Server=db" is stored and the page gives "Server=db" and "Port=0". Both reduce to
    // the same map, so the shorter stored text is kept.
    const bool sameValues = !uni.IsNull() && uni.HasChild(QStringLiteral("ConnectParam")) &&
                            UniConnectionValues(storedLines) == UniConnectionValues(u.UniDacConnectionString);
    if (!sameValues)
        TUnidacConnectionMod::SetConnectionNode(node, u.UniDacConnectionString);
    else if (!UniPasswordsProtected(node))
        TUnidacConnectionMod::SetConnectionNode(node, storedLines); // the same lines, password protected
    // One row for each option list: its element, the text from the page and the function that
    // writes it. The loop below then treats the three alike.
    struct TLines {
        const char* Element;
        const QString* Text;
        void (*Write)(const TXMLConnectionType&, const QString&);
    };
    const TLines lists[] = {
        {"SpecificOptionsConnection", &u.UniDacSpecificOptionsStringConnection,
         &TUnidacConnectionMod::SetSpecificOptionsConnectionNode},
        {"SpecificOptionsDataSet", &u.UniDacSpecificOptionsStringDataSet,
         &TUnidacConnectionMod::SetSpecificOptionsDataSetNode},
        {"SpecificOptionsBulkInsert", &u.UniDacSpecificOptionsStringBulkInsert,
         &TUnidacConnectionMod::SetSpecificOptionsBlukInsertNode},
    };
    for (const TLines& l : lists) {
        const QString element = QString::fromLatin1(l.Element);
        // Looked up anew in each round, because the type's element may not have existed when uni
        // was read and an earlier write may have added it.
        const TXmlElement now = node.FindChild(type);
        if (now.IsNull() || !now.HasChild(element) ||
            !sameLines(TUnidacConnectionMod::GetUniDacItemLines(node, element), *l.Text))
            l.Write(node, *l.Text);
    }
    if (TCustomConnectionMod::GetIsolationLevelNodeStr(node, FConnectionType) != u.IsolationLevel)
        TCustomConnectionMod::SetIsolationLevelNode(node, FConnectionType, u.IsolationLevel);
    const TXmlElement flags = node.ChildNode(type);
    // A missing flag is written even if the getter's answer equals the wanted value, so that after
    // a save the value stands in the file.
    if (!flags.HasChild(QStringLiteral("WhereAll")) || TUnidacConnectionMod::GetWhereAll(node) != u.WhereAll)
        TUnidacConnectionMod::SetWhereAll(node, u.WhereAll);
    if (!flags.HasChild(QStringLiteral("AsyncExecute")) ||
        TUnidacConnectionMod::GetAsyncExec(node) != u.AsyncExecute)
        TUnidacConnectionMod::SetAsyncExec(node, u.AsyncExecute);
    WriteTextIfChanged(node, QStringLiteral("Catalog"), u.Catalog);
    WriteTextIfChanged(node, QStringLiteral("Schema"), u.Schema);
}

// Brings the registered connections that use the saved element up to date, so they do not go on
// with the settings from before the save.
void TFormConnectSettei::AfterSaved(const TXMLConnectionType& node, const QString& oldName) {
    TConnectionModList& mods = ConnectionModList();
    for (int i = 0; i < mods.Count(); ++i) {
        auto* mod = dynamic_cast<TCustomConnectionMod*>(mods.Items(i));
        TConnectionInfo* info = mod ? mod->ConnectionInfo() : nullptr;
        if (!info)
            continue;
        // Matches by element, or by the name before the save for connections in cmDB mode. If "A"
        // was renamed to "B", a connection still known as "A" is found this way; an empty old name
        // matches nothing.
        const bool same =
            info->ConnetionNode() == node || (!oldName.isEmpty() && info->ConnectionName() == oldName &&
                                              info->ConnectionMode() == TConnectionMode::cmDB);
        if (!same)
            continue;
        info->RefeshNodeInfo();
        mod->MarkConnectionLimitsUnloaded();
    }
}

// ---- closing ----

bool TFormConnectSettei::ConfirmClose() {
    // True means that the form may close. FClosing cuts off a second question when one way of
    // closing leads into another.
    if (FClosing || !Modified())
        return true;
    // Yes closes only if the save succeeds, so a refused save keeps the form open with its edits.
    // Any other answer closes and drops them.
    if (MyMessageDlg(kQuestionSave, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
        return SaveConnection();
    return true;
}

void TFormConnectSettei::ActCancelExecute() {
    FModified = false;
    reject();
}

void TFormConnectSettei::reject() {
    // Called from Qt, so the question and a possible save run inside GuardedCall and the answer
    // comes out through this variable.
    bool close = true;
    GuardedCall([&] { close = ConfirmClose(); });
    if (!close)
        return;
    // Set before the base class is called, so that a close event caused by it passes without
    // asking again.
    FClosing = true;
    TCommonForm::reject();
}

void TFormConnectSettei::closeEvent(QCloseEvent* event) {
    // The question has already been settled by reject, by a save or by an earlier close event.
    if (FClosing) {
        TCommonForm::closeEvent(event);
        return;
    }
    bool close = true;
    GuardedCall([&] { close = ConfirmClose(); });
    if (!close) {
        // An ignored close event keeps the window open.
        event->ignore();
        return;
    }
    // QDialog's own handling of a close event can call reject, which is overridden here. With the
    // flag set, ConfirmClose answers true at once and the user is asked only one time.
    FClosing = true;
    TCommonForm::closeEvent(event);
}

// ---- the table-definition page ----

void TFormConnectSettei::ApplyTableDefMode() {
    // The stored text is the source of the mode; text that does not name a mode falls back to
    // tdNon, which shows an empty inspector.
    const TTableDefMode mode =
        StrToTableDefMode(FKeyValusListCommon.TableDef.TableDefMode, TTableDefMode::tdNon);
    {
        const QSignalBlocker block(CmbDefMode);
        CmbDefMode->setCurrentIndex(int(mode));
    }
    ActTableDefSettei->SetVisible(IsWorkbookDefMode(mode));
    BtnTableDefSettei->setVisible(IsWorkbookDefMode(mode));
    // The rows depend on the mode, so the whole inspector is built again after each change.
    BuildTableDefInspector();
}

void TFormConnectSettei::CmbDefModeChange() {
    ApplyTableDefMode();
    // The hint area is shared by both pages; without this test a mode change would replace the
    // hint of the connection page.
    if (PgCntlMain->currentWidget() != TabTableDef)
        return;
    const TTableDefMode mode = TTableDefMode(CmbDefMode->currentIndex());
    if (IsAdoDefMode(mode))
        ShowHint(
            QStringLiteral("補足"),
            QStringLiteral(
                "JetエンジンもしくはACEエンジンを使用します。\r\nテーブル定義取得時はOfficeがインストールされている必要があります。"));
    else if (IsWorkbookDefMode(mode))
        ShowHint(
            QStringLiteral("補足"),
            QStringLiteral(
                "Officeを使用しません。\r\n Excelがインストールされていない環境でもExcelのテーブル定義を取得できます。"));
    else
        ShowHint(QString(), QString());
}

QString TFormConnectSettei::ChooseFile(const QString& start, const QString& filter) {
    // A handler set from outside replaces the dialog completely. An empty result means that
    // nothing was chosen, and the callers then leave their value alone.
    if (OnChooseFile)
        return OnChooseFile(this, start, filter);
    QFileDialog dlg(this, QString(), start, filter);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (!start.isEmpty())
        dlg.selectFile(start);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                             : QString();
}

void TFormConnectSettei::TableDefItemSelected(int item) {
    if (item < 0) {
        ShowHint(QString(), QString());
        return;
    }
    // The inspector knows only row numbers, so the key is found through its caption. The captions
    // of the keys therefore have to differ, since the first match is taken.
    const QString caption = JvInspector1->ItemCaption(item);
    int index = -1;
    for (int i = 0; i < TableDefKeyCount && index < 0; ++i)
        if (TableDefKeyCaption(i) == caption)
            index = i;
    // A category row belongs to no key; the hint shown before stays.
    if (index < 0)
        return;
    const TTableDefMode mode =
        StrToTableDefMode(FKeyValusListCommon.TableDef.TableDefMode, TTableDefMode::tdNon);
    // The mode is passed along because the hint for the same key can depend on it.
    ShowHint(caption, TableDefKeyHint(mode, index));
}

TFormSelectSheet* TFormConnectSettei::SelectSheet() {
    // One sheet chooser at a time, made on first need and kept while the editor lives.
    if (!FFormSelectSheet)
        FFormSelectSheet = new TFormSelectSheet(this);
    return FFormSelectSheet.data();
}

// Builds the rows for the current mode in three groups: the file, the table settings and the field
// settings. ADO modes get column names with chooser buttons, workbook modes get cell positions as
// text.
void TFormConnectSettei::BuildTableDefInspector() {
    JvInspector1->Clear();
    // A reference into the form's member. The row handlers keep using it after this method has
    // returned, which works because the member lives as long as the form; a local copy here would
    // leave them with a dangling reference.
    TSetteiTableDef& td = FKeyValusListCommon.TableDef;
    const TTableDefMode mode = StrToTableDefMode(td.TableDefMode, TTableDefMode::tdNon);
    if (mode == TTableDefMode::tdNon)
        return;
    const bool ado = IsAdoDefMode(mode);
    // Adds a text row that reads and writes the setting directly, so the inspector holds no second
    // copy. The key is captured by value because it is a parameter that ends with the call.
    auto text = [this, &td](int parent, int key) {
        return JvInspector1->AddText(
            parent, TableDefKeyCaption(key),
            [&td, key] {
                QString v;
                td.GetValue(key, v);
                return v;
            },
            [&td, key](const QString& v) { td.SetValue(key, v); });
    };
    // The ADO modes accept .xlsm workbooks as well; the filter of the other modes does not list
    // them.
    const QString fileFilter = DialogFilter(
        ado ? QStringLiteral(
                  "Excel ブック (*.xls; *.xlsx)|*.xls;*.xlsx;*.xlsm|Excel 97-2003 ブック (*.xls)|*.xls|"
                  "Excel 2007-  ブック (*.xlsx)|*.xlsx|Excel 2007-  ブック (*.xlsm)|*.xlsm|"
                  "すべてのファイル (*.*)|*.*")
            : QStringLiteral("Excel ブック (*.xls; *.xlsx)|*.xls;*.xlsx|Excel 97-2003 ブック (*.xls)|*.xls|"
                             "Excel 2007-  ブック (*.xlsx)|*.xlsx|すべてのファイル (*.*)|*.*"));

    const int def = JvInspector1->AddCategory(QStringLiteral("テーブル定義"));
    if (mode == TTableDefMode::tdFolder) {
        const int folder = text(def, tdkFolder);
        // The button writes the setting itself and so has to raise FModified too. An empty answer
        // is a cancelled choice and keeps the old folder.
        JvInspector1->SetEditButton(folder, [this, &td] {
            const QString caption = QStringLiteral("テーブル定義ファイルの保存先フォルダーを指定");
            const QString chosen = OnChooseFolder
                                       ? OnChooseFolder(this, caption, td.TableDefFolder)
                                       : QFileDialog::getExistingDirectory(this, caption, td.TableDefFolder);
            if (!chosen.isEmpty()) {
                td.TableDefFolder = chosen;
                FModified = true;
            }
        });
    }
    const int file = text(def, tdkFile);
    // The filter text is captured by value, since it is a local of this method and the button is
    // pressed later.
    JvInspector1->SetEditButton(file, [this, &td, fileFilter] {
        const QString chosen = ChooseFile(td.TableDefFileName, fileFilter);
        if (!chosen.isEmpty()) {
            td.TableDefFileName = chosen;
            FModified = true;
        }
    });

    // A sheet that lists the tables exists in the ADO modes and in tdFileList; for tdFile and
    // tdFolder the group gets the other caption.
    const bool listSheet = ado || mode == TTableDefMode::tdFileList;
    const int table = JvInspector1->AddCategory(listSheet ? QStringLiteral("テーブル一覧設定")
                                                          : QStringLiteral("テーブル情報設定"));
    if (ado) {
        const int sheet = text(table, tdkListSheet);
        QStringList sheets;
        // A workbook that cannot be read only costs the pick list: the error is shown, the list
        // stays empty and the remaining rows are still built.
        try {
            SelectSheet()->SetSheetNameList(td.TableDefFileName, sheets);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        JvInspector1->SetPickList(sheet, sheets);
        const int cols = JvInspector1->AddCategory(QStringLiteral("列指定"), table);
        for (int key : {tdkSchemaCol, tdkTableCol, tdkJapaneseTableCol, tdkTableCommentCol}) {
            const int item = text(cols, key);
            JvInspector1->SetEditButton(item, [this, &td, key] {
                // A copy: each press starts at the list sheet from the settings, and a different
                // sheet picked in the chooser is not written back to them.
                QString sheetName = td.TableListSheetName;
                QString value;
                td.GetValue(key, value);
                if (SelectSheet()->SetFieldName(td.TableDefFileName, sheetName, value)) {
                    td.SetValue(key, value);
                    FModified = true;
                }
            });
        }
    } else {
        // Only this mode has a list sheet to name; tdFile and tdFolder go straight to the cell
        // positions.
        if (mode == TTableDefMode::tdFileList)
            text(table, tdkListSheet);
        const int cells =
            JvInspector1->AddCategory(mode == TTableDefMode::tdFileList ? QStringLiteral("列指定（先頭セル）")
                                                                        : QStringLiteral("セル指定"),
                                      table);
        for (int key : {tdkSchemaCell, tdkTableNameCell, tdkTableJapaneseNameCell, tdkTableCommentCell})
            text(cells, key);
    }

    const int fields = JvInspector1->AddCategory(QStringLiteral("フィールド定義設定"));
    if (ado) {
        const int cols = JvInspector1->AddCategory(QStringLiteral("列指定"), fields);
        for (int key : {tdkFieldCol, tdkJapaneseFieldCol, tdkFieldCommentCol}) {
            const int item = text(cols, key);
            JvInspector1->SetEditButton(item, [this, &td, key] {
                QString value;
                td.GetValue(key, value);
                // The sheet for the field columns is not part of the settings. The form remembers
                // the last accepted one, so that the next field button opens on the same sheet.
                QString sheetName = FFieldSheetName;
                if (SelectSheet()->SetFieldName(td.TableDefFileName, sheetName, value)) {
                    FFieldSheetName = sheetName;
                    td.SetValue(key, value);
                    FModified = true;
                }
            });
        }
    } else {
        const int cells = JvInspector1->AddCategory(QStringLiteral("列指定（先頭セル）"), fields);
        for (int key : {tdkFieldNameCell, tdkFieldJapaneseNameCell, tdkFieldCommentCell})
            text(cells, key);
    }
    JvInspector1->Refresh();
}

// Edits the workbook settings in a dialog of their own. Its fields are filled from the working
// values and copied back only when it is accepted, so a cancel changes nothing.
void TFormConnectSettei::ActTableDefSetteiExecute() {
    TSetteiTableDef& td = FKeyValusListCommon.TableDef;
    const TTableDefMode mode = StrToTableDefMode(td.TableDefMode, TTableDefMode::tdNon);
    if (!IsWorkbookDefMode(mode))
        return;
    // Stores text from an open cell editor first; otherwise the dialog would start with the value
    // from before that edit.
    JvInspector1->StoreEditor();
    TFormTableDefSettei dlg(this);
    // The radio group holds only the workbook modes, so its index counts from tdFileList: that
    // mode gives 0, and index 0 turns back into tdFileList below.
    dlg.RGTeigiMode->SetItemIndex(int(mode) - int(TTableDefMode::tdFileList));
    dlg.DeFolderName->setText(td.TableDefFolder);
    dlg.FeFileName->setText(td.TableDefFileName);
    dlg.EdTableListSheet->setText(td.TableListSheetName);
    dlg.EdTableSchema->setText(td.SchemaCell);
    dlg.EdTableName->setText(td.TableNameCell);
    dlg.EdTableJapaneseName->setText(td.TableJapaneseNameCell);
    dlg.EdTableBikou->setText(td.TableCommentCell);
    dlg.EdFieldName->setText(td.FieldNameCell);
    dlg.EdFieldJapaneseName->setText(td.FieldJapaneseNameCell);
    dlg.EdFieldBikou->setText(td.FieldCommentCell);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const TTableDefMode chosen = TTableDefMode(dlg.RGTeigiMode->ItemIndex() + int(TTableDefMode::tdFileList));
    td.TableDefMode = TableDefModeToStr(chosen);
    // The folder is kept for tdFolder only and the list sheet for tdFileList only. Switching to
    // another mode empties them, so no value stays behind that the new mode does not show.
    td.TableDefFolder = chosen == TTableDefMode::tdFolder ? dlg.DeFolderName->text() : QString();
    td.TableDefFileName = dlg.FeFileName->text();
    td.TableListSheetName = chosen == TTableDefMode::tdFileList ? dlg.EdTableListSheet->text() : QString();
    td.SchemaCell = dlg.EdTableSchema->text();
    td.TableNameCell = dlg.EdTableName->text();
    td.TableJapaneseNameCell = dlg.EdTableJapaneseName->text();
    td.TableCommentCell = dlg.EdTableBikou->text();
    td.FieldNameCell = dlg.EdFieldName->text();
    td.FieldJapaneseNameCell = dlg.EdFieldJapaneseName->text();
    td.FieldCommentCell = dlg.EdFieldBikou->text();
    FModified = true;
    // Runs after all values are copied, because it rebuilds the inspector and sets the mode
    // chooser from them.
    ApplyTableDefMode();
}

// ---- entry points ----

namespace {

// The editor lives while it is shown; its owner may go away meanwhile (the registry then frees
// it), so it is held by a guarded pointer.
template <class F>
bool RunEditor(QWidget* parent, F&& prepare, int (*show)(TFormConnectSettei&), QString& currentName) {
    QPointer<TFormConnectSettei> dlg = new TFormConnectSettei(parent);
    // Tells the form what to edit; this has to happen before show, whose FormShow decides by it.
    prepare(*dlg);
    const int result = show(*dlg);
    // The parent was destroyed during the modal loop and took the form with it. currentName keeps
    // its old value, and the result counts as not saved.
    if (!dlg)
        return false;
    // Read before the form is deleted. It is set even after a cancel, so callers should use it
    // together with the result.
    currentName = dlg->CurrentConnectionName();
    delete dlg.data();
    return result == mrOk;
}

} // namespace

bool EditSavedConnection(QWidget* parent, const QString& name, bool isNew, QString& currentName) {
    // For a new connection name is not used: ShowModalNew asks the user for one, and a cancelled
    // or taken name ends in false.
    if (isNew)
        return RunEditor(
            parent, [](TFormConnectSettei&) {}, [](TFormConnectSettei& d) { return d.ShowModalNew(); },
            currentName);
    return RunEditor(
        parent, [&](TFormConnectSettei& d) { d.SetEditConnetionName(name); },
        [](TFormConnectSettei& d) { return d.ShowModal(); }, currentName);
}

bool EditWindowConnection(QWidget* parent, const QString& projectName, const TXMLConnectionType& node,
                          const QString& name, bool temporary, QString& newName) {
    return RunEditor(
        parent,
        [&](TFormConnectSettei& d) {
            d.SetIsTemporaryConnection(temporary);
            // A temporary connection is found by its name alone; its node and the project name are
            // not handed over.
            if (temporary) {
                d.SetEditConnetionName(name);
                return;
            }
            d.SetProjectName(projectName);
            // The element is preferred because it identifies the connection exactly; the name
            // serves only when there is none.
            if (!node.IsNull())
                d.SetConnectionNode(node);
            else
                d.SetEditConnetionName(name);
        },
        [](TFormConnectSettei& d) { return d.ShowModal(); }, newName);
}
