/*
 * Checks the filter history and parameter pick lists of TCommonMod, the life of the global
 * SettingInfo object it creates and frees, and the ownership rules of the connection module list.
 * The history tests type column and value pairs into a fresh module and compare the lists read
 * back. The settings tests share the SettingInfo global, so their fixture sets it aside first and
 * puts it back afterwards. The list tests use a QObject that counts its destructions, so a module
 * that is leaked or wrongly freed shows as a wrong count.
 */
#include "Project/Main/foundation/CommonModUnit.h"

#include "Project/Main/foundation/SettingInfo.h"
#include "tests/support/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

#include "tests/support/QtPrint.h"
#include <functional>

namespace {

// ----- Filter history -----

struct THistoryCase {
    // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* Name;
    // The (column, value) pairs typed in order, the lists they must leave (most recent first)
    // and the columns that must have no list.
    std::vector<std::pair<QString, QString>> Typed;
    std::vector<std::pair<QString, QStringList>> Expected;
    QStringList Missing;
};

// Without this, googletest would print a failing case as raw bytes.
std::ostream& operator<<(std::ostream& os, const THistoryCase& c) {
    return os << c.Name;
}

class WhereHistoryTest : public ::testing::TestWithParam<THistoryCase> {};

TEST_P(WhereHistoryTest, TypedValuesGiveTheLists) {
    const THistoryCase& c = GetParam();
    TCommonMod mod;
    for (const auto& [name, value] : c.Typed)
        mod.AddWhereHistory(name, value);
    for (const auto& [name, values] : c.Expected) {
        const QStringList* list = mod.GetWhereHistoryPickList(name);
        // Stops the test here, because the next check dereferences the pointer.
        ASSERT_NE(list, nullptr) << name.toStdString();
        EXPECT_EQ(*list, values) << name.toStdString();
    }
    // A column without history gives a null pointer, not an empty list, so callers have to test
    // for it.
    for (const QString& name : c.Missing)
        EXPECT_EQ(mod.GetWhereHistoryPickList(name), nullptr) << name.toStdString();
}

// A new value is compared only with the newest one of its column: a, b, a leaves three entries,
// while a second ABC right after ABC adds nothing. Column names ignore case but not spaces, so "A
// " has no list when only "A" was filtered.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhereHistoryTest,
    ::testing::Values(
        THistoryCase{"FirstValueStartsTheList", {{"ID", "1"}}, {{"ID", {"1"}}}, {}},
        THistoryCase{"NewestFirst", {{"ID", "1"}, {"ID", "2"}, {"ID", "3"}}, {{"ID", {"3", "2", "1"}}}, {}},
        THistoryCase{"SameValueTwiceInARowKeepsOne", {{"ID", "1"}, {"ID", "1"}}, {{"ID", {"1"}}}, {}},
        THistoryCase{"OlderEqualValueStaysWhereItIs",
                     {{"ID", "a"}, {"ID", "b"}, {"ID", "a"}},
                     {{"ID", {"a", "b", "a"}}},
                     {}},
        THistoryCase{"ColumnNamesIgnoreCase",
                     {{"Name", "x"}, {"NAME", "y"}, {"name", "z"}},
                     {{"nAmE", {"z", "y", "x"}}},
                     {}},
        THistoryCase{"ValuesKeepTheirCase",
                     {{"NAME", "abc"}, {"NAME", "ABC"}, {"NAME", "ABC"}},
                     {{"NAME", {"ABC", "abc"}}},
                     {}},
        THistoryCase{"JapaneseValuesAreExact",
                     {{"氏名", "山田"}, {"氏名", "山田 "}, {"氏名", "山田 "}},
                     {{"氏名", {"山田 ", "山田"}}},
                     {}},
        THistoryCase{"ColumnsKeepTheirOwnLists",
                     {{"A", "1"}, {"B", "1"}, {"A", "2"}},
                     {{"A", {"2", "1"}}, {"B", {"1"}}},
                     {}},
        THistoryCase{"ColumnNeverFilteredHasNoList", {{"A", "1"}}, {}, {"B", "A "}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WhereHistoryNamesTest, ColumnsInTheOrderFirstFiltered) {
    TCommonMod mod;
    mod.AddWhereHistory("B", "1");
    mod.AddWhereHistory("a", "1");
    mod.AddWhereHistory("b", "2");
    // The first spelling stays: "b" adds to the list of "B" and neither adds a name nor changes
    // the order.
    EXPECT_EQ(mod.WhereHistoryNames(), (QStringList{"B", "a"}));
}

TEST(ParamPickListTest, NamesIgnoreCaseAndListsAreTheModules) {
    TCommonMod mod;
    // GetParamPickList only looks a list up, while ParamPickList below makes it on first use.
    EXPECT_EQ(mod.GetParamPickList("P"), nullptr);
    mod.ParamPickList("Code") << "A01"
                              << "B02";
    QStringList* list = mod.GetParamPickList("CODE");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, (QStringList{"A01", "B02"}));
    // Equal addresses show that both calls reach the one list held by the module, so an edit
    // through either is seen by the other.
    EXPECT_EQ(&mod.ParamPickList("code"), list);
    EXPECT_EQ(mod.GetParamPickList("Other"), nullptr);
}

// ----- Settings object -----

class CommonModSettingsTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Starting from null means that a settings object seen in a test was made by that test's own
    // module.
    void SetUp() override {
        FOldSettingInfo = SettingInfo;
        SettingInfo = nullptr;
    }
    // The delete covers a test that stopped early and must come before the restore, or it would
    // free the saved object. After a normal run the pointer is null and the delete does nothing.
    void TearDown() override {
        delete SettingInfo;
        SettingInfo = FOldSettingInfo;
    }
    TSettingInfo* FOldSettingInfo = nullptr;
};

