/*
 * Drives in-memory tables through their public interface to check what an attached data source
 * passes on, and how fields carry files, hooked text, exact decimals and the values of rows away
 * from the cursor. In the data source tests the callbacks write to a local log or counter that is
 * compared after a fixed run of steps. The table is filled before the data source is attached, so
 * the fill itself is not logged.
 */
#include "DataTestSupport.h"

#include "Platform/Data/DataError.h"
#include "Platform/Data/DataSource.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::vector<TestRow> Rows() {
    return {{1, u"one", 1}, {2, u"two", 2}};
}

TEST(DataSource, HearsStateDataAndFieldChanges) {
    TMemTable t;
    MakeTable(t, Rows());
    TDataSource src(&t);
    std::vector<std::string> heard;
    src.OnStateChange = [&heard](TDataSource& s) {
        heard.push_back(s.State() == TDataSetState::dsEdit ? "state:edit" : "state:other");
    };
    src.OnDataChange = [&heard](TDataSource&, TField* f) {
        heard.push_back(f ? "field:" + f->FieldName().toStdString() : "data");
    };
    src.OnUpdateData = [&heard](TDataSource&) { heard.push_back("update"); };
    src.Edit();
    t.FieldByName("NAME")->SetAsString("uno");
    t.Post();
    // Post gives the last three entries: "update" comes before the table leaves the edit state and
    // "data" after it, so whoever hears "data" finds the edit already over.
    EXPECT_EQ(heard, (std::vector<std::string>{"state:edit", "field:NAME", "update", "state:other", "data"}));
    heard.clear();
    src.SetEnabled(false);
    t.Next();
    EXPECT_TRUE(heard.empty());
    src.SetEnabled(true);
    // Drops whatever enabling itself reports, so the next check sees only what the clone causes.
    heard.clear();
    // A clone's edit reaches the observers of the other cursor.
    TMemTable clone;
    clone.CloneCursor(t, true);
    clone.Edit();
    clone.FieldByName("NAME")->SetAsString("1");
    clone.Post();
    // The clone's Edit and its field change stay its own; only the posted row reaches this data
    // source, with no field named.
    EXPECT_EQ(heard, std::vector<std::string>{"data"});
}

// Rows a loader appends reach the observers as appended rows when the view has no order (the
// rows before them stayed where they were), and as a change of the whole view when they were
// merged into an order; the narrow callback hears both as a data change.
TEST(DataSource, AppendedRowsAreAnnouncedAsAppendedOnlyWithoutAnOrder) {
    struct Case {
        const char* order;
        TDataEvent expected;
        // For appended rows this is the count before the append: two rows stand and three are
        // added, so 2, not 3.
        intptr_t info;
    };
    for (const Case& c :
         {Case{"", TDataEvent::deRowsAppended, 2}, Case{"NAME", TDataEvent::deDataSetChange, 0}}) {
        SCOPED_TRACE(c.order);
        TMemTable t;
        MakeTable(t, Rows());
        t.SetIndexFieldNames(QString::fromLatin1(c.order));
        TDataSource src(&t);
        std::vector<std::pair<TDataEvent, intptr_t>> heard;
        int dataChanges = 0;
        src.OnDataEvent = [&heard](TDataSource&, TDataEvent e, intptr_t info) {
            heard.emplace_back(e, info);
        };
        src.OnDataChange = [&dataChanges](TDataSource&, TField* f) { dataChanges += f ? 0 : 1; };
        TMemTable clone;
        clone.CloneCursor(t, true);
        {
            TRowAppender a = t.BeginAppend();
            for (int id : {3, 4, 5}) {
                a.SetInt32(0, id);
                // "x" sorts after "one" and "two", so under the NAME order the new rows land at
                // the end and still count as a change of the whole view.
                a.SetText(1, u"x");
                a.Post();
            }
        }
        // Three posted rows give one event, sent by the time the appender's scope has ended. The
        // check is fatal because heard[0] is read next.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, c.expected);
        EXPECT_EQ(heard[0].second, c.info);
        EXPECT_EQ(dataChanges, 1);
        EXPECT_EQ(t.RecordCount(), 5);
        EXPECT_EQ(clone.RecordCount(), 5);
    }
}

