#pragma once
// The common module: the first module made at start-up. It creates the settings object and keeps
// the two in-memory histories that every result page of the process shares (the values typed
// into column filters and the values offered for query parameters). Beside it lives the owning
// list of the open connection modules.
//
// Contract (TCommonMod):
// - Construction makes empty histories and creates nothing else; DataModuleCreate, called by the
//   creator after construction, creates the settings object SettingInfo from the command line
//   (its load errors reach the creator, and SettingInfo stays null then). DataModuleDestroy frees
//   the histories and the settings object; the destructor runs it when the creator did not.
// - The filter history: column names are compared without regard to case, values exactly. A
//   value goes to the top of its column's list unless it is already the top entry; an older equal
//   entry further down stays where it is, so typing a, b, a gives a, b, a (most recent first).
//   The lists have no length limit.
// - The parameter pick lists: names compared without regard to case, each with its own list of
//   values, which the parameter frame reads and fills.
// - Must be used from the main thread.
//
// Contract (TConnectionModList):
// - The list owns the modules in it. Freeing the list, or Clear, frees each module still in it
//   exactly once, the last added first; a module that is destroyed by anyone (its own delete, a
//   parent, another module freed first) leaves the list at that moment, whether or not it calls
//   Remove itself.
// - Add takes ownership (adding twice keeps one entry); Remove lets a module go without freeing
//   it (a module not in the list is ignored).
// - Must be used from the main thread.
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TCommonMod {
public:
    // commandLine: the program's arguments without the program name (for the "/S:" and
    // "/DOREVIZ" switches of the settings object).
    explicit TCommonMod(const QStringList& commandLine = {});
    TCommonMod(const TCommonMod&) = delete;
    TCommonMod& operator=(const TCommonMod&) = delete;
    ~TCommonMod();

    void DataModuleCreate();
    void DataModuleDestroy();

    bool JapaneseModeEnabled() const { return FJapaneseModeEnabled; }
    void SetJapaneseModeEnabled(bool enabled) { FJapaneseModeEnabled = enabled; }

    // Remembers a filter value typed for a column.
    void AddWhereHistory(const QString& inName, const QString& inValue);
    // The column's values, most recent first; null when the column has none. Owned by the
    // module; stays valid until DataModuleDestroy.
    const QStringList* GetWhereHistoryPickList(const QString& inName) const;
    // The column names in the order they were first filtered.
    QStringList WhereHistoryNames() const;

    // The values offered for a parameter; null when the parameter has none.
    QStringList* GetParamPickList(const QString& inName) const;
    // The parameter's value list, created empty when missing. Owned by the module.
    QStringList& ParamPickList(const QString& inName);

private:
    struct TNamedList {
        QString Name;
        std::unique_ptr<QStringList> Values; // Owned.
    };
    static const TNamedList* find(const std::vector<TNamedList>& lists, const QString& name);

    QStringList FCommandLine;
    bool FJapaneseModeEnabled = false;
    std::vector<TNamedList> FParamPickList;
    std::vector<TNamedList> FWhereValueList;
    bool FCreated = false;
};

// The instance the start-up code made (set by it); null before and after.
extern TCommonMod* CommonMod;

// The application-wide owning list of open connection modules.
class TConnectionModList {
public:
    TConnectionModList() = default;
    TConnectionModList(const TConnectionModList&) = delete;
    TConnectionModList& operator=(const TConnectionModList&) = delete;
    ~TConnectionModList(); // frees every module still in it, each exactly once

    void Add(QObject* module);    // takes ownership; adding twice keeps one entry
    void Remove(QObject* module); // leaves the list without being freed
    int Count() const { return int(FItems.size()); }
    QObject* Items(int index) const; // null outside 0..Count()-1
    int IndexOf(const QObject* module) const;
    void Clear(); // frees the modules still in it

private:
    struct TItem {
        QObject* Module;
        QMetaObject::Connection Destroyed;
    };
    std::vector<TItem> FItems;
};

// Created on first use, freed at exit (tests empty it with Clear).
TConnectionModList& ConnectionModList();
