/*
 * Writes the state of a main window into one project container and rebuilds the window from it.
 * Saving gives every page its own numbered entry through SavePage, then adds "ProjectInfo" and the
 * connection module's schema before the container is written. Loading runs the other way: the
 * project information and its connection element are checked first, then Connect brings up the
 * connection module, then LoadPage rebuilds the pages one entry at a time. The SQL tabs of a page
 * form a smaller container inside the page's entry. Parts of a page that cannot be read set
 * FDamaged and loading goes on, so that LoadProject can give a single warning at the end.
 */
#include "Project/Main/shell/ProjectUnit.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ado/AdoProviders.h"
#include "Platform/Core/Messages.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Xml/XmlDocument.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"
#include "Project/Main/workspace/ui/FrameParam.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSplitter>
#include <QTextStream>
#include <algorithm>

// A driver counts as registered when its section in odbcinst.ini has a non-empty "Driver" value.
// The function object can be replaced, but it must never be left empty, because CheckOdbcItems
// calls it without testing it.
std::function<bool(const QString&)> ProjectOdbcDriverRegistered = [](const QString& inDriverName) {
    return !OdbcIniValue(inDriverName, QStringLiteral("Driver"), "odbcinst.ini").isEmpty();
};

namespace {

const QString kProjectInfo = QStringLiteral("ProjectInfo");
const QString kSaveData = QStringLiteral("SaveData");
const QString kSaveSqlData = QStringLiteral("SaveSqlData");
const QString kWrongFormat = QStringLiteral("ファイルの形式が異なります。");
// 64 shifted left by 20 is 67,108,864 bytes (64 MiB), the limit for one SQL tab. LoadPage allows
// four times that, 256 MiB, for all tabs of a page together.
constexpr qint64 MaxSqlTabSize = qint64(64) << 20;

// Page 0 is stored as "SaveData0", page 1 as "SaveData1". Saving and loading both build the name
// here, so changing it makes the pages of existing project files impossible to find.
QString PageEntryName(int i) {
    return kSaveData + QString::number(i);
}

QString ElementXml(const TXmlElement& e) {
    if (e.IsNull())
        return QString();
    QString text;
    QTextStream out(&text);
    e.DomElement().save(out, 1);
    return text;
}

// Callers test ExistData first, so the name is known to be in the container when this runs.
QByteArray ReadEntry(const TStreamBackup& backup, const QString& name) {
    QByteArray bytes;
    backup.GetStream(name, bytes);
    return bytes;
}

// ---- the connection element a project brings ----

[[noreturn]] void Refuse(const QString& why) {
    // Never returns. LoadProject catches this exception type and shows its text while the window's
    // pages are still untouched.
    throw EProjectConnectionRefused(QStringLiteral("プロジェクトの接続設定は使用できません。\r\n") + why);
}

// Takes off one pair of braces: " {SQL Server} " becomes "SQL Server". A value with a brace on one
// side only is just trimmed.
QString Unbraced(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(u'{') && v.endsWith(u'}'))
        v = v.mid(1, v.size() - 2);
    return v;
}

// The ODBC items of a connection string: a driver only by a registered name, no file data source.
void CheckOdbcItems(const QString& inConnectionString) {
    for (const TOdbcConnectionItem& item : OdbcSplitConnectionString(inConnectionString)) {
        const QString key = item.Key.trimmed().toUpper();
        // These ODBC keywords name files: FILEDSN reads connection settings from one, SAVEFILE
        // writes them to one. The key was trimmed and put in upper case above, so " FileDsn" is
        // caught as well.
        if (key == u"FILEDSN" || key == u"SAVEFILE")
            Refuse(QStringLiteral("ファイルデータソースは指定できません: ") + item.Key);
        if (key == u"DRIVER") {
            const QString driver = Unbraced(item.Value);
            // A slash or backslash means a path to a driver library instead of a registered name,
            // so it is refused before the registration lookup.
            if (driver.contains(u'/') || driver.contains(u'\\') || !ProjectOdbcDriverRegistered(driver))
                Refuse(QStringLiteral("このコンピュータに登録されていないODBCドライバです: ") + driver);
        }
    }
}

// Returns the value of the first line whose key matches, ignoring case. The line is cut at its
// first "=" only, so "Server=Driver={X};Port=1" gives "Driver={X};Port=1" whole. Lines without a
// key are skipped, and the value is returned untrimmed.
QString LineValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const int eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// ---- reconciling with the settings file ----

