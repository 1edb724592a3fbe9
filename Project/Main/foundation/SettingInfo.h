#pragma once
// The one settings object of the process (global reference SettingInfo, created by the common
// module at start-up).
//
// Contract:
// - Location (computed afresh on every use): a "/S:" name from the command line (the last one
//   wins, trimmed) is taken from the program folder; otherwise a "/DOREVIZ" parameter (any case)
//   puts "OVSettei.xml" in the per-user folder (created when missing); otherwise
//   "OVSettei.xml" is in the program folder. The sample is "OVSettei_Sample.xml" in the program
//   folder.
// - Construction loads the file, upgrading a file without FileVer first (a backup with ".bak"
//   and a 17-digit local time stamp keeps its exact bytes); without a file the sample is copied;
//   without a sample a new document with FileVer "6.0" is held in memory and first written by the
//   SaveDocument at the end of LoadSettei. Load errors propagate to the creator.
// - Every write of the file is atomic (a failed write, a full disk included, leaves the old file
//   whole and raises) and the file is private to the user (mode 0600). A backup that cannot be
//   written leaves no file, and an upgrade whose rewrite fails removes its backup, since the old
//   file still holds those bytes. The file and the sample are read only when they are regular
//   files of at most TXmlDocument::MaxFileSize bytes; anything else is refused. A failed SaveDocument shows
//   "設定ファイルの保存が出来ません。" with the reason and keeps the document modified, so the next save
//   tries again.
// - DoLoadSetting keeps the current document when the file still holds what was last loaded or
//   saved, so elements that other objects hold stay live and their edits reach the file; when the
//   file changed, the document is replaced and the elements of the connection views are found
//   again by connection name.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What LoadSettei and SaveDocument hand to the GUI side. The style module and the GUI layers fill
// these; an empty hook is skipped.
struct TSettingInfoHooks {
    // The docking manager takes the application font.
    std::function<void(const TFontValues& font)> SetDockingFont;
    // The name and size of the SQL highlighter's default text style: the defaults of FrSql/Font.
    std::function<TFontValues()> SqlDefaultFont;
    // The style module's SetSetting(FontSize, FontName) with FrSql/Font. Both this and
    // SqlDefaultFont must be set for FrSql/Font to be read.
    std::function<void(int fontSize, const QString& fontName)> SetSetting;
    // The hourglass cursor around a save.
    std::function<void()> BeginWaitCursor;
    std::function<void()> EndWaitCursor;
};
extern TSettingInfoHooks SettingInfoHooks;

class TSettingInfo {
public:
    // commandLine: the program's arguments without the program name.
    explicit TSettingInfo(const QStringList& commandLine);
    TSettingInfo(const TSettingInfo&) = delete;
    TSettingInfo& operator=(const TSettingInfo&) = delete;
    ~TSettingInfo();

    // The settings-file name given with "/S:" (compared without regard to case), the last one
    // winning, trimmed; empty without one.
    static QString SettingFileParam(const QStringList& commandLine);

    QString SettingPath() const;
    QString SamplePath() const;

    TXMLSettingType IXMLSetting() const { return FIXMLSetting; }
    // Saved connection names in document order, with the access layer of each.
    const QStringList& ConnectList() const { return FConnectList; }
    TConnectionType ConnectListType(int index) const;
    const std::vector<std::unique_ptr<TConnectionInfo>>& ConnectionInfoList() const {
        return FConnectionInfoList;
    }
    bool NowCreated() const { return FNowCreated; }
    bool LoadSample() const { return FLoadSample; }
    QString FileName() const { return FIXMLSetting.OwnerDocument().FileName(); }
    TColWidthMode ColWidthMode() const { return SimpleGridSettei.ColWidthMode; }
    void SetColWidthMode(TColWidthMode) {}

    // Loads inFileName (the settings path when empty) as the current document.
    void DoLoadSetting(const QString& inFileName = QString());
    // Copies the System part into the global settings objects and the process-wide format
    // settings, filling in defaults, then saves.
    void LoadSettei();
    // Writes the file when the document was changed. False when the write failed (the message
    // has been shown and the document stays modified).
    bool SaveDocument();

    // The Connection element named inConnection (exact), appended empty when missing and inAdd;
    // otherwise a null element.
    TXMLConnectionType GetConnectionXMLNode(const QString& inConnection, bool inAdd);
    // ctNon when no such connection exists.
    TConnectionType GetConnectionType(const QString& inConnectionName);
    void GetConnectListFromXML();
    // Removes the connection and its first connection-history entry; saves when either was removed.
    // True when a Connection element was removed.
    bool DeleteConnectionNode(const QString& inConnectName);
    // A Connection element for a temporary connection: part of the document, never of its tree.
    TXMLConnectionType AddDefaultSetteing(const QString& inConnectionName);
    // Creates (and keeps) the connection view of a connection a main window opens.
    TConnectionInfo* GetCurrentConnectionNode(TConnectionMode inConnectMode, const QString& inConnectionName,
                                              const QString& inCsvFolderName, const QString& inFileName,
                                              int inCodePage, bool& outIsTemporaryConnection,
                                              TXMLConnectionType& outConnectionNode);
    // Remembers the last used connection, file or folder of its mode and saves.
    void SetConnectionInfo(const TConnectionInfo* inConnectionInfo);

private:
    void UpgradeSettingFile(const QString& fileName);
    void SetDocument(const TXMLSettingType& root, const QByteArray& fileBytes);

    QStringList FCommandLine;
    TXMLSettingType FIXMLSetting;
    QStringList FConnectList;
    QList<TConnectionType> FConnectTypes;
    std::vector<std::unique_ptr<TConnectionInfo>> FConnectionInfoList;
    bool FNowCreated = false;
    bool FLoadSample = false;
    // The file's content as last loaded or saved, to tell whether another program changed it.
    QString FSyncedPath;
    QByteArray FSyncedBytes;
};

extern TSettingInfo* SettingInfo;

// Writes bytes to fileName atomically with mode 0600; raises EFileStreamError with the reason.
void WriteSettingFile(const QString& fileName, const QByteArray& bytes);
