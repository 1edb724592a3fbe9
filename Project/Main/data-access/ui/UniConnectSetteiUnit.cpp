/*
 * Edits one database connection on a set of tab pages. The setters store the saved values in
 * fields, FormShow sets the chosen provider up and lays those values over its defaults, and Finish
 * checks the editors and copies them back to the fields. The connection grid is the source for the
 * direct, Unicode and schema controls on the basic page; the two sides write to each other, and
 * FMirroring, a counter, marks the program's own writes so that they are not answered.
 * TestConnection is a separate session for testing and for listing servers and databases. A
 * smaller frame at the end shows the bulk-insert options of a connection module.
 */
#include "Project/Main/data-access/ui/UniConnectSetteiUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ValueListEditor.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"
#include "Project/Main/data-access/ui/LoginDialog.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ends the lines of the stored strings and breaks the lines of hints and messages;
// SplitUniSetteiLines also accepts a lone CR or LF when reading.
const QString kUniSetteiCrLf = QStringLiteral("\r\n");
// The provider a new connection starts with. The combo box is searched for it with an exact match,
// so the text must equal an entry of UniProviderNames() to the letter.
const char* const kUniSetteiDesignProvider = "SQL Server";
// The server editor's width while the Oracle server-format hint stands beside it.
const int kUniSetteiNarrowServer = 220;

// The pattern tries CR LF before the single characters, so a pair counts as one break. Blank lines
// inside the text stay and those at the end go: "a=1\r\n\r\nb=2\r\n" gives "a=1", "" and "b=2". An
// empty text gives an empty list.
QStringList SplitUniSetteiLines(const QString& text) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The last line gets a line end too, and an empty list gives an empty string instead of a lone
// line end. SplitUniSetteiLines turns the result back into the same lines, apart from blank ones
// at the end.
QString JoinUniSetteiLines(const QStringList& lines) {
    return lines.isEmpty() ? QString() : lines.join(kUniSetteiCrLf) + kUniSetteiCrLf;
}

// Lowers the value alone, so the caller has to pass the word to compare with in lower case: "True"
// matches "true", but nothing would match "True".
bool UniSetteiLowerIs(const QString& value, const char* what) {
    return value.toLower() == QLatin1String(what);
}

// Runs an action's work the way every handler of this program does: errors are shown, a
// silent cancel is not.
template <class F> void UniSetteiGuarded(F&& work) {
    // Handlers are tried from the top, so EAbort has to stay ahead of Exception for a cancel to
    // end without a message. An exception of a type outside these three passes on to the caller.
    try {
        work();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowExceptionMessage(e);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

QLabel* UniSetteiCaption(const QString& name, const QString& text, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}

// The caller sets the text. CreateBasicPage sets the indent back to 0 because it puts the
// explanations in a column of their own beside the check boxes.
QLabel* UniSetteiInfoLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setIndent(20);
    return l;
}

} // namespace

// ---- form definition ----

TFormUniConnectSettei::TFormUniConnectSettei(QWidget* parent) : QWidget(parent) {
    // LoadDefaults finds its provider through TestConnection, so a name is set here before there
    // are buttons that could ask for defaults. It is the same provider CreateForm preselects in
    // the combo box.
    TestConnection.SetProviderName(QString::fromUtf8(kUniSetteiDesignProvider));
    CreateForm();
}

// The dialog lets go of TestConnection before the session is closed and destroyed. An exception
// leaving a destructor would end the program, so whatever Disconnect throws stops here.
TFormUniConnectSettei::~TFormUniConnectSettei() {
    TestConnectDialog.SetConnection(nullptr);
    if (TestConnection.Connected()) {
        try {
            TestConnection.Disconnect();
        } catch (...) {
            // A session that cannot be closed cleanly is dropped with the page.
        }
    }
}