// The saved-connection list of the settings file is the root's "Connection" children.
void AppendCopy(const TXmlElement& inParent, const QDomElement& inProject) {
    QDomElement parent = inParent.DomElement();
    // The project's element belongs to another document, so a deep copy owned by the settings
    // document is made first.
    QDomNode copy = parent.ownerDocument().importNode(inProject, true);
    parent.appendChild(copy);
    // The element went in through the raw DOM, so the document is marked as modified here
    // explicitly.
    inParent.OwnerDocument().SetModified(true);
}

} // namespace

// Tells whether everything E holds is also in P. The test goes one way: children that only P has
// do not make a difference, and an E without child elements matches any P. Connect passes the
// saved settings as E and the project's element as P.
bool SameConnectionElement(const QDomElement& E, const QDomElement& P) {
    // An element without child elements counts as text, even when it is empty.
    const auto isText = [](const QDomElement& e) { return e.firstChildElement().isNull(); };
    for (QDomElement c = E.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == u"Item") {
            bool found = false;
            // Items are matched by text wherever they stand: items a, b in E match b, a in P, but
            // not a alone.
            for (QDomElement p = P.firstChildElement(QStringLiteral("Item")); !p.isNull() && !found;
                 p = p.nextSiblingElement(QStringLiteral("Item")))
                found = p.text() == c.text();
            if (!found)
                return false;
            continue;
        }
        // Children other than Item are looked up by tag name, and the first one in P with that
        // name is compared. A text element never equals one with child elements.
        const QDomElement p = P.firstChildElement(c.tagName());
        if (p.isNull() || isText(p) != isText(c))
            return false;
        if (isText(c) ? c.text() != p.text() : !SameConnectionElement(c, p))
            return false;
    }
    return true;
}

// Returns normally when the element may be used and throws through Refuse when it may not. It
// neither connects nor changes anything outside its own scratch document, so it can run as often
// as needed; LoadProject and Connect both call it.
void CheckProjectConnectionElement(const QDomElement& inConnection) {
    TXmlDocument doc = TXmlDocument::New();
    TXmlElement root = doc.CreateDocumentElement(QStringLiteral("Connection"));
    QDomElement dom = root.DomElement();
    // importNode copies, so n keeps its place in inConnection and nextSibling can go on from it.
    for (QDomNode n = inConnection.firstChild(); !n.isNull(); n = n.nextSibling())
        dom.appendChild(dom.ownerDocument().importNode(n, true));
    const TXMLConnectionType node(root);
    if (node.ConnectionType() == u"UniDAC") {
        // The stored lines as they are: a password protected on another machine stays unread.
        const QStringList lines =
            TUnidacConnectionMod::GetUniDacItemLines(node, QStringLiteral("ConnectParam")).split(u'\n');
        const QString provider = LineValue(lines, QStringLiteral("ProviderName")).trimmed();
        if (!provider.isEmpty() && !FindUniProvider(provider))
            Refuse(QStringLiteral("このプログラムが扱わないプロバイダです: ") + provider);
        // The server value is checked as an ODBC string when the provider is ODBC, and also when
        // it merely splits into ODBC items. An empty or different provider name therefore does not
        // bypass the driver check.
        if (provider.compare(QStringLiteral("ODBC"), Qt::CaseInsensitive) == 0 ||
            !OdbcSplitConnectionString(LineValue(lines, QStringLiteral("Server"))).empty())
            CheckOdbcItems(LineValue(lines, QStringLiteral("Server")));
        return;
    }
    const QString text =
        node.FindChild(QStringLiteral("ADO")).FindChild(QStringLiteral("ConnectionString")).Text();
    const QString provider = AdoConnectionStringValue(text, QStringLiteral("Provider")).trimmed();
    if (AdoRouteOf(provider) == TAdoRoute::arUnsupported)
        Refuse(AdoUnsupportedProviderMessage(provider));
    if (AdoRouteOf(provider) == TAdoRoute::arOdbc) {
        CheckOdbcItems(text);
        // Extended Properties can carry a complete ODBC string nested inside the ADO one, so its
        // items go through the same check as the outer string.
        const QString extended = AdoConnectionStringValue(text, QStringLiteral("Extended Properties"));
        if (!extended.isEmpty())
            CheckOdbcItems(extended);
    }
}

// ---- TProject ----

TProject::TProject(TFormMain& inFormMain) : FFormMain(inFormMain) {}

