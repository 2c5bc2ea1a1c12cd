/*
 * Exercises an array of pointers held in the order of a key, which a function given to the
 * constructor reads from each element. A search answers with a position even when the key is
 * absent: the place where it would belong. The elements stay the tests' own, and removal goes by
 * address.
 */
#include "engine/services/SortedObArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    int key;
    std::string name;
};

int KeyOf(const Entry& entry) {
    return entry.key;
}

std::vector<std::string> Names(const CSortedObArray<Entry, int>& array) {
    std::vector<std::string> names;
    for (size_t i = 0; i < array.GetSize(); ++i)
        names.push_back(array.GetAt(i)->name);
    return names;
}

TEST(SortedObArrayTest, SearchingAnEmptyArrayGivesPositionZero) {
    CSortedObArray<Entry, int> array(KeyOf);
    bool found = true;
    EXPECT_EQ(array.Search(5, &found), 0u);
    EXPECT_FALSE(found);
    // Position 0 is past the end here, so the answer must come without reading an element.
    EXPECT_EQ(array.Compare(0, 5), 1);
}

TEST(SortedObArrayTest, InsertKeepsAscendingOrderAndSearchFindsKeys) {
    Entry entries[] = {{30, "c"}, {10, "a"}, {20, "b"}, {40, "d"}};
    CSortedObArray<Entry, int> array(KeyOf);
    for (Entry& entry : entries)
        array.Insert(&entry);
    EXPECT_EQ(Names(array), (std::vector<std::string>{"a", "b", "c", "d"}));
    struct Case {
        int key;
        size_t position;
        bool found;
    };
    // 25 falls between 20 at position 1 and 30 at position 2, which gives 2; 45 gives 4, the size.
    for (const Case& c :
         {Case{10, 0, true}, Case{40, 3, true}, Case{5, 0, false}, Case{25, 2, false}, Case{45, 4, false}}) {
        bool found;
        EXPECT_EQ(array.Search(c.key, &found), c.position) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
}

TEST(SortedObArrayTest, EqualKeysAreRemovedByIdentityInAnyOrder) {
    // The orders begin with the first, the last and the middle of the equal run.
    for (std::vector<int> order : {std::vector<int>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}}) {
        Entry same[] = {{7, "x"}, {7, "y"}, {7, "z"}};
        Entry before{1, "first"}, after{9, "last"};
        CSortedObArray<Entry, int> array(KeyOf);
        array.Insert(&before);
        for (Entry& entry : same)
            array.Insert(&entry);
        array.Insert(&after);
        // Same key but another address: matching by key alone would remove a wrong entry.
        Entry stranger{7, "stranger"};
        EXPECT_FALSE(array.Remove(&stranger));
        for (int i : order) {
            EXPECT_TRUE(array.Remove(&same[i])) << same[i].name;
            EXPECT_FALSE(array.Remove(&same[i])) << same[i].name;
        }
        EXPECT_EQ(Names(array), (std::vector<std::string>{"first", "last"}));
    }
}

TEST(SortedObArrayTest, StringKeysOrderByteByByteWithShorterFirst) {
    struct Named {
        std::string text;
    };
    // 0xE9 sorts last only if bytes compare as unsigned; as a signed char it would be negative and
    // come before "a".
    Named entries[] = {{"ab"}, {"a"}, {"\xE9"}, {"b"}, {"abc"}};
    // The key is a view into the entry's own text, valid only while that entry stays unchanged.
    CSortedObArray<Named, std::string_view> array([](const Named& n) { return std::string_view(n.text); });
    for (Named& entry : entries)
        array.Insert(&entry);
    std::vector<std::string> texts;
    for (size_t i = 0; i < array.GetSize(); ++i)
        texts.push_back(array.GetAt(i)->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "ab", "abc", "b", "\xE9"}));
}

}  // namespace
