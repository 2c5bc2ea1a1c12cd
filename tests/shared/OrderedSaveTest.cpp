#include "shared/records/OrderedSave.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/records/SafeSave.h"
#include "tests/platform/TempRoot.h"

namespace {

std::function<void(CArchive&)> Text(const std::string& text) {
    return [text](CArchive& ar) { ar << text; };
}

std::string Stored(const std::string& path) {
    std::string text;
    EXPECT_TRUE(safesave::Load(path, [&](CArchive& ar) { ar >> text; }));
    return text;
}

// Images written out of the order they were taken in (two threads between a collection's lock and
// the file): the later image stays on disk, and the earlier one's save is told the later's outcome.
TEST(OrderedSave, TheLaterImageStaysWhateverTheOrderOfTheWrites) {
    TempRoot root;
    const std::string path = root.Path() + "/Brackenfold.List";
    struct Case {
        const char* name;
        bool laterFirst;
    };
    for (const Case c : {Case{"in order", false}, Case{"later first", true}}) {
        SCOPED_TRACE(c.name);
        COrderedSave save(path);
        std::vector<std::string> told;
        std::optional<CDeferredCalls> earlier(std::in_place), later(std::in_place);
        save.SaveAfter(*earlier, Text("earlier"), [&](bool saved, int32_t cause) {
            told.push_back(std::string("earlier ") + (saved ? "saved" : "failed") + std::to_string(cause));
        });
        save.SaveAfter(*later, Text("later"), [&](bool saved, int32_t cause) {
            told.push_back(std::string("later ") + (saved ? "saved" : "failed") + std::to_string(cause));
        });
        if (c.laterFirst) later.reset();
        earlier.reset();
        later.reset();
        EXPECT_EQ(Stored(path), "later");
        EXPECT_EQ(told.size(), 2u);
        for (const std::string& line : told)
            EXPECT_TRUE(line.ends_with(" saved0")) << line;
    }
}

// A write that fails tells its cause; the file keeps the image it had.
TEST(OrderedSave, AFailedWriteTellsItsCause) {
    TempRoot root;
    const std::string path = root.Path() + "/Brackenfold.List";
    {
        COrderedSave save(path);
        CDeferredCalls after;
        save.SaveAfter(after, Text("kept"));
    }
    COrderedSave missing(root.Path() + "/no such folder/Brackenfold.List");
    bool told = false, saved = true;
    int32_t cause = 0;
    {
        CDeferredCalls after;
        missing.SaveAfter(after, Text("lost"), [&](bool ok, int32_t why) {
            told = true;
            saved = ok;
            cause = why;
        });
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(saved);
    EXPECT_NE(cause, 0);
    EXPECT_EQ(Stored(path), "kept");
}

}  // namespace