// The order matters: the actions come first because the basic page puts them on its buttons, then
// the pages, then the change handlers, which are attached to the controls that exist by that time.
// The creation state is set last.
void TFormUniConnectSettei::CreateForm() {
    setObjectName(QStringLiteral("FormUniConnectSettei"));

    ActionList = new TActionList(this);
    ActTest = ActionList->Add(QStringLiteral("ActTest"));
    ActTest->SetCaption(QStringLiteral("テスト"));
    // Each of these actions runs its work through UniSetteiGuarded, so the methods behind them may
    // throw or call Abort() without an exception reaching Qt's event loop.
    ActTest->OnExecute = [this](TAction*) { UniSetteiGuarded([this] { DoTestConnection(); }); };
    ActGetServer = ActionList->Add(QStringLiteral("ActGetServer"));
    ActGetServer->SetCaption(QStringLiteral("サーバー取得"));
    ActGetServer->OnExecute = [this](TAction*) { UniSetteiGuarded([this] { ActGetServerExecute(); }); };
    ActGetDB = ActionList->Add(QStringLiteral("ActGetDB"));
    ActGetDB->SetCaption(QStringLiteral("DB取得"));
    ActGetDB->OnExecute = [this](TAction*) { UniSetteiGuarded([this] { ActGetDBExecute(); }); };
    ActFileDialog = ActionList->Add(QStringLiteral("ActFileDialog"));
    ActFileDialog->SetCaption(QStringLiteral("ファイル指定"));
    ActFileDialog->OnExecute = [this](TAction*) { UniSetteiGuarded([this] { ActFileDialogExecute(); }); };
    ActDirDialog = ActionList->Add(QStringLiteral("ActDirDialog"));
    ActDirDialog->SetCaption(QStringLiteral("フォルダー指定"));
    ActDirDialog->OnExecute = [this](TAction*) { UniSetteiGuarded([this] { ActDirDialogExecute(); }); };

    PgCtrlSettei = new QTabWidget(this);
    PgCtrlSettei->setObjectName(QStringLiteral("PgCtrlSettei"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(PgCtrlSettei);

    TabBasic = CreateBasicPage();
    PgCtrlSettei->addTab(TabBasic, QStringLiteral("基本設定"));
    TabSchemaFilter = CreateSchemaFilterPage();
    PgCtrlSettei->addTab(TabSchemaFilter, QStringLiteral("スキーマ取得設定"));
    // CreateOptionPage hands the grid and the button back through its reference parameters; the
    // grid member can be used from the next statement on, not earlier.
    TabOption = CreateOptionPage(QStringLiteral("TabOption"), VLESpecificOptionsConnection,
                                 BtnLoadDefaultConnection, TSpecificOptionType::soConnection);
    VLESpecificOptionsConnection->setObjectName(QStringLiteral("VLESpecificOptionsConnection"));
    PgCtrlSettei->addTab(TabOption, QStringLiteral("接続設定"));
    TabOptionDataSet = CreateOptionPage(QStringLiteral("TabOptionDataSet"), VLESpecificOptionsDataSet,
                                        BtnLoadDefaultDataSet, TSpecificOptionType::soDataSet);
    VLESpecificOptionsDataSet->setObjectName(QStringLiteral("VLESpecificOptionsDataSet"));
    PgCtrlSettei->addTab(TabOptionDataSet, QStringLiteral("データセット設定"));
    TabOptionScript = CreateOptionPage(QStringLiteral("TabOptionScript"), VLESpecificOptionsScript,
                                       BtnLoadDefaultScript, TSpecificOptionType::soScript);
    VLESpecificOptionsScript->setObjectName(QStringLiteral("VLESpecificOptionsScript"));
    PgCtrlSettei->addTab(TabOptionScript, QStringLiteral("スクリプト設定"));
    TabOptionBulkInsert =
        CreateOptionPage(QStringLiteral("TabOptionBulkInsert"), VLESpecificOptionsBlukInsert,
                         BtnLoadDefaultBulkInsert, TSpecificOptionType::soLoader);
    VLESpecificOptionsBlukInsert->setObjectName(QStringLiteral("VLESpecificOptionsBlukInsert"));
    PgCtrlSettei->addTab(TabOptionBulkInsert, QStringLiteral("バルクインサート設定"));
    TabOther = new QWidget(PgCtrlSettei);
    TabOther->setObjectName(QStringLiteral("TabOther"));
    auto* other = new QVBoxLayout(TabOther);
    other->setContentsMargins(4, 4, 4, 4);
    FrConnectOption = new TFrameConnectOption(TabOther);
    FrConnectOption->SetConnectionType(TConnectionType::ctUnidac);
    other->addWidget(FrConnectOption);
    PgCtrlSettei->addTab(TabOther, QStringLiteral("その他の設定"));

    // An edit in the connection grid has to reach the switches and the schema box as well, so this
    // grid gets a handler of its own; for the other three grids it is enough to note the change.
    VLESpecificOptionsConnection->OnSetEditText = [this](int row, int column, const QString& text) {
        FModified = true;
        VLESpecificOptionsConnectionSetEditText(row, column, text);
    };
    for (TValueListEditor* grid :
         {VLESpecificOptionsDataSet, VLESpecificOptionsScript, VLESpecificOptionsBlukInsert})
        grid->OnSetEditText = [this](int, int, const QString&) { FModified = true; };
    // What the person changes on the pages counts as a change of the connection (the host asks
    // before it is lost); what the program fills in does not.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, [this] { FModified = true; });
    // activated comes from a choice by the user, not from setCurrentIndex. Typing in the editable
    // server and database boxes is already covered by the loop above, since findChildren also
    // finds the line edits inside the combo boxes.
    for (QComboBox* c : findChildren<QComboBox*>())
        connect(c, &QComboBox::activated, this, [this] { FModified = true; });
    // clicked is used instead of toggled because setChecked also sends toggled; loading a
    // connection would otherwise count as a change.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::clicked, this, [this] { FModified = true; });
    // Connected after the pages are added, because adding the first tab already sends
    // currentChanged.
    connect(PgCtrlSettei, &QTabWidget::currentChanged, this, [this](int) { PgCtrlSetteiChange(); });

    // Creation state: nothing chosen yet, the design provider preselected.
    FOk = false;
    // 0 stands for the provider's default port.
    FPort = 0;
    // ptNon means that no provider has been set up yet. CmbProviderChange then has no grid lines
    // to put aside, and SetComment knows that it has to do the set-up first.
    FProviderType = TProviderType::ptNon;
    CmbProvider->addItems(UniProviderNames());
    const int design = CmbProvider->findText(QString::fromUtf8(kUniSetteiDesignProvider), Qt::MatchExactly);
    // This selects the entry without sending activated, so ProviderSelected has not run yet and
    // the editors and grids are still bare until FormShow or SetComment.
    CmbProvider->setCurrentIndex(design);
    PgCtrlSettei->setCurrentWidget(TabBasic);
    // The page PgCtrlSetteiChange compares with; it needs the real starting page so that the first
    // switch away from it counts as a change.
    FLastPage = PgCtrlSettei->currentIndex();
    LbWhereAll->setText(QStringLiteral("チェックを外すとキーが無いテーブルの更新が出来ません。") +
                        kUniSetteiCrLf +
                        QStringLiteral("更新に支障がある場合、チェックを外ししてください。"));
}

// Makes the widgets first and places them in the grid layout afterwards. No tab order is set here,
// so the Tab key follows the order of creation, and moving a block of creation code changes it.
QWidget* TFormUniConnectSettei::CreateBasicPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabBasic"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    CmbProvider = new QComboBox(page);
    CmbProvider->setObjectName(QStringLiteral("CmbProvider"));
    CmbProvider->setMaxVisibleItems(20);
    LbProvider =
        UniSetteiCaption(QStringLiteral("LbProvider"), QStringLiteral("プロバイダー"), CmbProvider, page);
    // activated leaves out changes made by the program. FormShow relies on this: it moves the
    // selection itself and calls ProviderSelected directly, without the storing and clearing that
    // CmbProviderChange does for a choice by hand.
    connect(CmbProvider, &QComboBox::activated, this,
            [this](int) { UniSetteiGuarded([this] { CmbProviderChange(); }); });

    edServer = new QComboBox(page);
    edServer->setObjectName(QStringLiteral("edServer"));
    edServer->setEditable(true);
    // Pressing Enter would otherwise add the typed text to the list, which is meant to hold what
    // the server search returned.
    edServer->setInsertPolicy(QComboBox::NoInsert);
    LbServer = UniSetteiCaption(QStringLiteral("LbServer"), QStringLiteral("サーバー"), edServer, page);
    BtnGetSetver = new QToolButton(page);
    BtnGetSetver->setObjectName(QStringLiteral("BtnGetSetver"));
    // The button takes its text and enabled state from the action, but not its visibility; that is
    // why ServerHint shows or hides both.
    BtnGetSetver->setDefaultAction(ActGetServer->Action());
    BtnGetSetver->setToolButtonStyle(Qt::ToolButtonTextOnly);

    edPort = new QLineEdit(page);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setMaximumWidth(80);
    LbPort = UniSetteiCaption(QStringLiteral("LbPort"), QStringLiteral("ポート"), edPort, page);

    LbDirectCommnet = new QLabel(page);
    LbDirectCommnet->setObjectName(QStringLiteral("LbDirectCommnet"));
    // Starts hidden because it shares its place in the layout with the port; ServerHint shows one
    // or the other.
    LbDirectCommnet->setVisible(false);

    edUserName = new QLineEdit(page);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    LbUserName = UniSetteiCaption(QStringLiteral("LbUserName"), QStringLiteral("ユーザー"), edUserName, page);
    edPassword = new QLineEdit(page);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    // LoginHidePassword() is asked once, when the page is built; a later change of that setting
    // does not reach this box.
    edPassword->setEchoMode(LoginHidePassword() ? QLineEdit::Password : QLineEdit::Normal);
    LbPassword =
        UniSetteiCaption(QStringLiteral("LbPassword"), QStringLiteral("パスワード"), edPassword, page);

    edDatabase = new QComboBox(page);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edDatabase->setEditable(true);
    edDatabase->setInsertPolicy(QComboBox::NoInsert);
    LbDatabase =
        UniSetteiCaption(QStringLiteral("LbDatabase"), QStringLiteral("データベース"), edDatabase, page);
    BtnGetDB = new QToolButton(page);
    BtnGetDB->setObjectName(QStringLiteral("BtnGetDB"));
    BtnGetDB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The body of the button runs the database list, and the arrow beside it opens the menu that
    // also offers a file or a folder.
    BtnGetDB->setPopupMode(QToolButton::MenuButtonPopup);
    BtnGetDB->setDefaultAction(ActGetDB->Action());
    PopupDB = new QMenu(BtnGetDB);
    PopupDB->setObjectName(QStringLiteral("PopupDB"));
    PopupDB->addAction(ActGetDB->Action());
    PopupDB->addAction(ActFileDialog->Action());
    PopupDB->addAction(ActDirDialog->Action());
    BtnGetDB->setMenu(PopupDB);

    EdShema = new QLineEdit(page);
    EdShema->setObjectName(QStringLiteral("EdShema"));
    LbShema = UniSetteiCaption(QStringLiteral("LbShema"), QStringLiteral("スキーマ"), EdShema, page);
    // Copies typed text to the Schema row of the connection grid, provided that the grid has one.
    // textEdited is not sent for setText, and the raised FMirroring marks the write to the grid as
    // the program's own. The grid is created after this page, which is fine because the member is
    // read when the handler runs.
    connect(EdShema, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (FMirroring > 0 || VLESpecificOptionsConnection->FindRow(QStringLiteral("Schema")) < 0)
            return;
        ++FMirroring;
        VLESpecificOptionsConnection->SetValues(QStringLiteral("Schema"), text);
        --FMirroring;
    });

    CbxDirect = new QCheckBox(QStringLiteral("ダイレクト接続"), page);
    CbxDirect->setObjectName(QStringLiteral("CbxDirect"));
    LbDirectInfo = UniSetteiInfoLabel(QStringLiteral("LbDirectInfo"), page);
    // toggled comes for clicks and for setChecked alike. SetDirectChecked raises FMirroring around
    // its own change, so what gets through here is the user's click, which then has to be written
    // to the grid.
    connect(CbxDirect, &QCheckBox::toggled, this, [this](bool on) {
        if (FMirroring == 0)
            DirectChanged(FProviderType, on);
    });
    CbxUniCode = new QCheckBox(QStringLiteral("UNICODE対応"), page);
    CbxUniCode->setObjectName(QStringLiteral("CbxUniCode"));
    LbUniCode = UniSetteiInfoLabel(QStringLiteral("LbUniCode"), page);
    // The same filter as for the direct switch; UnicodeChanged reads the new state from the box
    // itself.
    connect(CbxUniCode, &QCheckBox::toggled, this, [this](bool) {
        if (FMirroring == 0)
            UnicodeChanged();
    });
    ChbWhereAll = new QCheckBox(QStringLiteral("全のフィールド値でレコードを特定し更新"), page);
    ChbWhereAll->setObjectName(QStringLiteral("ChbWhereAll"));
    LbWhereAll = UniSetteiInfoLabel(QStringLiteral("LbWhereAll"), page);
    ChbAsyncExec = new QCheckBox(QStringLiteral("非同期で実行"), page);
    ChbAsyncExec->setObjectName(QStringLiteral("ChbAsyncExec"));
    LbAsyncExec1 = UniSetteiInfoLabel(QStringLiteral("LbAsyncExec1"), page);
    LbAsyncExec1->setText(QStringLiteral("SQL実行を独立したコネクションで実行し、"));
    LbAsyncExec2 = UniSetteiInfoLabel(QStringLiteral("LbAsyncExec2"), page);
    LbAsyncExec2->setText(QStringLiteral("キャンセル可能になります。"));

    BtnTest = new QPushButton(page);
    BtnTest->setObjectName(QStringLiteral("BtnTest"));
    BtnTest->setText(ActTest->Caption());
    // Goes through the action instead of calling DoTestConnection, so the button gets the same
    // error handling as the action.
    connect(BtnTest, &QPushButton::clicked, this, [this] { ActTest->Execute(); });

    // Settings on the left, the port (or Oracle's server-format hint) on the right of the server.
    grid->addWidget(LbProvider, 0, 0);
    grid->addWidget(CmbProvider, 0, 1);
    grid->addWidget(BtnTest, 0, 2, 1, 2, Qt::AlignRight);
    grid->addWidget(LbServer, 1, 0);
    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(4);
    serverRow->addWidget(edServer, 1);
    serverRow->addWidget(BtnGetSetver);
    // It has no stretch of its own, so the server box takes the whole width until ServerHint gives
    // it a fixed one.
    serverRow->addStretch(0); // takes the room a narrowed server box leaves
    grid->addLayout(serverRow, 1, 1);
    grid->addWidget(LbPort, 1, 2);
    grid->addWidget(edPort, 1, 3);
    // Spans rows 1 to 5 of columns 2 and 3 and so lies over the port's label and box in row 1.
    // ServerHint keeps the two from being visible together.
    grid->addWidget(LbDirectCommnet, 1, 2, 5, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(LbUserName, 2, 0);
    grid->addWidget(edUserName, 2, 1);
    grid->addWidget(LbPassword, 3, 0);
    grid->addWidget(edPassword, 3, 1);
    grid->addWidget(LbShema, 4, 0);
    grid->addWidget(EdShema, 4, 1);
    grid->addWidget(LbDatabase, 5, 0);
    auto* databaseRow = new QHBoxLayout;
    databaseRow->setSpacing(4);
    databaseRow->addWidget(edDatabase, 1);
    databaseRow->addWidget(BtnGetDB);
    grid->addLayout(databaseRow, 5, 1);
    grid->setColumnStretch(1, 1);

    // Each switch with its explanation beside it.
    auto* switches = new QGridLayout;
    switches->setHorizontalSpacing(8);
    switches->setVerticalSpacing(6);
    LbAsyncExec1->setIndent(0);
    LbAsyncExec2->setIndent(0);
    int r = 0;
    // The first entry spells out the pair type because the bare braces after it give the compiler
    // nothing to deduce it from. r ends at 3, the row that the asynchronous switch takes below
    // with its two labels.
    for (auto [box, info] : {std::pair<QCheckBox*, QLabel*>{CbxDirect, LbDirectInfo},
                             {CbxUniCode, LbUniCode},
                             {ChbWhereAll, LbWhereAll}}) {
        info->setIndent(0);
        switches->addWidget(box, r, 0, Qt::AlignTop);
        switches->addWidget(info, r, 1, Qt::AlignTop);
        ++r;
    }
    auto* asyncInfo = new QVBoxLayout;
    asyncInfo->setSpacing(0);
    asyncInfo->addWidget(LbAsyncExec1);
    asyncInfo->addWidget(LbAsyncExec2);
    switches->addWidget(ChbAsyncExec, r, 0, Qt::AlignTop);
    switches->addLayout(asyncInfo, r, 1);
    switches->setColumnStretch(1, 1);
    grid->addLayout(switches, 6, 0, 1, 4);
    grid->setRowMinimumHeight(6, 0);
    // Row 7 stays empty and takes the spare height, which keeps the rows above together at the
    // top.
    grid->setRowStretch(7, 1);
    return page;
}

// The schema box here is EditSchema, which goes with FSchema and the schema filter. It is not
// EdShema on the basic page, which mirrors the Schema option of the connection. ProviderSelected
// does not clear the two boxes of this page.
QWidget* TFormUniConnectSettei::CreateSchemaFilterPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSchemaFilter"));
    auto* outer = new QVBoxLayout(page);
    GrpSchemaFilter = new QGroupBox(QStringLiteral("スキーマ情報取得フィルタ"), page);
    GrpSchemaFilter->setObjectName(QStringLiteral("GrpSchemaFilter"));
    auto* grid = new QGridLayout(GrpSchemaFilter);
    EditCatalog = new QLineEdit(GrpSchemaFilter);
    EditCatalog->setObjectName(QStringLiteral("EditCatalog"));
    EditSchema = new QLineEdit(GrpSchemaFilter);
    EditSchema->setObjectName(QStringLiteral("EditSchema"));
    grid->addWidget(UniSetteiCaption(QStringLiteral("LbCatalog"), QStringLiteral("カタログ"), EditCatalog,
                                     GrpSchemaFilter),
                    0, 0);
    grid->addWidget(EditCatalog, 0, 1);
    grid->addWidget(
        UniSetteiCaption(QStringLiteral("LbSchema"), QStringLiteral("スキーマ"), EditSchema, GrpSchemaFilter),
        1, 0);
    grid->addWidget(EditSchema, 1, 1);
    outer->addWidget(GrpSchemaFilter);
    outer->addStretch(1);
    return page;
}