TEST(Fields, BlobsToAndFromFiles) {
    TMemTable t;
    t.FieldDefs().Add("DATA", TFieldType::ftBlob);
    t.FieldDefs().Add("TEXT", TFieldType::ftWideMemo);
    t.CreateDataSet();
    QTemporaryDir dir;
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    QByteArray bytes("\x00\x01\xFEpng", 6);
    {
        // The inner scope closes the file, so its bytes are written out before LoadFromFile opens
        // it.
        QFile f(dir.filePath("in.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    t.Append();
    t.FieldByName("DATA")->LoadFromFile(dir.filePath("in.bin"));
    t.FieldByName("TEXT")->SetAsString(QStringLiteral("メモ"));
    t.Post();
    EXPECT_EQ(t.FieldByName("DATA")->AsBytes(), bytes);
    EXPECT_EQ(t.FieldByName("DATA")->DisplayText(), QStringLiteral("(BLOB)"));
    t.FieldByName("DATA")->SaveToFile(dir.filePath("out.bin"));
    t.FieldByName("TEXT")->SaveToFile(dir.filePath("out.txt"));
    QFile out(dir.filePath("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);
    QFile txt(dir.filePath("out.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(txt.readAll()), QStringLiteral("メモ"));
    t.Edit();
    EXPECT_THROW(t.FieldByName("DATA")->LoadFromFile(dir.filePath("missing.bin")), EFileStreamError);
}

TEST(Fields, TextHooksAndBcd) {
    TMemTable t;
    t.FieldDefs().Add("PRICE", TFieldType::ftBCD, 4).Precision = 18;
    t.FieldDefs().Add("CODE", TFieldType::ftFixedChar, 3);
    t.CreateDataSet();
    TField* price = t.FieldByName("PRICE");
    price->OnGetText = [](TField& f, QString& text, bool display) {
        // DisplayText asks with display true and gets the yen sign; Text asks with false and gets
        // the bare number.
        text = display ? QStringLiteral("¥") + f.AsBCD() : f.AsBCD();
    };
    price->OnSetText = [](TField& f, const QString& text) {
        // Takes out the grouping commas first, so SetAsBCD gets "1234567890123.4567".
        f.SetAsBCD(QString(text).remove(QLatin1Char(',')));
    };
    t.Append();
    price->SetText(QStringLiteral("1,234,567,890,123.4567"));
    t.FieldByName("CODE")->SetAsString(QStringLiteral("AB "));
    t.Post();
    EXPECT_EQ(price->AsBCD(), QStringLiteral("1234567890123.4567")); // no digits lost to a double
    EXPECT_EQ(price->DisplayText(), QStringLiteral("¥1234567890123.4567"));
    EXPECT_EQ(price->Text(), QStringLiteral("1234567890123.4567"));
    EXPECT_TRUE(t.FieldByName("CODE")->IsFixedChar());
    t.Edit();
    EXPECT_THROW(price->SetAsBCD(QStringLiteral("12x")), EConvertError);
    price->SetAsString(QString());
    EXPECT_TRUE(price->IsNull());
    t.Cancel();
    EXPECT_EQ(price->AsFloat(), 1234567890123.4567);
}

} // namespace

namespace {

TEST(Fields, ReadAnyRowWithoutMovingTheCursor) {
    TMemTable t;
    MakeTable(t, Rows());
    TField* name = t.FieldByName("NAME");
    name->OnGetText = [](TField& f, QString& text, bool) { text = QStringLiteral("<%1>").arg(f.AsString()); };
    // RowIdAt counts from 0 while RecNo counts from 1, so this is the second row.
    TRowId second = t.RowIdAt(1);
    // The hook calls f.AsString() and gets "two" although the cursor is on the first row: during
    // the call the field answers for the row asked for. AsStringAt leaves the hook out.
    EXPECT_EQ(name->DisplayTextAt(second), QStringLiteral("<two>"));
    EXPECT_EQ(name->AsStringAt(second), QStringLiteral("two"));
    EXPECT_EQ(t.FieldByName("AMOUNT")->ValueAt(second).toDouble(), 2.0);
    EXPECT_TRUE(t.FieldByName("BORN")->IsNullAt(second));
    t.Edit();
    name->SetAsString("uno");
    EXPECT_EQ(name->DisplayTextAt(t.CurrentRowId()), QStringLiteral("<uno>")); // the edit buffer
    EXPECT_EQ(name->DisplayTextAt(second), QStringLiteral("<two>"));
    EXPECT_EQ(name->AsString(), QStringLiteral("uno"));
    EXPECT_EQ(t.RecNo(), 1);
}

} // namespace