TEST_F(CommonModSettingsTest, CreateMakesTheSettingsObjectAndDestroyFreesIt) {
    const QString name = "Mine.xml";
    {
        // The name after /S: has no folder, so the settings path is expected inside the program
        // folder.
        TCommonMod mod({"/S:" + name});
        // Constructing the module is not enough; the settings object appears only with
        // DataModuleCreate.
        EXPECT_EQ(SettingInfo, nullptr);
        mod.DataModuleCreate();
        ASSERT_NE(SettingInfo, nullptr);
        EXPECT_EQ(SettingInfo->SettingPath(), QDir(FProgram.path()).filePath(name));
        EXPECT_FALSE(mod.JapaneseModeEnabled());
        mod.AddWhereHistory("A", "1");
        // Frees the global and drops the filter history as well. The module's destructor still
        // runs at the end of the block and has to cope with the null pointer.
        mod.DataModuleDestroy();
        EXPECT_EQ(SettingInfo, nullptr);
        EXPECT_EQ(mod.GetWhereHistoryPickList("A"), nullptr);
    }
    EXPECT_EQ(SettingInfo, nullptr);
}

TEST_F(CommonModSettingsTest, DestructorFreesTheSettingsWhenDestroyWasNotCalled) {
    {
        TCommonMod mod;
        // No DataModuleDestroy follows, so the destructor alone has to free the settings and reset
        // the global.
        mod.DataModuleCreate();
        ASSERT_NE(SettingInfo, nullptr);
    }
    EXPECT_EQ(SettingInfo, nullptr);
}

TEST_F(CommonModSettingsTest, ALoadErrorReachesTheCreatorAndLeavesNoSettings) {
    // A settings "file" that is a folder is refused by the settings object.
    ASSERT_TRUE(QDir(FProgram.path()).mkdir("OVSettei.xml"));
    // Made without arguments, the module uses the default name OVSettei.xml, which is why the
    // folder carries that name.
    TCommonMod mod;
    EXPECT_ANY_THROW(mod.DataModuleCreate());
    // After a failed load the global must be null again, or code that tests the pointer would take
    // it for a loaded object.
    EXPECT_EQ(SettingInfo, nullptr);
}

// ----- Connection module list -----

// A module that counts its destructions and may do what a connection module does when freed.
class TCountedModule : public QObject {
public:
    // The counter is borrowed, so it must outlive the module.
    TCountedModule(int* deaths, QObject* parent = nullptr) : QObject(parent), FDeaths(deaths) {}
    ~TCountedModule() override {
        ++*FDeaths;
        if (OnDestroy)
            OnDestroy();
    }
    // Runs inside the destructor, after the count is raised. It may stay empty; calling an empty
    // std::function would throw, hence the test before the call.
    std::function<void()> OnDestroy;

private:
    int* FDeaths;
};