// Builds one page with an option grid and its button for the given kind, and returns both through
// the reference parameters. The lambdas keep g, a copy of the pointer, and look the option up at
// the time they are called, so they follow a later change of provider.
QWidget* TFormUniConnectSettei::CreateOptionPage(const QString& name, TValueListEditor*& grid,
                                                 QPushButton*& button, TSpecificOptionType kind) {
    auto* page = new QWidget(this);
    page->setObjectName(name);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    grid = new TValueListEditor(page);
    TValueListEditor* g = grid;
    v->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    button = new QPushButton(QStringLiteral("ロードデフォルト"), page);
    // Drops "Tab" from the page's name: "TabOptionDataSet" gives "BtnLoadDefaultOptionDataSet".
    button->setObjectName(QStringLiteral("BtnLoadDefault") + name.mid(3));
    buttons->addWidget(button);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(button, &QPushButton::clicked, this, [this, g, kind] { LoadDefaults(g, kind); });
    // The values the provider allows for the option in this row. A row whose name the provider
    // does not know gets an empty list.
    grid->OnGetPickList = [this, g](int row, const QString&) {
        const TUniOptionInfo* o = OptionOf(g, row);
        return o ? o->AllowedValues : QStringList();
    };
    // Bold marks a value that differs from the provider's own default. The comparison minds the
    // case, and it does not know the SQL Server values LoadDefaults puts in, so those rows are
    // bold from the start if the provider's default is another.
    grid->OnDrawBold = [this, g](int row) {
        const TUniOptionInfo* o = OptionOf(g, row);
        return o && g->ValueAt(row) != o->Default;
    };
    return page;
}