// The number of schema entries is known only after saving the schema, so it is saved into a
// throwaway container and counted. A schema of 8 entries leaves MaxEntries - 10 pages. Without a
// connection module the schema counts as zero.
int TProject::MaxPageCount() const {
    int schemaEntries = 0;
    if (TCustomConnectionMod* mod = FFormMain.ConnectionMod()) {
        TStreamBackup scratch;
        mod->SaveSchema(&scratch);
        schemaEntries = scratch.Count();
    }
    // "ProjectInfo" and the container's own list of values take one entry each.
    return TStreamBackup::MaxEntries - 2 - schemaEntries;
}

// Gathers the state of one page into a single record and adds it to ioBackup under the page's
// number. Parts the page does not have keep the record's defaults. The caller writes the container
// afterwards.
void TProject::SavePage(int inIndex, TFormDataSet& inPage, bool inSaveData, TStreamBackup& ioBackup) {
    TCustomConnectionMod* mod = FFormMain.ConnectionMod();
    TSaveDataSet r;
    r.Name = QStringLiteral("SaveDataSet") + QString::number(inIndex);
    r.FormName = inPage.Caption();
    r.SelectMode = inPage.OriginalSelectMode();
    r.TableIndex = inPage.OriginalDBTableIndex();
    r.SchemaName = inPage.SchemaName();
    r.CatalogName = inPage.CatalogName();
    r.TableName = inPage.DBTableName();
    TFrameSql* sql = inPage.FrSql;
    if (sql) {
        r.CurrentSqlTab = sql->CurrentSqlTab();
        r.SqlTabCount = int(sql->SqlList().size());
    }
    if (mod && mod->SupportStreamSave())
        if (TCustomDsMod* ds = inPage.DsMod()) {
            // Rows are stored only when the caller asked for them and the dataset is open; the
            // module type is recorded together with them. The SQL text below does not depend on
            // inSaveData.
            if (inSaveData && ds->DataSet() && ds->DataSet()->Active()) {
                r.DsModType = ds->GetDsModType();
                r.WriteDsModType = true;
                QBuffer buffer(&r.CurrentData);
                buffer.open(QIODevice::WriteOnly);
                ds->SaveToStream(buffer);
            }
            if (inPage.SelectMode() == TSelectMode::smTable || inPage.SelectMode() == TSelectMode::smSQL)
                r.CurrentSql = ds->SQL();
        }
    if (TFrameDBGrid* grid = inPage.FrDBGrid) {
        r.GTVSpeedStyleData = grid->SaveViewToBytes(TGrvMode::gmSpeed);
        r.GTVSyukeiStyleData = grid->SaveViewToBytes(TGrvMode::gmSyukei);
        r.GTVCardStyleData = grid->SaveViewToBytes(TGrvMode::gmCard);
        r.cxGridFixSpeed = grid->cxGridFixSpeed();
        r.cxGridFixSyukei = grid->cxGridFixSyukei();
        r.cxGridFixCard = grid->cxGridFixCard();
        r.GTVSpeedBolbTypeList = grid->ColumnBlobKinds(TGrvMode::gmSpeed);
        r.GTVSyukeiBolbTypeList = grid->ColumnBlobKinds(TGrvMode::gmSyukei);
        r.GTVCardBolbTypeList = grid->ColumnBlobKinds(TGrvMode::gmCard);
    }
    if (sql) {
        // Must stay ahead of the loop, which takes the texts from SqlList and not from the editor.
        sql->SaveMemo();
        // The tabs get a container of their own that becomes one byte array in the page's record.
        // However many tabs a page has, it takes one entry of the project container, which is what
        // MaxPageCount counts on.
        TStreamBackup tabs;
        for (int t = 0; t < int(sql->SqlList().size()); ++t) {
            const TSqlData& d = *sql->SqlList()[size_t(t)];
            TSaveSqlData s;
            s.Name = d.Name();
            s.SQL = d.Text();
            s.FileName = d.FileName();
            s.Saved = d.Saved();
            s.TableMode = d.TableMode();
            // When the container takes no more, the loop ends. SqlTabCount can then be larger than
            // the number of stored tabs, which LoadPage copes with by testing each name.
            if (!tabs.AddStream(kSaveSqlData + QString::number(t), s.SaveToBytes()))
                break;
        }
        r.AtHennkann = sql->AtHennkann();
        r.QuestionMark = sql->QuestionMark();
        QBuffer buffer(&r.FrSqlData);
        buffer.open(QIODevice::WriteOnly);
        tabs.SaveToStream(buffer);
        // The cast gives null when there is no parameter frame or it is of another type. isHidden
        // is used because isVisible would also be false for a page that merely lies behind another
        // tab.
        if (auto* param = dynamic_cast<TFrameParam*>(sql->ParamFrame()))
            if (!param->isHidden() && param->ParamCds.Active())
                r.ParamData = param->ParamCds.SaveToBytes();
    }
    if (TFrameFilterList* filter = inPage.SideFilterList()) {
        QBuffer buffer(&r.FilterData);
        buffer.open(QIODevice::WriteOnly);
        if (filter->SaveToStream(buffer))
            r.FilterActive = filter->FilterActive();
    }
    r.FieldConditionActive = inPage.FieldConditionOn();
    ioBackup.AddStream(PageEntryName(inIndex), r.SaveToBytes());
}

