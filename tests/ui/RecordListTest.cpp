// The record list: what its followers hear and in which order, records found by identity, and a
// record still held by a follower outliving its removal and the list's clearing.
#include "ui/core/RecordList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/records/Filter.h"
#include "shared/records/Site.h"

namespace {

// Gives the record its identity through SetId, since the list matches records by GetId rather than
// by address or pattern. Two calls with the same identity make two separate objects, which lets
// the tests tell a kept record from a newly passed one.
std::shared_ptr<CFilter> Filter(uint32_t identity, const std::string& pattern) {
    auto filter = std::make_shared<CFilter>(pattern);
    filter->SetId(identity);
    return filter;
}

std::shared_ptr<CSite> Site(uint32_t identity) {
    auto site = std::make_shared<CSite>();
    site->SetId(identity);
    return site;
}

// Every signal as a line, with the list's size at that moment.
class Follower {
  public:
    // The follower keeps a reference to the list and reads its size inside each signal, so the
    // list must be alive whenever a signal arrives.
    explicit Follower(CRecordList& list) : m_list(list) {
        QObject::connect(&list, &CRecordList::added,
                         [this](const std::shared_ptr<CDVObject>& record) { Log("added", record->GetId()); });
        QObject::connect(&list, &CRecordList::changed, &m_context,
                         [this](uint32_t id) { Log("changed", id); });
        QObject::connect(&list, &CRecordList::aboutToRemove,
                         [this](uint32_t id) { Log("aboutToRemove", id); });
        QObject::connect(&list, &CRecordList::removed, &m_context,
                         [this](uint32_t id) { Log("removed", id); });
        // The list also emits these two signals from its destructor. A follower declared after the
        // list is destroyed first, and the end of m_context cuts these connections before that
        // happens.
        QObject::connect(&list, &CRecordList::aboutToClear, &m_context, [this] { Log("aboutToClear", 0); });
        QObject::connect(&list, &CRecordList::cleared, &m_context, [this] { Log("cleared", 0); });
    }
    std::vector<std::string> lines;