// ---- properties ----

QString TFormUniConnectSettei::ConnectionString() const {
    // Built from the fields, so text typed in the editors shows up after Finish, not before. Empty
    // values are left out, but the port is written even when it is 0: a provider "SQL Server" with
    // the user "u" and nothing else gives the lines "ProviderName=SQL Server", "Port=0" and
    // "Username=u".
    QStringList lines;
    const auto add = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            lines << QString::fromLatin1(name) + u'=' + value;
    };
    add("ProviderName", FProviderName);
    add("Server", FServer);
    add("Port", QString::number(FPort));
    add("Database", FDatabase);
    add("Username", FUsername);
    add("Password", FPassword);
    return JoinUniSetteiLines(lines);
}

void TFormUniConnectSettei::SetConnectionString(const QString& text) {
    // Sets the fields alone; FormShow brings them to the editors. A key that is missing empties
    // its field instead of leaving the old value, so a connection loaded earlier cannot show
    // through. Of two lines with the same key the first counts.
    QStringList lines = SplitUniSetteiLines(text);
    if (text.isEmpty())
        lines = {"ProviderName=", "Server=", "Port=", "Database=", "Username=", "Password="};
    const auto value = [&](const char* name) {
        for (const QString& line : lines) {
            // The first "=" ends the key, so a value may hold more of them: "Password=a=b" gives
            // "a=b". Keys are compared without regard to case but are not trimmed.
            const qsizetype eq = line.indexOf(u'=');
            const QString key = eq < 0 ? line : line.left(eq);
            if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return eq < 0 ? QString() : line.mid(eq + 1);
        }
        return QString();
    };
    FProviderName = value("ProviderName");
    FServer = value("Server");
    bool ok = false;
    // " 1521 " is read as 1521; an empty text or one that is not a number gives 0, the default
    // port.
    const int port = value("Port").trimmed().toInt(&ok);
    FPort = ok ? port : 0;
    FDatabase = value("Database");
    FUsername = value("Username");
    FPassword = value("Password");
}

QString TFormUniConnectSettei::SpecificOptionsStringConnection() const {
    // Returns the options as last set or taken over by Finish, not what the grid shows at the
    // moment. The same holds for the three getters below.
    return JoinUniSetteiLines(FSpecificOptionsConnection);
}
void TFormUniConnectSettei::SetSpecificOptionsStringConnection(const QString& text) {
    // The lines wait in the field until FormShow applies them with ApplySavedOptions. The grid
    // itself is not touched, so setting them while the page is shown changes nothing visible. The
    // other three setters work alike.
    FSpecificOptionsConnection = SplitUniSetteiLines(text);
}
QString TFormUniConnectSettei::SpecificOptionsStringDataSet() const {
    return JoinUniSetteiLines(FSpecificOptionsDataSet);
}
void TFormUniConnectSettei::SetSpecificOptionsStringDataSet(const QString& text) {
    FSpecificOptionsDataSet = SplitUniSetteiLines(text);
}
QString TFormUniConnectSettei::SpecificOptionsStringScript() const {
    return JoinUniSetteiLines(FSpecificOptionsScript);
}
void TFormUniConnectSettei::SetSpecificOptionsStringScript(const QString& text) {
    FSpecificOptionsScript = SplitUniSetteiLines(text);
}
QString TFormUniConnectSettei::SpecificOptionsStringBulkInsert() const {
    return JoinUniSetteiLines(FSpecificOptionsBulkInsert);
}
void TFormUniConnectSettei::SetSpecificOptionsStringBulkInsert(const QString& text) {
    FSpecificOptionsBulkInsert = SplitUniSetteiLines(text);
}

bool TFormUniConnectSettei::WhereAll() const {
    // WhereAll and AsyncExec have no field behind them; the check box holds the value, so a click
    // takes effect at once, without Finish. Setting one from the program does not raise FModified,
    // because setChecked does not send clicked.
    return ChbWhereAll->isChecked();
}
void TFormUniConnectSettei::SetWhereAll(bool v) {
    ChbWhereAll->setChecked(v);
}
bool TFormUniConnectSettei::AsyncExec() const {
    return ChbAsyncExec->isChecked();
}
void TFormUniConnectSettei::SetAsyncExec(bool v) {
    ChbAsyncExec->setChecked(v);
}

// ---- provider choice ----

TSpecificOptionType TFormUniConnectSettei::KindOf(const TValueListEditor* grid) const {
    // Tells the grids apart by their pointers. The connection grid is the fallback, so any other
    // grid passed in is taken for it as well.
    if (grid == VLESpecificOptionsDataSet)
        return TSpecificOptionType::soDataSet;
    if (grid == VLESpecificOptionsScript)
        return TSpecificOptionType::soScript;
    if (grid == VLESpecificOptionsBlukInsert)
        return TSpecificOptionType::soLoader;
    return TSpecificOptionType::soConnection;
}

