// The list model's batches: what a run of hints leaves in the rows once applied, and in how many
// steps the view hears of it (a request added and gone within one batch never reaches the view).
#include "admin/widgets/ItemListModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "admin/core/RequestRules.h"
#include "shared/records/HttpHeader.h"
#include "ui/core/RecordList.h"

namespace {

struct Op {
    enum Kind { add, remove, change } kind;
    uint32_t identity;
};

struct Steps {
    int inserts = 0, removals = 0;
    std::vector<std::pair<int, int>> changedRows;
    bool operator==(const Steps&) const = default;
};

class ItemListModelTest : public ::testing::Test {
  protected:
    ItemListModelTest() : m_model(m_rules, nullptr) {
        for (uint32_t id = 1; id <= 9; ++id) {
            m_records.push_back(std::make_shared<CHttpHeader>());
            m_records.back()->SetId(id);
        }
        QObject::connect(&m_model, &QAbstractItemModel::rowsInserted, [this] { ++m_steps.inserts; });
        QObject::connect(&m_model, &QAbstractItemModel::rowsRemoved, [this] { ++m_steps.removals; });
        QObject::connect(&m_model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             m_steps.changedRows.emplace_back(from.row(), to.row());
                         });
    }
    std::shared_ptr<CDVObject> Record(uint32_t id) { return m_records[id - 1]; }
    void Run(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            if (op.kind == Op::add) m_model.Add(Record(op.identity));
            if (op.kind == Op::remove) {
                EXPECT_TRUE(m_model.Remove(op.identity)) << op.identity;
            }
            if (op.kind == Op::change) m_model.Changed(op.identity);
        }
    }
    std::vector<uint32_t> Rows() const {
        std::vector<uint32_t> ids;
        for (int row = 0; row < m_model.rowCount(); ++row)
            ids.push_back(m_model.RecordAt(row) ? m_model.RecordAt(row)->GetId() : 0);
        return ids;
    }

    CRequestRules m_rules;
    CItemListModel m_model;
    std::vector<std::shared_ptr<CHttpHeader>> m_records;
    Steps m_steps;
};

TEST_F(ItemListModelTest, HintsWaitForApplyAndReachTheViewInFewSteps) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<uint32_t> rows;
        Steps steps;
    };
    const Case cases[] = {
        {"added and gone within the batch",
         {{Op::add, 6}, {Op::change, 6}, {Op::remove, 6}},
         {1, 2, 3, 4, 5},
         {}},
        {"runs of gone rows go a run at a time",
         {{Op::remove, 2}, {Op::remove, 3}, {Op::remove, 5}},
         {1, 4},
         {0, 2, {}}},
        {"changes make one range", {{Op::change, 4}, {Op::change, 2}}, {1, 2, 3, 4, 5}, {0, 0, {{1, 3}}}},
        {"new rows come in one step at the end",
         {{Op::add, 7}, {Op::add, 6}, {Op::remove, 1}},
         {2, 3, 4, 5, 7, 6},
         {1, 1, {}}},
        {"everything at once",
         {{Op::add, 8}, {Op::change, 5}, {Op::remove, 1}, {Op::remove, 5}, {Op::add, 9}, {Op::remove, 8}},
         {2, 3, 4, 9},
         {1, 2, {{4, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Clear();
        Run({{Op::add, 1}, {Op::add, 2}, {Op::add, 3}, {Op::add, 4}, {Op::add, 5}});
        m_model.Apply();
        m_steps = {};
        Run(c.ops);
        // Until applied, the view sees the rows as they were; a gone record shows nothing.
        EXPECT_EQ(m_model.rowCount(), 5);
        EXPECT_EQ(m_steps, Steps{});
        m_model.Apply();
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(m_steps.inserts, c.steps.inserts);
        EXPECT_EQ(m_steps.removals, c.steps.removals);
        EXPECT_EQ(m_steps.changedRows, c.steps.changedRows);
    }
}

TEST_F(ItemListModelTest, WaitingRecordsAreFoundAndGoneOnesAreNot) {
    Run({{Op::add, 1}, {Op::add, 2}});
    m_model.Apply();
    Run({{Op::add, 3}, {Op::remove, 1}});
    EXPECT_EQ(m_model.Find(3), Record(3));
    EXPECT_EQ(m_model.Find(2), Record(2));
    EXPECT_EQ(m_model.Find(1), nullptr);
    EXPECT_EQ(m_model.RecordAt(0), nullptr);
    EXPECT_FALSE(m_model.Remove(1));
    EXPECT_FALSE(m_model.Remove(7));
}

// A model following a record list: the list's additions, changes and removals wait for Apply like
// hints, its clearing empties the rows at once, and a row keeps its record after the list let go.
TEST_F(ItemListModelTest, FollowsARecordList) {
    CRecordList list;
    for (uint32_t id = 1; id <= 3; ++id)
        list.Add(Record(id));
    m_model.Follow(list);
    for (const auto& record : list)
        m_model.Add(record);
    m_model.Apply();
    int waiting = 0;
    QObject::connect(&m_model, &CItemListModel::waiting, [&] { ++waiting; });
    list.Add(Record(4));
    list.Add(Record(5));
    list.Remove(5);
    list.Remove(1);
    list.Update(2, *Record(2));
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(waiting, 5);
    m_model.Apply();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{2, 3, 4}));

    CRecordList other;
    other.Add(Record(6));
    other.Add(Record(7));
    m_model.Follow(other);
    for (const auto& record : other)
        m_model.Add(record);
    list.Add(Record(8));  // no longer followed
    m_model.Apply();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{2, 3, 4, 6, 7}));
    std::shared_ptr<CDVObject> kept = m_model.RecordAt(3);
    other.Remove(6);
    other.Add(Record(9));
    other.Clear();
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(m_model.Find(9), nullptr);
    m_model.Apply();
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(kept->GetId(), 6u);
}

// A list's answer naming again records an added notice brought, shown or still waiting: each keeps
// its one row, which is redrawn, not inserted again.
TEST_F(ItemListModelTest, ARecordNamedAgainKeepsItsRow) {
    CRecordList list;
    list.Add(Record(1));
    list.Add(Record(2));
    m_model.Follow(list);
    for (const auto& record : list)
        m_model.Add(record);
    m_model.Apply();
    list.Add(Record(3));
    m_steps = {};
    for (uint32_t id : {2u, 3u}) {
        auto again = std::make_shared<CHttpHeader>();
        again->SetId(id);
        list.Add(again);
    }
    m_model.Apply();
    EXPECT_EQ(Rows(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(m_model.RecordAt(1), Record(2));
    EXPECT_EQ(m_steps, (Steps{1, 0, {{1, 1}}}));
}

}  // namespace