TEST(ConnectionModListTest, AddTwiceKeepsOneEntryAndFreeingTheListFreesEachOnce) {
    int deaths = 0;
    {
        TConnectionModList list;
        auto* a = new TCountedModule(&deaths);
        auto* b = new TCountedModule(&deaths);
        list.Add(a);
        list.Add(b);
        // A repeated Add is ignored and does not move the entry, so a stays at 0 and b at 1.
        list.Add(a);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Items(0), a);
        EXPECT_EQ(list.Items(1), b);
        // An index past the end gives null.
        EXPECT_EQ(list.Items(2), nullptr);
        EXPECT_EQ(list.IndexOf(b), 1);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(ConnectionModListTest, RemoveLetsAModuleGoWithoutFreeingIt) {
    int deaths = 0;
    auto* a = new TCountedModule(&deaths);
    {
        TConnectionModList list;
        list.Add(a);
        list.Remove(a);
        // Removing a module that is no longer listed does nothing. Ownership went back to the
        // caller with the first Remove, so the test deletes the module itself.
        list.Remove(a);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.IndexOf(a), -1);
    }
    EXPECT_EQ(deaths, 0);
    delete a;
    EXPECT_EQ(deaths, 1);
}

TEST(ConnectionModListTest, AModuleThatRemovesItselfWhenFreedIsFreedOnce) {
    int deaths = 0;
    TConnectionModList list;
    for (int i = 0; i < 3; ++i) {
        auto* m = new TCountedModule(&deaths);
        // Each module takes itself off the list while Clear is freeing it, so Clear must tolerate
        // a list that changes under it. The pointer is captured by value because m ends with each
        // loop pass.
        m->OnDestroy = [&list, m] { list.Remove(m); };
        list.Add(m);
    }
    list.Clear();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ConnectionModListTest, AModuleFreedByOthersLeavesTheList) {
    int deaths = 0;
    TConnectionModList list;
    auto* a = new TCountedModule(&deaths);
    list.Add(a);
    // The entry goes away with the module, so the Clear below finds no stale pointer and the count
    // stays at 1.
    delete a;
    EXPECT_EQ(list.Count(), 0);
    list.Clear();
    EXPECT_EQ(deaths, 1);
}

TEST(ConnectionModListTest, ModulesFreedWithAnotherAreNotFreedTwice) {
    int deaths = 0;
    TConnectionModList list;
    // The parent is added first, so it is freed last and its children (freed with it or earlier)
    // must each die once; the module freed by another's destructor likewise.
    auto* parent = new TCountedModule(&deaths);
    auto* child = new TCountedModule(&deaths, parent);
    auto* freedByOther = new TCountedModule(&deaths);
    auto* other = new TCountedModule(&deaths);
    other->OnDestroy = [freedByOther] { delete freedByOther; };
    list.Add(parent);
    list.Add(freedByOther);
    list.Add(child);
    list.Add(other);
    // Freeing from the end, other dies first and takes freedByOther with it, then child dies and
    // leaves its parent, then parent: four deaths.
    list.Clear();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.Count(), 0);

    // And the other way round: a parent freed before its child in the list.
    deaths = 0;
    auto* p2 = new TCountedModule(&deaths);
    auto* c2 = new TCountedModule(&deaths, p2);
    list.Add(c2);
    list.Add(p2);
    // Now p2 is last and goes first. As a QObject it deletes c2, whose entry must be gone before
    // Clear gets to it.
    list.Clear();
    EXPECT_EQ(deaths, 2);
}

TEST(ConnectionModListTest, TheApplicationListIsOneList) {
    int deaths = 0;
    auto* a = new TCountedModule(&deaths);
    // Each call must return the same list. Index 0 holds only if the list was empty before, and
    // the Clear below empties it again for other tests.
    ConnectionModList().Add(a);
    EXPECT_EQ(ConnectionModList().IndexOf(a), 0);
    ConnectionModList().Clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(ConnectionModList().Count(), 0);
}

} // namespace