  private:
    // The size is read when the signal arrives, so a line shows on which side of the change it was
    // sent: removing one of two records gives "aboutToRemove 1 of 2", then "removed 1 of 1".
    void Log(const char* what, uint32_t id) {
        lines.push_back(std::string(what) + " " + std::to_string(id) + " of " +
                        std::to_string(m_list.Size()));
    }
    CRecordList& m_list;
    QObject m_context;  // goes before the list does
};

// Each case gets a new list holding filters 1 "a" and 2 "b", runs one operation, then compares
// both the signals heard and the contents left, in list order.
TEST(RecordListTest, FollowersHearEachChangeInOrder) {
    struct Case {
        const char* name;
        void (*run)(CRecordList&);
        std::vector<std::string> lines;
        std::vector<std::string> patterns;
    };
    // When the classes match, the contents are copied into the kept record and only "changed" is
    // heard. When they differ, the old record is removed and the new one goes to the end: a site
    // under identity 1 turns "a", "b" into "b", "site".
    const Case cases[] = {
        {"added in arrival order",
         [](CRecordList& list) { list.Add(Filter(9, "c")); },
         {"added 9 of 3"},
         {"a", "b", "c"}},
        {"a change copies into the kept record",
         [](CRecordList& list) { EXPECT_NE(list.Update(2, *Filter(2, "z")), nullptr); },
         {"changed 2 of 2"},
         {"a", "z"}},
        {"a change for nobody is silent",
         [](CRecordList& list) { EXPECT_EQ(list.Update(5, *Filter(5, "z")), nullptr); },
         {},
         {"a", "b"}},
        {"a removal is said before and after",
         [](CRecordList& list) { EXPECT_EQ(list.Remove(1)->GetId(), 1u); },
         {"aboutToRemove 1 of 2", "removed 1 of 1"},
         {"b"}},
        {"a removal of nobody is silent",
         [](CRecordList& list) { EXPECT_EQ(list.Remove(5), nullptr); },
         {},
         {"a", "b"}},
        {"an add of an identity held changes the kept record",
         [](CRecordList& list) { list.Add(Filter(2, "z")); },
         {"changed 2 of 2"},
         {"a", "z"}},
        {"an add of another class under an identity held takes its place",
         [](CRecordList& list) { list.Add(Site(2)); },
         {"aboutToRemove 2 of 2", "removed 2 of 1", "added 2 of 2"},
         {"a", "site"}},
        {"a change from another class takes the kept record's place",
         [](CRecordList& list) { EXPECT_EQ(list.Update(1, *Site(1))->GetId(), 1u); },
         {"aboutToRemove 1 of 2", "removed 1 of 1", "added 1 of 2"},
         {"b", "site"}},
        {"clearing is said before and after",
         [](CRecordList& list) { list.Clear(); },
         {"aboutToClear 0 of 2", "cleared 0 of 0"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordList list;
        list.Add(Filter(1, "a"));
        list.Add(Filter(2, "b"));
        // Attached after the two adds, so their signals stay out of the expected lines.
        Follower follower(list);
        c.run(list);
        EXPECT_EQ(follower.lines, c.lines);
        std::vector<std::string> patterns;
        for (const auto& record : list) {
            // A record of another class fails the cast and is written as "site", so the expected
            // patterns also show which class holds each place.
            auto* filter = dynamic_cast<const CFilter*>(record.get());
            patterns.push_back(filter ? filter->m_pattern : "site");
        }
        EXPECT_EQ(patterns, c.patterns);
    }
}

// The Banned Sites list showed a site twice: its added notice came, then the list's answer named it
// again. The row's record stays, with the answer's contents.
TEST(RecordListTest, AnAnswerNamingAnAddedRecordAgainKeepsOneRecord) {
    CRecordList list;
    list.Add(Filter(1, "a"));
    list.Add(Filter(7, "added"));
    // Holding the pointer lets the test tell the same object from an equal one: the second add of
    // 7 must change the contents seen through it.
    std::shared_ptr<CDVObject> row = list.Find(7);
    list.Add(Filter(7, "listed"));
    list.Add(Filter(3, "c"));
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Find(7), row);
    EXPECT_EQ(static_cast<const CFilter&>(*row).m_pattern, "listed");
    // The update must not move the record either: it stays at index 1, between 1 and 3.
    EXPECT_EQ(list.All()[1], row);
}

TEST(RecordListTest, AHeldRecordOutlivesItsRemovalAndTheList) {
    std::shared_ptr<CDVObject> removed, cleared, destroyed;
    {
        CRecordList list;
        list.Add(Filter(1, "one"));
        list.Add(Filter(2, "two"));
        list.Add(Filter(3, "three"));
        removed = list.Find(1);
        cleared = list.Find(2);
        destroyed = list.Find(3);
        list.Remove(1);
        list.Remove(2);
        // Identity 2 is free again, so this add must bring in a new object; copying into the old
        // one would turn the held "two" into "again".
        list.Add(Filter(2, "again"));
        list.Clear();
        EXPECT_TRUE(list.Empty());
        // Added again after the clearing so that the list still holds this record when the scope
        // ends and its destructor runs.
        list.Add(destroyed);
    }
    EXPECT_EQ(static_cast<const CFilter&>(*removed).m_pattern, "one");
    EXPECT_EQ(static_cast<const CFilter&>(*cleared).m_pattern, "two");
    EXPECT_EQ(static_cast<const CFilter&>(*destroyed).m_pattern, "three");
}

TEST(RecordListTest, TheListGoingTellsItsFollowers) {
    // Declared outside the scope because the lambdas write to it while the list is being
    // destroyed.
    std::vector<std::string> lines;
    {
        CRecordList list;
        list.Add(Filter(4, "x"));
        QObject::connect(&list, &CRecordList::aboutToClear, [&] { lines.push_back("aboutToClear"); });
        QObject::connect(&list, &CRecordList::cleared, [&] { lines.push_back("cleared"); });
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"aboutToClear", "cleared"}));
}

// The outer Remove(1) announces the removal, and the handler removes the same record from inside
// that signal. The outer call must then look again, find nobody, and return null without a second
// "removed".
TEST(RecordListTest, AFollowerThatRemovesFirstLeavesNothingToRemove) {
    CRecordList list;
    list.Add(Filter(1, "a"));
    list.Add(Filter(2, "b"));
    int removedSignals = 0;
    bool inner = false;
    QObject::connect(&list, &CRecordList::aboutToRemove, [&] {
        // The inner Remove announces itself through the same signal, so without this flag the
        // handler would call itself without end.
        if (inner) return;
        inner = true;
        EXPECT_NE(list.Remove(1), nullptr);
    });
    QObject::connect(&list, &CRecordList::removed, [&] { ++removedSignals; });
    EXPECT_EQ(list.Remove(1), nullptr);
    EXPECT_EQ(removedSignals, 1);
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Find(2)->GetId(), 2u);
}

}  // namespace
