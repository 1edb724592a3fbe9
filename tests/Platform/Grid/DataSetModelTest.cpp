/*
 * Checks the model that shows a dataset as rows and columns, by changing either side and looking
 * at the other. The fixture fills an in-memory table, attaches the model and has Qt's own tester
 * follow it from then on. Writes through the model are read back from the table's fields by row
 * id, while table calls such as append, delete, edit and cancel are checked through cell values
 * and signal spies. Several tests read cells by fixed position, so they depend on the three rows
 * and on the order ID, NAME, AMOUNT.
 */
#include "GridModelFixture.h"

#include "Platform/Grid/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Row 1 holds NULL in both NAME and AMOUNT, so the NULL tests and the sorted test have a row to
// work with. The IDs run one ahead of the model rows: ID 1 is at row 0.
std::vector<TGridFixtureRow> ThreeRows() {
    return {{1, u"alpha", 10.5}, {2, nullptr, std::nullopt}, {3, u"gamma", 30}};
}

// A live table, the model over it and Qt's own consistency checker watching every signal.
struct ModelOverTable : ::testing::Test {
    // Members are destroyed in reverse order, so the tester goes before the model it watches, and
    // the model before the table it reads.
    TMemTable table;
    TDataSetModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList errors;

    void SetUp() override {
        // The table is filled and attached first, so the tester starts on a model that already has
        // rows. In Fatal mode a broken model rule ends the test program at once instead of adding
        // a failed expectation.
        MakeGridTable(table, ThreeRows());
        model.SetDataSet(&table);
        // Messages are kept rather than shown, so a test can count one per failed write or find
        // none after good ones.
        model.OnError = [this](const QString& m) { errors << m; };
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QVariant Cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role);
    }
    bool Write(int row, int column, const QVariant& v) { return model.setData(model.index(row, column), v); }
};

TEST_F(ModelOverTable, ColumnsAreTheFieldsAndCellsComeFromTheRows) {
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAME");
    // Field lookup ignores case: the lower-case name finds the third column, and an unknown name
    // gives -1 rather than an error.
    EXPECT_EQ(model.FieldIndex("amount"), 2);
    EXPECT_EQ(model.FieldIndex("none"), -1);
    EXPECT_EQ(Cell(2, 1).toString(), "gamma");
    EXPECT_EQ(Cell(0, 0, Qt::EditRole).toInt(), 1);
    EXPECT_EQ(Cell(0, 2, GridRole::FieldType).toInt(), int(TFieldType::ftFloat));
    // A row id belongs to the record and a row number to its present place. RowOfRowId turns the
    // id back into the place.
    EXPECT_EQ(Cell(1, 0, GridRole::RowId).toULongLong(), qulonglong(table.RowIdAt(1)));
    EXPECT_EQ(model.RowOfRowId(table.RowIdAt(2)), 2);
}

TEST_F(ModelOverTable, NullCellsReadAsNullAndAnInvalidValueWritesNull) {
    // A NULL shows as empty text, but the edit role gives an invalid value, so an editor can tell
    // NULL from an empty string.
    EXPECT_TRUE(Cell(1, 1, GridRole::IsNull).toBool());
    EXPECT_EQ(Cell(1, 1).toString(), QString());
    EXPECT_FALSE(Cell(1, 1, Qt::EditRole).isValid());
    EXPECT_FALSE(Cell(1, 2, Qt::EditRole).isValid());
    EXPECT_FALSE(Cell(0, 1, GridRole::IsNull).toBool());

    // The invalid QVariant goes the other way and stores NULL. It is checked in the field first
    // and then through the model, so a cell that only looks empty would not pass.
    ASSERT_TRUE(Write(0, 2, QVariant()));
    EXPECT_TRUE(table.FieldByName("AMOUNT")->IsNullAt(table.RowIdAt(0)));
    EXPECT_TRUE(Cell(0, 2, GridRole::IsNull).toBool());
    // Writing into a NULL cell gives it a value.
    ASSERT_TRUE(Write(1, 1, QStringLiteral("beta")));
    EXPECT_EQ(table.FieldByName("NAME")->ValueAt(table.RowIdAt(1)).toString(), "beta");
    EXPECT_FALSE(Cell(1, 1, GridRole::IsNull).toBool());
}

