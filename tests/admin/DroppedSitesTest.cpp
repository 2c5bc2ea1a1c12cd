// Dropped Internet shortcuts reaching the items that take sites: each becomes a new record of the
// item's kind, goes through the editing step and is sent with the item's add code; the first refusal
// ends the run. A stand-in engine reads what is sent.
#include <gtest/gtest.h>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/VersionText.h"
#include "shared/records/AdSite.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/QtWait.h"

namespace {

// A record's type and the title and URL as it keeps them.
std::pair<std::string, std::string> Fields(const CDVObject& record) {
    if (auto* site = dynamic_cast<const CSite*>(&record)) return {site->m_name, site->m_address};
    if (auto* filter = dynamic_cast<const CFilterSite*>(&record))
        return {filter->m_description, filter->m_site};
    if (auto* ad = dynamic_cast<const CAdSite*>(&record)) return {ad->m_description, ad->m_site};
    return {};
}

TEST(DroppedSitesTest, EachShortcutIsEditedAndSentUntilTheFirstRefusal) {
    FakeEngine fake;
    CTrevalloDoc document;
    CServerConnection connection(&document, {"127.0.0.1", fake.Port(), "", ""}, "",
                                 trevallo::ProgramVersion());
    connection.Open();
    ASSERT_TRUE(fake.WaitForFrames(3));
    fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
    ASSERT_TRUE(WaitUntil([&] { return connection.GetState() == CServerConnection::State::kLoggedIn; }));

    struct Case {
        const char* name;
        int32_t typeCode;
        std::string code;  // of the add message
        std::string className;
    } cases[] = {
        {"banned sites", 25, "25 ", "CSite"},
        {"site filters", 51, "56 ", "CFilterSite"},
        {"ad sites", 53, "62 ", "CAdSite"},
    };
    const std::vector<std::string> titles = {"First", "Second", "Third"};
    const std::vector<std::string> urls = {"http://a.example/", "https://b.example/x", "http://c.example/"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDVMachineItem* item = connection.FindItem(c.typeCode);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->CanAcceptDrop());
        size_t before = fake.Texts().size();
        std::vector<std::pair<std::string, std::string>> edited;
        item->OnDropSites(titles, urls, [&](const CDVObject& record) {
            edited.push_back(Fields(record));
            // The first is accepted, the second cancelled.
            return edited.size() == 1;
        });
        EXPECT_EQ(edited, (std::vector<std::pair<std::string, std::string>>{
                              {"First", "http://a.example/"}, {"Second", "https://b.example/x"}}));
        ASSERT_TRUE(fake.WaitForFrames(before + 1));
        WaitUntil([] { return false; }, 100);
        std::vector<std::string> sent = fake.Texts();
        sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].rfind(c.code, 0), 0u) << sent[0];
        EXPECT_NE(sent[0].find(c.className), std::string::npos) << sent[0];
    }

    // An item that takes no sites makes nothing of a drop.
    int edits = 0;
    connection.FindItem(1)->OnDropSites(titles, urls, [&](CDVObject&) { return ++edits, true; });
    EXPECT_EQ(edits, 0);
}

}  // namespace