// Does nothing without a connection module or data module. Errors while writing go to the caller.
void TProject::SaveProject(const QString& inFileName, bool inSaveData) {
    TCustomConnectionMod* mod = FFormMain.ConnectionMod();
    TDatMod* holder = FFormMain.DatMod();
    if (!mod || !holder)
        return;
    const std::vector<TFormDataSet*> pages = FFormMain.FormDataSetList();
    const int limit = MaxPageCount();
    // Checked before the project name changes or anything is collected, so a refused save leaves
    // the window and the file as they were.
    if (int(pages.size()) > limit) {
        MyMessageDlg(QStringLiteral("ページが多すぎるため、プロジェクトを保存できません。\r\n"
                                    "プロジェクトに保存できるページは %1 ページまでです。")
                         .arg(limit),
                     TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // Only the last suffix is dropped: "sales.v2.dat" gives "sales.v2". It is set before the
    // information record below copies it.
    holder->SetProjectName(QFileInfo(inFileName).completeBaseName());

    TSaveProjectInfo info;
    // LoadProject accepts exactly this version, so the two must change together.
    info.ProjectFileVersion = 1;
    info.ProjectName = holder->ProjectName();
    const TXMLConnectionType node = holder->ConnectionNode();
    info.ConnetionNodeXML = ElementXml(node);
    if (!node.IsNull()) {
        info.Catalog = node.Catalog();
        info.Schema = node.Schema();
    }
    if (TConnectionInfo* ci = mod->ConnectionInfo()) {
        info.ConnectionMode = ci->ConnectionMode();
        info.ConnectionName = ci->ConnectionName();
    } else {
        info.ConnectionName = holder->ConnectionName();
    }
    info.Connected = mod->Connected();
    info.CsvFolder = mod->CsvFolder();
    info.DataFileName = mod->DataFileName();
    info.DoGetSchemaFromDB = mod->DoGetSchemaFromDB();
    // The active page by identity: its place in the page list is the tab it gets back.
    const TFormDataSet* active = FFormMain.ActivePage();
    const auto at = std::find(pages.begin(), pages.end(), active);
    // With pages A, B, C and C active this is 2. It is -1 when no page is active or the active one
    // is not in the list.
    info.FormDataSetActivePageIndex = active && at != pages.end() ? int(at - pages.begin()) : -1;
    info.FormDataSetCount = int(pages.size());
    info.SqlLog = mod->SqlLog().join(QStringLiteral("\r\n"));
    info.LogCount = mod->LogCount();

    TStreamBackup backup;
    backup.SetCheckOverWrite(false);
    backup.SetFileName(inFileName);
    for (int i = 0; i < int(pages.size()); ++i)
        SavePage(i, *pages[size_t(i)], inSaveData, backup);
    backup.AddStream(kProjectInfo, info.SaveToBytes());
    // The schema goes into the same container as the pages; MaxPageCount has already kept room for
    // its entries.
    mod->SaveSchema(&backup);
    backup.SaveExecue();

    // Reached only when writing did not throw, so a failed save neither renames the window's
    // project nor enters the recent list.
    FFormMain.SetProjectFileName(inFileName);
    if (TFormMdiMain* frame = FFormMain.MdiMain())
        frame->AddProjectHistory(inFileName);
}

// The result is true whenever it returns, also after a cancelled or failed database connect;
// LoadProject judges by ConnectionMod() and Connected() instead. A refused or malformed connection
// element leaves as an exception.
bool TProject::Connect(const TSaveProjectInfo& inInfo) {
    TDatMod* holder = FFormMain.DatMod();
    try {
        // The other modes have no saved connection to reconcile, so they go straight to the
        // connect call.
        if (inInfo.ConnectionMode != TConnectionMode::cmDB) {
            if (inInfo.ConnectionMode == TConnectionMode::cmExcel ||
                inInfo.ConnectionMode == TConnectionMode::cmAccess)
                FFormMain.ShowFormConnect(inInfo.ConnectionMode, inInfo.DataFileName, &FFormMain);
            else
                FFormMain.ShowFormConnect(inInfo.ConnectionMode, true, &FFormMain);
            return true;
        }
        // Reconciled before the settings file is touched or anything connects: a refused element
        // ends the load here.
        QDomDocument doc;
        if (!doc.setContent(inInfo.ConnetionNodeXML) || doc.documentElement().tagName() != u"Connection")
            throw EStreamBackupError(kWrongFormat);
        const QDomElement project = doc.documentElement();
        CheckProjectConnectionElement(project);
        if (SettingInfo) {
            const TXMLConnectionType saved = SettingInfo->GetConnectionXMLNode(inInfo.ConnectionName, false);
            if (!saved.IsNull()) {
                // Equal settings raise no question, because the dialog is the second operand of
                // the &&. Answering No keeps the saved element and the load goes on with it.
                if (!SameConnectionElement(saved.DomElement(), project) &&
                    MyMessageDlg(
                        QStringLiteral("読み込まれたプロジェクトの設定は既存の接続設定と異なります。\r\n"
                                       "接続名: ") +
                            inInfo.ConnectionName + QStringLiteral("\r\n") +
                            QStringLiteral("プロジェクトの設定で既存の設定を上書きしますか？"),
                        TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) {
                    // The parent has to be fetched before removeChild, since a removed node no
                    // longer has one. The replacement is appended, so it moves to the end of the
                    // list.
                    const TXmlElement parent = saved.ParentElement();
                    QDomElement parentDom = parent.DomElement();
                    QDomElement old = saved.DomElement();
                    parentDom.removeChild(old);
                    AppendCopy(parent, project);
                    SettingInfo->SaveDocument();
                    SettingInfo->GetConnectListFromXML();
                }
            } else {
                // The dialog offers only OK and its result is not used: the import follows in any
                // case.
                MyMessageDlg(
                    QStringLiteral("読み込まれたプロジェクトの設定は接続設定に存在しません。\r\n接続名: ") +
                        inInfo.ConnectionName + QStringLiteral("\r\n") +
                        QStringLiteral("プロジェクトの設定を接続設定にインポートします。"),
                    TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
                AppendCopy(SettingInfo->IXMLSetting(), project);
                SettingInfo->SaveDocument();
                SettingInfo->GetConnectListFromXML();
            }
            SettingInfo->IXMLSetting().System().SetConnectedName(inInfo.ConnectionName);
        }
        holder->SetProjectName(inInfo.ProjectName);
        try {
            FFormMain.ShowFormConnect(TConnectionMode::cmDB, false, &FFormMain);
        } catch (const EAbort&) {
            // Passed on to the outer handler, which ends a cancelled connect quietly. This clause
            // must stand before the general one, which would show the cancel as an error.
            throw;
        } catch (const Exception& e) {
            ShowExceptionMessage(e);
        }
    } catch (const EAbort&) {
        // A cancelled connect goes on with whatever module there is.
    }
    return true;
}

// Rebuilds one page from its record. The page comes first, then its table, SQL tabs, result, grid
// layouts, parameters and filters. The stored parts are guarded separately, so one that cannot be
// read does not keep the later ones from loading.
void TProject::LoadPage(const TSaveDataSet& r, TCustomConnectionMod& mod) {
    TSelectMode mode = r.SelectMode;
    int tableIndex = r.TableIndex;
    if (mode == TSelectMode::smTable && tableIndex != -1) {
        const auto& tables = mod.DBTableList();
        // The stored index is trusted only if that place in the current table list still has the
        // same schema, catalog and table name. If the table stored at 4 now stands at 7, the names
        // differ and GetTableIndex finds it again.
        const bool same = tableIndex >= 0 && tableIndex < int(tables.size()) &&
                          tables[size_t(tableIndex)].SchemaName == r.SchemaName &&
                          tables[size_t(tableIndex)].CatalogName == r.CatalogName &&
                          tables[size_t(tableIndex)].TableName == r.TableName;
        if (!same)
            tableIndex = mod.GetTableIndex(r.SchemaName, r.CatalogName, r.TableName);
        // The table no longer exists here, so the page opens as an SQL page and the table block
        // below is skipped.
        if (tableIndex == -1)
            mode = TSelectMode::smSQL;
    }
    TFormDataSet* page =
        FFormMain.ADDDataSetForm(QString(), QString(), QString(), false, mode, true, r.FormName);
    // Without a page there is nothing to fill. LoadProject notices that the page list did not
    // grow.
    if (!page)
        return;
    page->SetLoadingProject(true);
    // Takes the mark off on every way out, including an exception from the unguarded steps.
    const auto unmark = qScopeGuard([page] { page->SetLoadingProject(false); });
    if (mode == TSelectMode::smTable) {
        page->SetCurrentDBTableIndex(tableIndex);
        // SavePage stores the original index, so it is set along with the current one; otherwise
        // saving again would lose the table's place.
        page->SetOriginalDBTableIndex(tableIndex);
        page->SetSchemaName(r.SchemaName);
        page->SetCatalogName(r.CatalogName);
        page->SetDBTableName(r.TableName);
        page->SetFrFieldList();
    }

    // SQL tabs.
    if (TFrameSql* sql = page->FrSql) {
        std::vector<std::unique_ptr<TSqlData>> tabs;
        if (!r.FrSqlData.isEmpty()) {
            try {
                TStreamBackup inner;
                // A tab holds SQL text: nothing near these sizes is a tab of a real project.
                inner.SetMaxEntrySize(MaxSqlTabSize);
                inner.SetMaxTotalSize(4 * MaxSqlTabSize);
                inner.LoadFromBytes(r.FrSqlData);
                // The count comes from the file, so it is bounded before it drives the loop: -5
                // becomes 0, and a huge value becomes MaxEntries.
                const int count = std::clamp(r.SqlTabCount, 0, TStreamBackup::MaxEntries);
                for (int t = 0; t < count; ++t) {
                    const QString name = kSaveSqlData + QString::number(t);
                    if (!inner.ExistData(name))
                        continue;
                    // An unreadable tab costs only itself. The outer handler deals with a tab
                    // container that cannot be opened at all.
                    try {
                        TSaveSqlData s;
                        s.LoadFromBytes(ReadEntry(inner, name));
                        auto d = std::make_unique<TSqlData>(s.TableMode);
                        d->SetName(s.Name);
                        d->SetText(s.SQL);
                        d->SetFileName(s.FileName);
                        d->SetSaved(s.Saved);
                        tabs.push_back(std::move(d));
                    } catch (const Exception&) {
                        FDamaged = true;
                    }
                }
            } catch (const Exception&) {
                FDamaged = true;
            }
        }
        // Also runs when no tab was stored or read, then with an empty list. Ownership of the tabs
        // passes to the SQL frame.
        sql->SetSqlTabs(std::move(tabs), r.CurrentSqlTab);
        sql->SetParamOptions(r.AtHennkann, r.QuestionMark);
    }

    // Result data.
    if (mod.SupportStreamSave()) {
        try {
            // The module has to exist before it can take the SQL and the rows. A project saved
            // without data gets the module and its SQL, but no rows.
            page->MakeDstMod(r.DsModType);
            if (TCustomDsMod* ds = page->DsMod()) {
                ds->SetSQL(r.CurrentSql);
                if (!r.CurrentData.isEmpty()) {
                    QBuffer buffer;
                    buffer.setData(r.CurrentData);
                    buffer.open(QIODevice::ReadOnly);
                    ds->LoadFromStream(buffer, r.DsModType);
                }
            }
        } catch (const std::exception&) {
            // The page stays without data.
        }
    }

    // Grid layouts: each stored view is bound to the result first, so the layout finds its
    // columns; restoring twice lets the first pass create what the second fills in.
    if (TFrameDBGrid* grid = page->FrDBGrid) {
        // All three flags are true while the layouts load and get their stored values only after
        // the loop, so the loads do not run under the stored flags.
        grid->SetcxGridFixSpeed(true);
        grid->SetcxGridFixSyukei(true);
        grid->SetcxGridFixCard(true);
        const std::pair<TGrvMode, const QByteArray*> views[] = {
            {TGrvMode::gmSpeed, &r.GTVSpeedStyleData},
            {TGrvMode::gmSyukei, &r.GTVSyukeiStyleData},
            {TGrvMode::gmCard, &r.GTVCardStyleData},
        };
        for (const auto& [view, bytes] : views) {
            // A view without a stored layout keeps the one it has. A layout that fails affects its
            // own view only, as the handler is inside the loop.
            if (bytes->isEmpty())
                continue;
            try {
                grid->BindViewForLayout(view);
                grid->LoadViewFromBytes(view, *bytes);
                grid->LoadViewFromBytes(view, *bytes);
            } catch (const std::exception&) {
                FDamaged = true;
            }
        }
        grid->SetcxGridFixSpeed(r.cxGridFixSpeed);
        grid->SetcxGridFixSyukei(r.cxGridFixSyukei);
        grid->SetcxGridFixCard(r.cxGridFixCard);
        // Set after the layouts, since loading those can create the columns these kinds belong to.
        grid->SetColumnBlobKinds(TGrvMode::gmSpeed, r.GTVSpeedBolbTypeList);
        grid->SetColumnBlobKinds(TGrvMode::gmSyukei, r.GTVSyukeiBolbTypeList);
        grid->SetColumnBlobKinds(TGrvMode::gmCard, r.GTVCardBolbTypeList);
    }

    // Parameters, filters and the field list's condition.
    if (!r.ParamData.isEmpty() && page->FrSql)
        if (auto* param = dynamic_cast<TFrameParam*>(page->FrSql->ParamFrame(true))) {
            try {
                TMemTable table;
                table.LoadFromBytes(r.ParamData);
                // An empty list goes in first, then the stored table makes the parameters, and the
                // list the frame reports after that is handed back to it. ParamList() must
                // therefore be read after MakePramListFromTable.
                param->SetParamValueListEdit({}, true);
                param->MakePramListFromTable(table);
                const TParamList list = param->ParamList();
                param->SetParamValueListEdit(list, false);
                // The page has no size yet: the editor, not the parameter grid, takes the width.
                page->FrSql->SpliParam->setStretchFactor(0, 1);
                page->FrSql->SpliParam->setStretchFactor(1, 0);
                page->FrSql->ShowFrParam(true);
            } catch (const std::exception&) {
                FDamaged = true;
            }
        }
    if (!r.FilterData.isEmpty() && page->SideFilterList()) {
        try {
            QBuffer buffer;
            buffer.setData(r.FilterData);
            buffer.open(QIODevice::ReadOnly);
            page->FrFiterList->LoadFromStream(buffer);
            // Switched on or off only after the conditions are loaded, so a failed load leaves
            // this flag alone.
            page->FrFiterList->SetFilterActive(r.FilterActive);
        } catch (const std::exception&) {
            FDamaged = true;
        }
    }
    page->SetFieldConditionOn(r.FieldConditionActive);
}

// Works in two stages. Until the page control is hidden, a bad file or refused connection just
// ends the load and the window stays as it was. After that the window is being changed, and
// damaged parts are skipped instead of ending the load.
void TProject::LoadProject(const QString& inFileName) {
    FDamaged = false;
    // Everything that decides whether this is a project this program reads comes first, so a
    // file that is not leaves the window's pages where they are.
    TStreamBackup backup;
    backup.SetFileName(inFileName);
    TSaveProjectInfo info;
    try {
        backup.LoadExecue();
        if (!backup.ExistData(kProjectInfo))
            throw EStreamBackupError(kWrongFormat);
        info.LoadFromBytes(ReadEntry(backup, kProjectInfo));
    } catch (const EFileStreamError&) {
        // A file error goes to the caller with its own message. It must be caught ahead of the
        // general clause, which reports whatever else goes wrong as a wrong format.
        throw;
    } catch (const Exception&) {
        MyMessageDlg(kWrongFormat, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    if (info.ProjectFileVersion != 1) {
        MyMessageDlg(kWrongFormat, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // A refused connection element is refused before any page closes, too.
    if (info.ConnectionMode == TConnectionMode::cmDB) {
        QDomDocument doc;
        if (!doc.setContent(info.ConnetionNodeXML) || doc.documentElement().tagName() != u"Connection") {
            MyMessageDlg(kWrongFormat, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return;
        }
        try {
            // Connect makes the same check again, but there a refusal would come after the page
            // control was hidden.
            CheckProjectConnectionElement(doc.documentElement());
        } catch (const EProjectConnectionRefused& e) {
            MyMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return;
        }
    }

    TDatMod* holder = FFormMain.DatMod();
    // This function shows the control again only when no connection module results. Otherwise it
    // ends by posting WM_PROJECTLOADED with the control still hidden by this call.
    FFormMain.PageCont->hide();
    FFormMain.SetProjectLoading(true);
    TCustomConnectionMod* mod = nullptr;
    bool forced = false;
    // mod and forced are captured by reference and still unset here. The guard sees their final
    // values on every exit, undoes the module's flags only if there is a module, and always ends
    // the window's loading state.
    const auto done = qScopeGuard([&] {
        if (mod) {
            mod->SetLoadingData(false);
            if (forced)
                mod->SetForceCancelConnect(false);
        }
        FFormMain.SetProjectLoading(false);
    });

    holder->SetSavedSchema(&backup);
    {
        // The holder borrows a pointer to the local container for the time of the connect only.
        // The guard takes it back even when Connect throws, so no pointer outlives backup.
        const auto letGo = qScopeGuard([holder] { holder->SetSavedSchema(nullptr); });
        Connect(info);
    }
    // Fetched only now, because connecting may have given the window another module.
    mod = FFormMain.ConnectionMod();
    if (!mod) {
        FFormMain.PageCont->setVisible(FFormMain.PageCont->count() > 0);
        return;
    }
    if (!mod->Connected()) {
        mod->SetForceCancelConnect(true);
        // Remembers that this load set the flag, so the guard does not clear one it did not set.
        forced = true;
    }
    // Splitting an empty string would give a list with one empty line, so an empty log is made an
    // empty list directly.
    mod->SqlLog() = info.SqlLog.isEmpty() ? QStringList() : info.SqlLog.split(QStringLiteral("\r\n"));
    mod->SetLogCount(info.LogCount);
    mod->SetLoadingData(true);

    // No more pages can be in the file than the container holds entries.
    const int count = std::clamp(info.FormDataSetCount, 0, TStreamBackup::MaxEntries);
    // Slots follow the page numbers of the file, not the tabs. If entry 1 of three cannot be read,
    // the slots are page 0, null, page 2, and a stored active index of 2 still finds the right
    // page, though it may now be the second tab.
    std::vector<TFormDataSet*> made(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        const QString name = PageEntryName(i);
        if (!backup.ExistData(name))
            continue;
        TSaveDataSet r;
        try {
            r.LoadFromBytes(ReadEntry(backup, name));
        } catch (const Exception&) {
            FDamaged = true;
            continue;
        }
        const size_t before = FFormMain.FormDataSetList().size();
        LoadPage(r, *mod);
        // LoadPage returns nothing, so a longer list is the sign that a page was made, and the new
        // page is taken from its end.
        const std::vector<TFormDataSet*> now = FFormMain.FormDataSetList();
        if (now.size() > before)
            made[size_t(i)] = now.back();
    }

    TFormDataSet* active = nullptr;
    if (info.FormDataSetActivePageIndex >= 0 && info.FormDataSetActivePageIndex < count)
        active = made[size_t(info.FormDataSetActivePageIndex)];
    if (active)
        FFormMain.SelectPage(active);
    // Read after SelectPage, so it is the tab the active page really has in this window.
    const int tab = active ? FFormMain.PageCont->currentIndex() : -1;

    FFormMain.SetProjectFileName(inFileName);
    if (TFormMdiMain* frame = FFormMain.MdiMain())
        frame->AddProjectHistory(inFileName);
    // Posted, so it is handled from the message loop and not inside this call. The first value
    // says whether the second is a tab: tab 3 gives 1 and 3, no tab gives 0 and 0, which keeps tab
    // 0 distinct from none.
    PostMessage(&FFormMain, WM_PROJECTLOADED, tab >= 0 ? 1 : 0, tab >= 0 ? tab : 0);
    if (FDamaged)
        MyMessageDlg(QStringLiteral("プロジェクトの一部が読み込めませんでした。\r\n") + kWrongFormat,
                     TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

// The lambdas capture nothing and work on the window passed to them. Each call makes its own
// short-lived TProject, so no damage flag carries over from one load to the next.
void InstallProjectHooks(TFormMain& inFormMain) {
    inFormMain.OnLoadProject = [](TFormMain& window, const QString& inFileName) {
        TProject(window).LoadProject(inFileName);
    };
    inFormMain.OnSaveProject = [](TFormMain& window, const QString& inFileName, bool inWithData) {
        TProject(window).SaveProject(inFileName, inWithData);
    };
}
