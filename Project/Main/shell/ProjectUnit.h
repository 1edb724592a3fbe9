#pragma once
// TProject: saves one main window into a project file and loads it back. The file is a stream
// container: one "SaveData" + i entry per page (a TSaveDataSet record, pages in the order of the
// window's page list, floating pages included), "ProjectInfo" (a TSaveProjectInfo record) and the
// connection module's schema entries.
//
// Contract:
// - SaveProject writes nothing without a connection module. A window with more pages than the
//   container can hold beside "ProjectInfo" and the schema fails with a message naming the limit
//   and writes nothing; the file is replaced atomically, so a failed save (a full disk included)
//   leaves the old file as it was and says so.
// - The active page is stored as its place in the page list, which is the tab it gets when the
//   project is loaded (every page comes back docked, in list order), and restored by identity.
// - LoadProject reads the container and "ProjectInfo" and checks the version before any page of
//   the window is closed: a file that is no project, or of another version, shows
//   "ファイルの形式が異なります。" and leaves the window as it was. Counts from the file are bounded by
//   what the container can hold; a damaged page or tab record is skipped like a missing one and
//   reported once after the load.
// - A database connection named by a project is reconciled with the settings file (asked when it
//   differs, imported when it is missing). Before anything is written or connected, the project's
//   connection element is checked: its ODBC drivers must be registered on this machine by name
//   (never a library path), no file data source or saved connection file is named, and its
//   provider must be one this program serves; anything else is refused with a message.
// - Main thread only.
#include "Project/Main/foundation/SaveDataSetUnit.h"

#include <QDomElement>
#include <QString>
#include <functional>

class TFormMain;
class TStreamBackup;

class TProject {
public:
    explicit TProject(TFormMain& inFormMain);
    void SaveProject(const QString& inFileName, bool inSaveData);
    void LoadProject(const QString& inFileName);

    // The most pages one project file holds next to its other entries (schema entries of the
    // window's connection included).
    int MaxPageCount() const;

private:
    void SavePage(int inIndex, class TFormDataSet& inPage, bool inSaveData, TStreamBackup& ioBackup);
    void LoadPage(const TSaveDataSet& inRecord, class TCustomConnectionMod& inMod);
    bool Connect(const TSaveProjectInfo& inInfo);

    TFormMain& FFormMain;
    bool FDamaged = false; // a page or tab record could not be read
};

// True when the project's element P matches the saved element E: each child of E has a child of
// the same name in P, both text elements or both not, with equal texts or (recursively) equal
// children; an "Item" child of E needs a child "Item" of P with the same text. Children only P
// has do not count.
bool SameConnectionElement(const QDomElement& E, const QDomElement& P);

// Raises EProjectConnectionRefused (with the reason) when a connection element from a project
// names what a project may not bring onto this machine (see the contract).
ORVANTA_EXCEPTION_CLASS(EProjectConnectionRefused, Exception)
void CheckProjectConnectionElement(const QDomElement& inConnection);
// Whether an ODBC driver of that name is registered with the driver manager (replaceable for
// tests).
extern std::function<bool(const QString& inDriverName)> ProjectOdbcDriverRegistered;

// Fills the window's project hooks (its open and save commands) with TProject.
void InstallProjectHooks(TFormMain& inFormMain);