// Finds the provider's description of the option in a grid row, by name and without regard to
// case, or null if there is none. The pointer leads into one of this page's own lists and must not
// be kept, as ProviderSelected replaces those lists.
const TUniOptionInfo* TFormUniConnectSettei::OptionOf(const TValueListEditor* grid, int row) const {
    const TSpecificOptionType kind = KindOf(grid);
    const std::vector<TUniOptionInfo>& list = kind == TSpecificOptionType::soDataSet  ? FDataSetOptionsList
                                              : kind == TSpecificOptionType::soScript ? FScriptOptionsList
                                              : kind == TSpecificOptionType::soLoader
                                                  ? FBulkInsertOptionsList
                                                  : FConnectionOptionsList;
    const QString name = grid->Keys(row);
    for (const TUniOptionInfo& o : list)
        if (o.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

void TFormUniConnectSettei::CmbProviderChange() {
    // FProviderType still names the provider being left, so its connection options are put aside
    // under the right key; after ProviderSelected it would be too late. The other three grids are
    // not kept and go back to defaults.
    if (FProviderType != TProviderType::ptNon)
        FTmpOptionsList[FProviderType] = VLESpecificOptionsConnection->Strings();
    ProviderSelected(CmbProvider->currentText());
    const auto kept = FTmpOptionsList.find(FProviderType);
    // A provider chosen earlier gets its lines back over the defaults. Choosing the same provider
    // again stores and restores them in one go, so its connection options survive while user,
    // password and server are emptied.
    if (kept != FTmpOptionsList.end()) {
        VLESpecificOptionsConnection->SetStrings(kept->second);
        // The schema box shows the restored lines' schema, as it would after typing it.
        ++FMirroring;
        EdShema->setText(VLESpecificOptionsConnection->Values(QStringLiteral("Schema")));
        --FMirroring;
    }
    // ProviderSelected set the switches up for the default lines; this does it again for the lines
    // now in the grid.
    UpdateSwitches();
    // A provider chosen by hand starts in direct mode wherever the switch is offered. This comes
    // after the restored lines and so also replaces a False among them.
    if (CbxDirect->isEnabled())
        DirectChanged(FProviderType, true);
    edServer->setEditText(QString());
    edDatabase->setEditText(QString());
}

void TFormUniConnectSettei::ProviderSelected(const QString& inProviderName) {
    // The type comes from the combo box and the rest from the parameter, so a caller has to move
    // the box to the provider before calling. Everything shown for the previous provider is
    // emptied or replaced below.
    FProviderType = ProviderNameToType(CmbProvider->currentText());
    // Has to come before the LoadDefaults calls, which look the provider up by the name
    // TestConnection holds, and before the dialog is asked below which fields the provider uses.
    TestConnection.SetProviderName(inProviderName);
    TestConnectDialog.ReloadInfo();
    const TUniProviderInfo* provider = FindUniProvider(inProviderName);
    // An unknown provider gets empty lists: no pick lists, no bold rows and no hints drawn from
    // options.
    FConnectionOptionsList = provider ? provider->ConnectionOptions : TUniOptionList();
    FDataSetOptionsList = provider ? provider->DataSetOptions : TUniOptionList();
    FScriptOptionsList = provider ? provider->ScriptOptions : TUniOptionList();
    FBulkInsertOptionsList = provider ? provider->LoaderOptions : TUniOptionList();

    // Which fields apply is asked for a provider that is available. Otherwise user, password and
    // server stay open, while database and port are closed.
    if (provider && provider->Available) {
        edUserName->setEnabled(TestConnectDialog.UserEnabled());
        edPassword->setEnabled(TestConnectDialog.PasswordEnabled());
        edServer->setEnabled(TestConnectDialog.ServerEnabled());
        edDatabase->setEnabled(TestConnectDialog.DatabaseEnabled());
        edPort->setEnabled(provider->SupportsPort && TestConnectDialog.PortEnabled());
    } else {
        edUserName->setEnabled(true);
        edPassword->setEnabled(true);
        edServer->setEnabled(true);
        edDatabase->setEnabled(false);
        edPort->setEnabled(false);
    }

    edServer->clear();
    edDatabase->clear();
    for (QLineEdit* e : {edUserName, edPassword, EdShema, edPort})
        e->clear();
    // Emptying the list is one thing and the text shown in the box another, so the text is set as
    // well.
    edServer->setEditText(QString());
    edDatabase->setEditText(QString());
    SetLabelsFromEditors();

    LoadDefaults(VLESpecificOptionsConnection, TSpecificOptionType::soConnection);
    LoadDefaults(VLESpecificOptionsDataSet, TSpecificOptionType::soDataSet);
    LoadDefaults(VLESpecificOptionsScript, TSpecificOptionType::soScript);
    LoadDefaults(VLESpecificOptionsBlukInsert, TSpecificOptionType::soLoader);
    // The switches follow the grid of the provider just chosen, not the one it replaced.
    UpdateSwitches();
    // Only with the new lines in the grid is it known whether the provider has a Schema option.
    // SetLabelsFromEditors ran before that, so the label has to follow once more.
    EdShema->setEnabled(VLESpecificOptionsConnection->FindRow(QStringLiteral("Schema")) >= 0);
    LbShema->setEnabled(EdShema->isEnabled());
    FProviderChosen = true;
    ShowHints();
}

// Brings labels, buttons and actions in line with the editors, so it has to run after the editors
// have been enabled or disabled. The database box decides for its button and for all three ways to
// fill it: list, file and folder.
void TFormUniConnectSettei::SetLabelsFromEditors() {
    LbUserName->setEnabled(edUserName->isEnabled());
    LbPassword->setEnabled(edPassword->isEnabled());
    LbServer->setEnabled(edServer->isEnabled());
    LbDatabase->setEnabled(edDatabase->isEnabled());
    LbPort->setEnabled(edPort->isEnabled());
    LbShema->setEnabled(EdShema->isEnabled());
    BtnGetSetver->setEnabled(edServer->isEnabled());
    const bool db = edDatabase->isEnabled();
    ActGetDB->SetEnabled(db);
    ActFileDialog->SetEnabled(db);
    ActDirDialog->SetEnabled(db);
    BtnGetDB->setEnabled(db);
}

void TFormUniConnectSettei::LoadDefaults(TValueListEditor* inGrid, TSpecificOptionType inKind) {
    // Fills the grid with every option of the kind at its default and drops what was there. The
    // provider is the one TestConnection names, and without a known provider the grid ends up
    // empty.
    QStringList lines;
    const TUniProviderInfo* provider = FindUniProvider(TestConnection.ProviderName());
    // Only the connection grid of SQL Server gets values other than the provider's defaults.
    const bool sqlServer =
        FProviderType == TProviderType::ptSQLServer && inKind == TSpecificOptionType::soConnection;
    if (provider) {
        for (const TUniOptionInfo& o : provider->Options(inKind)) {
            QString value = o.Default;
            // The page connects SQL Server directly, with several result sets open at once.
            if (sqlServer && o.Name == u"Provider")
                value = QStringLiteral("prDirect");
            else if (sqlServer && o.Name == u"MultipleActiveResultSets")
                value = QStringLiteral("True");
            lines << QStringLiteral("%1=%2").arg(o.Name, value);
        }
    }
    inGrid->SetStrings(lines);
}

void TFormUniConnectSettei::ApplySavedOptions(TValueListEditor* grid, const QStringList& saved) {
    // Lays saved lines over the defaults already in the grid; options that were not saved keep
    // their default, and of two lines for the same option the last wins. A name the grid does not
    // have is skipped, so it is gone from the options after the next Finish.
    for (const QString& line : saved) {
        const qsizetype eq = line.indexOf(u'=');
        QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        // A name may carry its provider in front: with "SQL Server" selected, "SQL
        // Server.Provider=prAuto" sets Provider to prAuto, while a line with another provider's
        // name is passed over. The dot is sought before the "=", so dots in a value do no harm.
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0) {
            if (name.left(dot) != CmbProvider->currentText())
                continue;
            name = name.mid(dot + 1);
        }
        const int row = grid->FindRow(name);
        if (row >= 0)
            grid->SetValueAt(row, value);
    }
}

void TFormUniConnectSettei::ApplyGridColors() {
    if (!ComMod)
        return;
    for (TValueListEditor* g : {VLESpecificOptionsConnection, VLESpecificOptionsDataSet,
                                VLESpecificOptionsScript, VLESpecificOptionsBlukInsert})
        ComMod->SetValueListEditorColor(g);
}

bool TFormUniConnectSettei::PortUsable() const {
    // -1 on either side means that the port is not in use. FormShow and Finish both ask this, so a
    // port that was not shown is not read back from an empty box as 0.
    return edPort->isEnabled() && TestConnection.Port() != -1 && FPort != -1;
}

void TFormUniConnectSettei::FormShow() {
    // FProviderName stays empty in this branch, so the block below that fills in saved values is
    // skipped.
    if (FProviderName.isEmpty()) {
        // A connection without a provider (a new one) starts from the design provider with empty
        // editors and that provider's defaults, never from what the previous connection showed.
        CmbProvider->setCurrentIndex(
            CmbProvider->findText(QString::fromUtf8(kUniSetteiDesignProvider), Qt::MatchExactly));
        ProviderSelected(CmbProvider->currentText());
    } else {
        CmbProvider->setCurrentIndex(CmbProvider->findText(FProviderName, Qt::MatchExactly));
        ProviderSelected(FProviderName);
        // A saved name missing from the list gives index -1 and an empty box. The stored name is
        // then emptied to match and the page set up again, and the saved values below are not
        // filled in.
        if (CmbProvider->currentText() != FProviderName) {
            FProviderName = CmbProvider->currentText();
            ProviderSelected(FProviderName);
        }
    }
    if (!CmbProvider->currentText().isEmpty() && CmbProvider->currentText() == FProviderName) {
        // A value whose editor is disabled is not shown. Finish skips the same editors, so the
        // stored value outlives a provider that has no use for it.
        if (edUserName->isEnabled())
            edUserName->setText(FUsername);
        if (edPassword->isEnabled())
            edPassword->setText(FPassword);
        if (edServer->isEnabled())
            edServer->setEditText(FServer);
        if (edDatabase->isEnabled())
            edDatabase->setEditText(FDatabase);
        EditCatalog->setText(FCatalog);
        EditSchema->setText(FSchema);
        // 0 is the provider's default port, shown as an empty box.
        if (PortUsable())
            edPort->setText(FPort == 0 ? QString() : QString::number(FPort));
        SetLabelsFromEditors();
        // These need the provider's rows in the grids, which ProviderSelected has loaded above;
        // ApplySavedOptions adds no rows.
        ApplySavedOptions(VLESpecificOptionsConnection, FSpecificOptionsConnection);
        ApplySavedOptions(VLESpecificOptionsDataSet, FSpecificOptionsDataSet);
        ApplySavedOptions(VLESpecificOptionsScript, FSpecificOptionsScript);
        ApplySavedOptions(VLESpecificOptionsBlukInsert, FSpecificOptionsBulkInsert);
    }
    // A new connection's grids are drawn in the skin's colours too.
    ApplyGridColors();
    // The grids hold their final lines by now, so the switches, the server hint and the schema box
    // can be read from them. Doing this earlier would show the defaults instead of the saved
    // options.
    SetDirectChecked(IsDirect());
    ServerHint(FProviderType, CbxDirect->isChecked());
    SetUnicodeChecked(IsUnicode());
    ++FMirroring;
    EdShema->setText(VLESpecificOptionsConnection->Values(QStringLiteral("Schema")));
    --FMirroring;
}

// ---- switches ----

bool TFormUniConnectSettei::IsDirect() const {
    // SQL Server expresses direct mode as Provider = prDirect, the other providers as Direct =
    // True. Case does not matter, and a provider without the Direct row is not direct.
    const TValueListEditor* g = VLESpecificOptionsConnection;
    if (FProviderType == TProviderType::ptSQLServer)
        return UniSetteiLowerIs(g->Values(QStringLiteral("Provider")), "prdirect");
    if (g->FindRow(QStringLiteral("Direct")) < 0)
        return false;
    return UniSetteiLowerIs(g->Values(QStringLiteral("Direct")), "true");
}

bool TFormUniConnectSettei::IsUnicode() const {
    // Without a UseUnicode row the answer is no, whatever the provider.
    const TValueListEditor* g = VLESpecificOptionsConnection;
    return g->FindRow(QStringLiteral("UseUnicode")) >= 0 &&
           UniSetteiLowerIs(g->Values(QStringLiteral("UseUnicode")), "true");
}

void TFormUniConnectSettei::SetDirectChecked(bool on) {
    // Raising FMirroring keeps the toggled handler from calling DirectChanged, which calls this
    // method in turn. A counter, unlike a flag, also holds when such calls are nested.
    ++FMirroring;
    CbxDirect->setChecked(on);
    --FMirroring;
}

void TFormUniConnectSettei::SetUnicodeChecked(bool on) {
    // Without the counter the toggled handler would write the state straight back to the
    // UseUnicode row.
    ++FMirroring;
    CbxUniCode->setChecked(on);
    --FMirroring;
}

void TFormUniConnectSettei::DirectChanged(TProviderType inProviderType, bool inOn) {
    // Carries the switch over to the connection grid, in the form the provider understands, and
    // updates the server hint. The box is set here too, for the caller that is not the box itself.
    SetDirectChecked(inOn);
    TValueListEditor* g = VLESpecificOptionsConnection;
    const QString trueText = QStringLiteral("True"), falseText = QStringLiteral("False");
    if (inProviderType == TProviderType::ptOracle) {
        // For Oracle, direct mode brings the two Unicode options with it, and the Unicode switch
        // is set quietly to match the rows. Turning direct mode off leaves them as they are, so
        // switching on and off again does not restore earlier Unicode values.
        if (inOn) {
            g->SetValues(QStringLiteral("Direct"), trueText);
            g->SetValues(QStringLiteral("UseUnicode"), trueText);
            g->SetValues(QStringLiteral("UnicodeEnvironment"), trueText);
            SetUnicodeChecked(true);
        } else {
            g->SetValues(QStringLiteral("Direct"), falseText);
        }
    } else if (inProviderType == TProviderType::ptSQLServer) {
        g->SetValues(QStringLiteral("Provider"),
                     inOn ? QStringLiteral("prDirect") : QStringLiteral("prAuto"));
    } else {
        g->SetValues(QStringLiteral("Direct"), inOn ? trueText : falseText);
    }
    ServerHint(inProviderType, inOn);
}

void TFormUniConnectSettei::UnicodeChanged() {
    TValueListEditor* g = VLESpecificOptionsConnection;
    // A provider without this option gets nothing written.
    if (g->FindRow(QStringLiteral("UseUnicode")) >= 0)
        g->SetValues(QStringLiteral("UseUnicode"),
                     CbxUniCode->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

void TFormUniConnectSettei::ServerHint(TProviderType inProviderType, bool inDirect) {
    // The server has to be written in a special form for Oracle in direct mode alone, and that
    // form can hold the port itself, as in Host:Port:SID. This is why the port box can make way
    // for the hint.
    const bool hint = inProviderType == TProviderType::ptOracle && inDirect;
    if (hint) {
        LbDirectCommnet->setText(QStringLiteral("サーバーの設定の書式") + kUniSetteiCrLf + kUniSetteiCrLf +
                                 QStringLiteral("  Host:Port:SID") + kUniSetteiCrLf +
                                 QStringLiteral("  Host:Port:sid=SID") + kUniSetteiCrLf +
                                 QStringLiteral("  Host:Port/ServiceName") + kUniSetteiCrLf +
                                 QStringLiteral("  Host:Port:sn=ServiceName") + kUniSetteiCrLf +
                                 kUniSetteiCrLf + QStringLiteral("  例) 192.168.1.10:1521/ORCLPDB1"));
        edServer->setFixedWidth(kUniSetteiNarrowServer);
    } else {
        // setFixedWidth sets the minimum and the maximum, so both have to be released;
        // QWIDGETSIZE_MAX is Qt's value for no limit.
        edServer->setMinimumWidth(0);
        edServer->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The hint takes the port's place beside the server box.
    LbDirectCommnet->setVisible(hint);
    LbPort->setVisible(!hint);
    edPort->setVisible(!hint);
    ActGetServer->SetVisible(!hint);
    BtnGetSetver->setVisible(!hint);
}

void TFormUniConnectSettei::UpdateSwitches() {
    // Decides from the rows of the connection grid which switches are offered, so it has to run
    // after the grid has been filled. It clears a switch that is not offered but does not check
    // one that is; FormShow and DirectChanged see to that.
    const TValueListEditor* g = VLESpecificOptionsConnection;
    const bool sqlServer = FProviderType == TProviderType::ptSQLServer;
    // SQL Server counts as able without a Direct row, because its switch works on the Provider
    // option.
    const bool direct = g->FindRow(QStringLiteral("Direct")) >= 0 || sqlServer;
    CbxDirect->setEnabled(direct);
    LbDirectInfo->setVisible(direct);
    if (!direct)
        SetDirectChecked(false);
    QString directInfo = QStringLiteral("Oracleクライアントなどのプロバイダーが不要になります。");
    if (sqlServer)
        directInfo +=
            kUniSetteiCrLf + QStringLiteral("通信で接続しますのでExpressではTCP/IPを有効にしてください。");
    LbDirectInfo->setText(directInfo);

    const bool unicode = g->FindRow(QStringLiteral("UseUnicode")) >= 0;
    CbxUniCode->setEnabled(unicode);
    LbUniCode->setVisible(unicode);
    if (!unicode)
        SetUnicodeChecked(false);
    QString unicodeInfo = QStringLiteral("激しく文字化けする場合はチェックをいれてみてください。");
    if (FProviderType == TProviderType::ptOracle)
        unicodeInfo += kUniSetteiCrLf + QStringLiteral("接続設定のUnicodeEnvironmentもTrueに変更します。");
    LbUniCode->setText(unicodeInfo);
}

void TFormUniConnectSettei::VLESpecificOptionsConnectionSetEditText(int row, int, const QString&) {
    // The way back from the grid to the boxes. Name and value are read from the grid, not taken
    // from the parameters, so the grid must already hold the new text when it calls this.
    TValueListEditor* g = VLESpecificOptionsConnection;
    const QString name = g->Keys(row), value = g->ValueAt(row);
    const auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("Schema")) {
        ++FMirroring;
        EdShema->setText(value);
        --FMirroring;
    }
    // On SQL Server an edit of a row named Direct says nothing about the switch; Provider decides
    // there, as in IsDirect.
    if (FProviderType == TProviderType::ptSQLServer) {
        if (is("Provider"))
            SetDirectChecked(UniSetteiLowerIs(value, "prdirect"));
    } else if (is("Direct")) {
        SetDirectChecked(UniSetteiLowerIs(value, "true"));
    }
    if (is("UseUnicode"))
        SetUnicodeChecked(UniSetteiLowerIs(value, "true"));
}

// ---- hints and pages ----

QStringList TFormUniConnectSettei::HintLines() const {
    // The general lines depend on which options the provider has, not on their current values, and
    // the lines for the particular provider follow them. A provider without any of these gives an
    // empty list.
    QStringList lines;
    const auto has = [&](const char* name) {
        for (const TUniOptionInfo& o : FConnectionOptionsList)
            if (o.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (has("UseUnicode"))
        lines << QStringLiteral("UNICODEを使用する場合は、UseUnicodeをTrueにしてください。");
    if (has("Direct"))
        lines << QStringLiteral("ダイレクトモードを使用する場合はDirectをTrueにしてください。");
    if (has("Charset"))
        lines << QStringLiteral("文字化けする場合はCharsetに適当な値と設定してください。");
    switch (FProviderType) {
    case TProviderType::ptInterBase:
        lines << QStringLiteral("UNICODEを使用する場合は、Charset を UTF8 にしてください。");
        break;
    case TProviderType::ptMySQL:
        lines << QStringLiteral("　※MySQL Clientが不要になります。");
        break;
    case TProviderType::ptOracle:
        lines
            << QStringLiteral("　※Oracle Clientが不要になります。")
            << QStringLiteral("　※エラーメッセージが文字化けする場合は、")
            << QStringLiteral("　　　UnicodeEnvironment = True") << QStringLiteral("　　　UseUnicode = True")
            << QStringLiteral("　　にしてください。")
            << QStringLiteral(
                   "初回接続が異常に遅い場合は、スキーマ名を指定するか、全カラム情報事前取得をFalseにしてください。");
        break;
    case TProviderType::ptSQLServer:
        lines
            << QStringLiteral(
                   "SQL Server Compact Edition を使用する場合は、「接続設定」タブのOLEDBProviderをprCompactにした上で、データベース欄にファイル名を指定します。")
            << QStringLiteral("システムテーブルが見えちゃった場合、スキーマ名に dbo を入れるといいかも。");
        break;
    default:
        break;
    }
    return lines;
}

void TFormUniConnectSettei::ShowHints() {
    // The host shows the text; while no callback is set, hints are dropped. ClearHints empties
    // title and text the same way.
    if (OnHintText)
        OnHintText(QStringLiteral("補足"), HintLines().join(kUniSetteiCrLf));
}

void TFormUniConnectSettei::ClearHints() {
    if (OnHintText)
        OnHintText(QString(), QString());
}

void TFormUniConnectSettei::SetComment() {
    // With no provider set up yet, this does more than show a hint: it runs the whole choice for
    // the entry selected in the combo box, emptying the editors and loading the defaults. The
    // hints then come from ProviderSelected.
    if (FProviderType == TProviderType::ptNon)
        CmbProviderChange();
    else
        ShowHints();
}

void TFormUniConnectSettei::PgCtrlSetteiChange() {
    const int page = PgCtrlSettei->currentIndex();
    // A signal for the page already noted is ignored, so the connection is not closed for nothing.
    if (page == FLastPage)
        return;
    FLastPage = page;
    ClearHints();
    // Options may have changed on the page being left, so an open session ends here. It is guarded
    // separately: when closing fails, the error is shown and the steps below still run.
    UniSetteiGuarded([this] { TestConnectDialog.CloseConnection(); });
    if (PgCtrlSettei->currentWidget() == TabBasic) {
        // Hands the edited options over on the way back to the basic page, where the server and
        // database lists are fetched.
        TestConnection.SetSpecificOptions(VLESpecificOptionsConnection->Strings());
        ShowHints();
    }
}

// ---- finishing and testing ----

void TFormUniConnectSettei::Finish(bool inNoCheck) {
    // Takes the editors over into the fields. The port is checked before the first field is
    // written, so a bad one leaves the stored connection whole. FOk is set as the last step, after
    // everything that can abort.
    LoadTestConnection();

    // A port that is not a number is not saved in place of the old one without a word: the user
    // corrects it first.
    int port = FPort;
    // When the port is not in use, the stored number is kept.
    if (PortUsable()) {
        const QString text = edPort->text().trimmed();
        bool ok = true;
        // An empty box means 0, the default port; " 1521 " gives 1521, and "15x" clears ok and
        // leads to the message.
        port = text.isEmpty() ? 0 : text.toInt(&ok);
        if (!ok) {
            // The page has to come to the front first, as a box on a hidden page cannot take the
            // focus.
            PgCtrlSettei->setCurrentWidget(TabBasic);
            edPort->setFocus();
            edPort->selectAll();
            MyMessageDlg(QStringLiteral("ポートには数値を入力してください。"), TMsgDlgType::mtError,
                         TMsgDlgButtons{TMsgDlgBtn::mbOK});
            Abort();
        }
    }

    FProviderName = CmbProvider->currentText();
    // A disabled editor was not filled by FormShow, so reading it would replace the stored value
    // with an empty one.
    if (edUserName->isEnabled())
        FUsername = edUserName->text();
    if (edPassword->isEnabled())
        FPassword = edPassword->text();
    if (edServer->isEnabled())
        FServer = edServer->currentText();
    if (edDatabase->isEnabled())
        FDatabase = edDatabase->currentText();
    FCatalog = EditCatalog->text();
    FSchema = EditSchema->text();
    FPort = port;

    TValueListEditor* g = VLESpecificOptionsConnection;
    // The questions are asked only for rows the grid has, and inNoCheck leaves them out.
    if (!inNoCheck) {
        const int schema = g->FindRow(QStringLiteral("Schema"));
        if (schema >= 0 && g->ValueAt(schema).isEmpty()) {
            const int answer = MyMessageDlg(
                QStringLiteral("プロバイダーのオプション設定にある Schema がブランクです。") +
                    kUniSetteiCrLf + QStringLiteral("この設定をしないと具合が悪い場合があります。") +
                    kUniSetteiCrLf + kUniSetteiCrLf + QStringLiteral("よろしかったですか？？"),
                TMsgDlgType::mtWarning, mbOKCancel);
            // Leaves before the option lists are taken over and FOk is set; both stay as they
            // were, while the fields above already hold the new values.
            if (answer == mrCancel)
                Abort();
        }
        const int direct = g->FindRow(QStringLiteral("Direct"));
        if (direct >= 0 && g->ValueAt(direct).toUpper() != QLatin1String("TRUE")) {
            const int answer = MyMessageDlg(
                QStringLiteral(
                    "プロバイダーのオプション設定にある Direct が False ですがよろしかったですか？。") +
                    kUniSetteiCrLf + QStringLiteral("（Falseの場合、該当DB用のクライアントが必要です。）"),
                TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
            // "No" corrects the option in the grid, so this has to come before the lines are read
            // from the grid below.
            if (answer == mrNo)
                g->SetValueAt(direct, QStringLiteral("True"));
        }
    }

    FSpecificOptionsConnection = g->Strings();
    FSpecificOptionsDataSet = VLESpecificOptionsDataSet->Strings();
    FSpecificOptionsScript = VLESpecificOptionsScript->Strings();
    FSpecificOptionsBulkInsert = VLESpecificOptionsBlukInsert->Strings();
    FOk = true;
}

void TFormUniConnectSettei::LoadTestConnection() {
    // Copies the editors, as they stand, to the test session, after closing it so that the next
    // connect uses the new values. The stored fields are not touched.
    TestConnectDialog.CloseConnection();
    TestConnection.SetProviderName(CmbProvider->currentText());
    TestConnection.SetUsername(edUserName->text());
    TestConnection.SetPassword(edPassword->text());
    TestConnection.SetServer(edServer->currentText());
    // A disabled port or database leaves the session's earlier value in place. Unlike in Finish, a
    // port that is not a number is taken as 0 without a message.
    if (edPort->isEnabled()) {
        bool ok = false;
        const int port = edPort->text().trimmed().toInt(&ok);
        TestConnection.SetPort(ok ? port : 0);
    }
    if (edDatabase->isEnabled())
        TestConnection.SetDatabase(edDatabase->currentText());
    TestConnection.SetSpecificOptions(VLESpecificOptionsConnection->Strings());
}

void TFormUniConnectSettei::DoTestConnection() {
    LoadTestConnection();
    // Closing the session is part of the test, so an error in Disconnect also keeps the success
    // message from appearing.
    try {
        TestConnection.Connect();
        TestConnection.Disconnect();
    } catch (const EAbort&) {
        // Passed on to UniSetteiGuarded, which drops it: a cancelled test reports neither success
        // nor an error.
        throw;
    } catch (const Exception& e) {
        // The session is closed before the message appears, so no half-open connection stays
        // behind it.
        TestConnectDialog.CloseConnection();
        ShowExceptionMessage(e);
        return;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;
    }
    MyMessageDlg(QStringLiteral("成功しました。"), TMsgDlgType::mtInformation,
                 TMsgDlgButtons{TMsgDlgBtn::mbOK});
}

// ---- server, database, file and folder ----

void TFormUniConnectSettei::ActGetServerExecute() {
    QStringList servers;
    {
        // The inner block ends the wait cursor before the list pops up. If the search fails, the
        // exception leaves before the box is emptied, so its list stays.
        TWaitCursor wait;
        servers = TestConnectDialog.GetServerList();
    }
    // Filling an empty combo box selects its first entry and would replace the server the user
    // typed, so the text is kept and put back.
    const QString text = edServer->currentText();
    edServer->clear();
    edServer->addItems(servers);
    edServer->setEditText(text);
    edServer->showPopup();
}

void TFormUniConnectSettei::ActGetDBExecute() {
    const TUniProviderInfo* provider = FindUniProvider(CmbProvider->currentText());
    // A provider that is unknown or not available cannot list anything, so the box is left alone.
    if (!provider || !provider->Available)
        return;
    QStringList names;
    if (FProviderType == TProviderType::ptInterBase) {
        // Firebird servers cannot list their databases; the local server's aliases stand in.
        names = TestConnectDialog.DatabaseAliases();
    } else {
        // Noted before anything is changed: a session that was open is used as it is and stays
        // open, and one opened here is closed again by restore.
        const bool wasConnected = TestConnection.Connected();
        TestConnection.SetProviderName(CmbProvider->currentText());
        TestConnection.SetUsername(edUserName->text());
        TestConnection.SetPassword(edPassword->text());
        TestConnection.SetServer(edServer->currentText());
        const QString oldDatabase = TestConnection.Database();
        // The user is still looking for a database, so a new session goes to the provider's
        // default one. restore puts the earlier name back.
        if (!wasConnected)
            TestConnection.SetDatabase(TestConnectDialog.DefaultDatabase());
        if (edPort->isEnabled()) {
            bool ok = false;
            const int port = edPort->text().trimmed().toInt(&ok);
            TestConnection.SetPort(ok ? port : 0);
        }
        TestConnection.SetSpecificOptions(VLESpecificOptionsConnection->Strings());
        const auto restore = [&] {
            if (!wasConnected && TestConnection.Connected())
                TestConnection.Disconnect();
            TestConnection.SetDatabase(oldDatabase);
        };
        try {
            TWaitCursor wait;
            if (!TestConnection.Connected())
                TestConnection.Connect();
            names = TestConnection.GetDatabaseNames();
        } catch (...) {
            // An error while restoring is dropped so that the bare throw below passes on the first
            // one, which tells why the list could not be fetched.
            try {
                restore();
            } catch (...) {
            }
            throw;
        }
        // After a success an error in restore does go to the caller, and the box then keeps its
        // old list.
        restore();
    }
    // The typed name is kept while the list is replaced, as in the server box.
    const QString text = edDatabase->currentText();
    edDatabase->clear();
    edDatabase->addItems(names);
    edDatabase->setEditText(text);
    edDatabase->showPopup();
}

void TFormUniConnectSettei::ActFileDialogExecute() {
    const QString start = edDatabase->currentText();
    // The host's chooser goes before Qt's dialog. Both start from the text in the box, and an
    // empty answer, which is what a cancelled dialog gives, leaves that text alone.
    const QString file =
        OnChooseFile ? OnChooseFile(this, start) : QFileDialog::getOpenFileName(this, QString(), start);
    if (!file.isEmpty())
        edDatabase->setEditText(file);
}

void TFormUniConnectSettei::ActDirDialogExecute() {
    const QString caption = QStringLiteral("フォルダーを選択肢します。");
    const QString start = edDatabase->currentText();
    // Works like the file choice: the result replaces the database text unless it is empty.
    const QString folder = OnChooseFolder ? OnChooseFolder(this, caption, start)
                                          : QFileDialog::getExistingDirectory(this, caption, start);
    if (!folder.isEmpty())
        edDatabase->setEditText(folder);
}

// ---- TFrameUnidacSpecificOptions ----

TFrameUnidacSpecificOptions::TFrameUnidacSpecificOptions(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameUnidacSpecificOptions"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("バルクインサートオプション"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    VLEParam = new TValueListEditor(this);
    VLEParam->setObjectName(QStringLiteral("VLEParam"));
    Label1->setBuddy(VLEParam);
    v->addWidget(Label1);
    v->addWidget(VLEParam, 1);
    // The provider is looked up at each request from the module's main connection, so the list
    // follows a change of provider. Without a module, a known provider or a known option, no
    // values are offered.
    VLEParam->OnGetPickList = [this](int, const QString& name) {
        if (!FConnectionMod)
            return QStringList();
        const TUniProviderInfo* p = FindUniProvider(FConnectionMod->MainConnection.ProviderName());
        const TUniOptionInfo* o = p ? p->FindOption(TSpecificOptionType::soLoader, name) : nullptr;
        return o ? o->AllowedValues : QStringList();
    };
}

void TFrameUnidacSpecificOptions::SetLoaderOptions(TUnidacConnectionMod* inConnectionMod) {
    // The pointer is kept for the pick lists, so the module has to outlive this frame or be
    // replaced by another call here; null is allowed and empties the grid.
    FConnectionMod = inConnectionMod;
    // lines goes into the call empty and is shown afterwards: despite its name, SetSpecificOptions
    // serves here to get the module's loader options.
    QStringList lines;
    if (inConnectionMod)
        inConnectionMod->SetSpecificOptions(TSpecificOptionType::soLoader, lines);
    VLEParam->SetStrings(lines);
    if (ComMod)
        ComMod->SetValueListEditorColor(VLEParam);
}

QStringList TFrameUnidacSpecificOptions::Options() const {
    // Gives the lines as edited so far; this call writes nothing back to the module.
    return VLEParam->Strings();
}