TEST_F(ModelOverTable, EditsReachTheFieldAndTheChangeLog) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(Write(2, 1, QStringLiteral("GAMMA")));
    // Text goes through the field's conversion.
    ASSERT_TRUE(Write(2, 2, QStringLiteral("31.25")));
    // Other values are assigned as they are.
    ASSERT_TRUE(Write(0, 0, 7));
    // setData posts its own edit, so the table is back in browse state and no later step has to
    // post.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.FieldByName("NAME")->ValueAt(table.RowIdAt(2)).toString(), "GAMMA");
    EXPECT_DOUBLE_EQ(table.FieldByName("AMOUNT")->ValueAt(table.RowIdAt(2)).toDouble(), 31.25);
    EXPECT_EQ(table.FieldByName("ID")->ValueAt(table.RowIdAt(0)).toInt(), 7);
    // Three writes count as two changes, because the log counts changed rows: NAME and AMOUNT both
    // fall on row 2, and ID on row 0.
    EXPECT_EQ(table.ChangeCount(), 2);
    EXPECT_EQ(Cell(2, 0, GridRole::UpdateStatus).toInt(), int(TUpdateStatus::usModified));
    EXPECT_EQ(Cell(1, 0, GridRole::UpdateStatus).toInt(), int(TUpdateStatus::usUnmodified));
    EXPECT_EQ(Cell(2, 1).toString(), "GAMMA");
    // A posted edit of a row that stays in place is a change of that row, not a reset.
    EXPECT_EQ(reset.count(), 0);
    // A lower bound only: every write must announce itself, but the model may send more than one
    // signal for it.
    EXPECT_GE(changed.count(), 3);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ModelOverTable, AFailedWriteCancelsAndReports) {
    // The text cannot be converted for the ID field, so the write fails before any post. The edit
    // is cancelled, ID stays 2, nothing enters the change log and one message is reported.
    EXPECT_FALSE(Write(1, 0, QStringLiteral("not a number")));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.FieldByName("ID")->ValueAt(table.RowIdAt(1)).toInt(), 2);
    EXPECT_EQ(table.ChangeCount(), 0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());

    // The second failure comes later: assigning NULL succeeds and the post refuses it. The result
    // must be the same, with the old text back and the table out of edit state. The earlier
    // message is cleared so that the count covers this write alone.
    table.FieldByName("NAME")->SetRequired(true);
    errors.clear();
    EXPECT_FALSE(Write(0, 1, QVariant())); // the post refuses a required field left NULL
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cell(0, 1).toString(), "alpha");
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(ModelOverTable, RowsAppendedByAFetchArriveAsInsertedRows) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy appended(&model, &TDataSetModel::RowsAppended);
    AppendGridRows(table, {{4, u"delta", 4}, {5, u"epsilon", 5}});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row. Two rows added behind rows
    // 0 to 2 give 3 and 4.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 4);
    ASSERT_EQ(appended.count(), 1);
    // RowsAppended carries the first new row and the number of rows, so here 3 and 2, not 3 and 4.
    EXPECT_EQ(appended[0][0].toInt(), 3);
    EXPECT_EQ(appended[0][1].toInt(), 2);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(Cell(4, 1).toString(), "epsilon");
}

TEST_F(ModelOverTable, RowsMergedIntoAnOrderResetTheModel) {
    // The order is set before the spies exist, so only what the append causes is counted.
    table.SetIndexFieldNames("NAME");
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy appended(&model, &TDataSetModel::RowsAppended);
    AppendGridRows(table, {{4, u"aardvark", 4}});
    // The new row lands between the NULL row and "alpha", not at the end, so it cannot be reported
    // as appended and the model resets instead.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(appended.count(), 0);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Cell(1, 1).toString(), "aardvark"); // NULL first, then in name order
}

TEST_F(ModelOverTable, NestedDisableControlsGiveOneResetAfterTheLastEnable) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Disabling nests, so two calls need two EnableControls. All edits in between must stay
    // silent, even after the first of the two.
    table.DisableControls();
    table.DisableControls();
    table.Last();
    table.Edit();
    table.FieldByName("NAME")->SetAsString("changed");
    table.Post();
    AppendGridRows(table, {{4, u"delta", 4}});
    table.Append();
    table.FieldByName("ID")->SetAsInteger(5);
    table.Post();
    table.EnableControls();
    EXPECT_EQ(reset.count() + inserted.count() + changed.count(), 0);
    table.EnableControls();
    // One reset stands for the edited row, the fetched row and the appended one: 3 + 1 + 1 gives
    // the five rows below.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(Cell(2, 1).toString(), "changed");
    EXPECT_EQ(Cell(4, 0).toInt(), 5);
}

