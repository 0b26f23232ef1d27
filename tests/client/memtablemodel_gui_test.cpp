/*
 * Checks TMemTableModel, a Qt item model over a TMemTable, through a shown QTableView while
 * QAbstractItemModelTester fails fatally on any breach of the model contract. Each test loads two
 * lot rows saved from a separate table, then checks column choice by field name, headers,
 * alignment, and that the view follows posts, edits, deletes, close and open, and loads, including
 * a failed load.
 */
#include "dataerrors.h"
#include "memtable.h"
#include "memtablemodel.h"

#include "eventloop.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Builds a separate table and returns its saved stream; Buyer is never set, so it stays null in
// both rows.
std::string LotStream()
{
    TMemTable lots;
    lots.DefineField("Description", FieldType::String, 20);
    lots.DefineField("Aantal", FieldType::Integer);
    lots.DefineField("Buyer", FieldType::Integer);
    lots.Open();
    for (const auto& [description, aantal] :
        { std::pair { "Kabeljauw", 12 }, std::pair { "Schol", 3 } }) {
        lots.Append();
        lots.SetValue("Description", std::string(description));
        lots.SetValue("Aantal", std::int64_t { aantal });
        lots.Post();
    }
    return lots.SaveToStream();
}

QString Cell(const QTableView& View, int Row, int Column)
{
    return View.model()->index(Row, Column).data().toString();
}

class MemTableModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The model is on the view before the load, so the load reaches the view through the
        // model's signals while the tester watches.
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        table.LoadFromStream(LotStream());
    }

    TMemTable table;
    // Member order matters: table is built before the model that refers to it and destroyed after
    // it.
    TMemTableModel model { table };
    QAbstractItemModelTester tester { &model,
        QAbstractItemModelTester::FailureReportingMode::Fatal };
    QTableView view;
};

} // namespace

TEST_F(MemTableModelTest, ViewShowsChosenColumnsByFieldName)
{
    // Names match fields in any case; a name with no field gives an empty column, and columns
    // without a caption are headed by the name as given.
    model.SetColumns({ "aantal", "DESCRIPTION", "Missing" }, { "Antal", "Beskrivning" });
    ProcessEventsFor(20);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Antal");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Beskrivning");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Missing");
    EXPECT_EQ(Cell(view, 0, 0), "12");
    EXPECT_EQ(Cell(view, 1, 1), "Schol");
    EXPECT_EQ(Cell(view, 0, 2), "");
    const auto alignment = [&](int Column) {
        return model.index(0, Column).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
            & Qt::AlignHorizontal_Mask;
    };
    // A numeric field is right-aligned and a string field left-aligned.
    EXPECT_EQ(alignment(0), Qt::AlignRight);
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
    EXPECT_TRUE(view.visualRect(model.index(1, 1)).isValid());
    EXPECT_FALSE(view.grab().isNull());
}

TEST_F(MemTableModelTest, WithoutChosenColumnsEveryFieldShows)
{
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Buyer");
    EXPECT_EQ(Cell(view, 0, 2), ""); // null
}

TEST_F(MemTableModelTest, ViewFollowsPostsDeletesAndLoads)
{
    model.SetColumns({ "Description", "Aantal" });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    table.First();
    table.Insert();
    table.SetValue("Description", "Tong"s);
    EXPECT_EQ(view.model()->rowCount(), 2); // not before it is posted
    table.Post();
    ASSERT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(Cell(view, 0, 0), "Tong");

    table.MoveTo(2);
    table.Edit();
    table.SetValue("Aantal", std::int64_t { 4 });
    table.Post();
    // Editing one row raises exactly one dataChanged.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Cell(view, 2, 1), "4");

    table.MoveTo(0);
    table.Delete();
    EXPECT_EQ(Cell(view, 0, 0), "Kabeljauw");
    EXPECT_EQ(view.model()->rowCount(), 2);

    table.Close();
    // Closing empties the model; reopening shows the same rows again.
    EXPECT_EQ(view.model()->rowCount(), 0);
    table.Open();
    EXPECT_EQ(view.model()->rowCount(), 2);

    // A failed load throws EReadError and leaves the model empty, not showing the rows from
    // before.
    EXPECT_THROW(table.LoadFromStream("\x06"), EReadError);
    EXPECT_EQ(view.model()->rowCount(), 0);
    table.LoadFromStream(LotStream());
    EXPECT_EQ(view.model()->rowCount(), 2);
    ProcessEventsFor(20);
    EXPECT_FALSE(view.grab().isNull());
}