TEST_F(ModelOverTable, ADeletedRowLeavesTheModel) {
    // Record numbers start at 1 and model rows at 0, so record 2 is model row 1, the one with ID
    // 2.
    table.SetRecNo(2);
    table.Delete();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Cell(1, 0).toInt(), 3);
    // Deleted through another cursor over the same rows: this model follows as well.
    TMemTable clone;
    // The clone works on the same rows, so deleting its first one takes ID 1 out of this table too
    // and leaves only "gamma".
    clone.CloneCursor(table, true);
    clone.First();
    clone.Delete();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(Cell(0, 1).toString(), "gamma");
    // Writing goes to the row that is left, never a neighbour.
    ASSERT_TRUE(Write(0, 1, QStringLiteral("last")));
    EXPECT_EQ(clone.FieldByName("NAME")->AsString(), "last");
}

TEST_F(ModelOverTable, TheInsertingRecordIsARowAtItsPlaceUntilPostedOrCancelled) {
    table.SetRecNo(2);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The new record takes the place of the current one, model row 1, and pushes ID 2 down to row
    // 2.
    table.Insert();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.InsertingRow(), 1);
    EXPECT_TRUE(Cell(1, 0, GridRole::Inserting).toBool());
    // There is no row id before the post, so code that keeps ids must allow for InvalidRowId here.
    EXPECT_EQ(model.RowIdAt(1), InvalidRowId);
    EXPECT_EQ(Cell(1, 0, GridRole::UpdateStatus).toInt(), int(TUpdateStatus::usInserted));
    EXPECT_EQ(Cell(2, 0).toInt(), 2); // the rows after it move down
    table.FieldByName("ID")->SetAsInteger(9);
    EXPECT_EQ(Cell(1, 0).toInt(), 9); // the buffer shows as typed
    table.Cancel();
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(1, 0).toInt(), 2);

    table.Append();
    ASSERT_EQ(model.InsertingRow(), 3);
    // Writing to the inserting row fills its buffer and posts it. InsertingRow falls back to -1,
    // and the record stays at row 3 with a status of inserted.
    ASSERT_TRUE(Write(3, 1, QStringLiteral("appended")));
    EXPECT_EQ(model.InsertingRow(), -1);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Cell(3, 1).toString(), "appended");
    EXPECT_EQ(Cell(3, 1, GridRole::UpdateStatus).toInt(), int(TUpdateStatus::usInserted));
}

TEST_F(ModelOverTable, TheEditedRowShowsItsBuffer) {
    table.SetRecNo(3);
    table.Edit();
    table.FieldByName("NAME")->SetAsString("typing");
    EXPECT_EQ(Cell(2, 1).toString(), "typing");
    table.Cancel();
    EXPECT_EQ(Cell(2, 1).toString(), "gamma");
}

TEST_F(ModelOverTable, ClosingOrDestroyingTheDataSetEmptiesTheModel) {
    table.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    table.Open(); // a memory table opens again empty
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    {
        // The other table dies at the end of this block while still attached. The model must
        // notice and let go of it, or the calls after the block would use a destroyed dataset.
        auto other = std::make_unique<TMemTable>();
        MakeGridTable(*other, ThreeRows());
        model.SetDataSet(other.get());
        EXPECT_EQ(model.rowCount(), 3);
    }
    EXPECT_EQ(model.DataSet(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(Cell(0, 0).isValid());
}

TEST_F(ModelOverTable, PostRecordValuesWritesOneRecord) {
    table.Append();
    // Values are given in field order, and the invalid one leaves AMOUNT NULL. The call also
    // posts, so the appended record is complete after it.
    ASSERT_TRUE(model.PostRecordValues({11, QStringLiteral("pasted"), QVariant()}));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Cell(3, 1).toString(), "pasted");
    EXPECT_TRUE(Cell(3, 2, GridRole::IsNull).toBool());
    table.First();
    table.Edit();
    // A refused value ends like a failed setData: false is returned, the edit is cancelled and one
    // message is reported.
    EXPECT_FALSE(model.PostRecordValues({QStringLiteral("x")}));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
