// A state folder that turns read-only under a running engine: settings written by name, and
// records added, changed and deleted, that the engine could not store. A read answers what is
// stored, the records stay as stored, and the program that asked is told.
//
// Usage: ReadOnlyStateCheck CONFIG-PORT LOCK. LOCK is a command that makes the engine's state
// folder read-only. One line per failed check; exits 1 on any.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/AdSite.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/shared/LiveChecks.h"

namespace {

struct Setting {
    int read, write, reply;
    const char* name;
    const char* typed;  // type digit and value, as written
    const char* answer;
};
// One integer and one text, each stored once before the lock and written again after it.
constexpr Setting kBefore[] = {{5, 6, 11, "MaxThreads", "113", "13"},
                               {34, 35, 6, "SysAdminLine1", "0stored line", "stored line"}};
constexpr Setting kAfter[] = {{5, 6, 11, "MaxThreads", "17", "13"},
                              {34, 35, 6, "SysAdminLine1", "0never stored", "stored line"}};

void WriteSettings(CConfigProgram& admin, const Setting (&settings)[2], const std::string& when) {
    for (const Setting& s : settings) {
        admin.Text(std::to_string(s.write) + " " + s.name + " " + s.typed);
        admin.Text(std::to_string(s.read) + " " + (s.typed[0] == '1' ? "1" : "0") + s.name);
        CheckEqual(admin.NextText(), std::to_string(s.reply) + " 1 + " + s.name + " " + s.answer,
                   std::string(s.name) + " read back " + when);
    }
}

// The frames that arrive before the answer to a read sent now: all that the requests before it
// brought, as requests are handled in order. A text frame compares as its text.
std::vector<std::string> UntilServed(CConfigProgram& program) {
    program.Text("5 1MaxThreads");
    std::vector<std::string> before;
    for (;;) {
        std::optional<std::string> frame = program.Next();
        std::string text = CConfigProgram::TextOf(frame);
        if (!frame || text == "11 1 + MaxThreads 13") {
            Check(frame.has_value(), "a request is answered");
            return before;
        }
        before.push_back(*frame);
    }
}

std::string NotStoredText(const std::string& what) {
    return "58 16 + Could not store " + what;
}

// The names of the sites listed, in order.
std::vector<std::string> ListedSites(CConfigProgram& admin) {
    admin.Text(std::to_string(CFG_LIST_SITES));
    std::vector<std::string> names;
    for (const std::string& frame : UntilServed(admin))
        if (auto site = CConfigProgram::Record<CSite>(frame, RUNTIME_CLASS(CSite)))
            names.push_back(site->m_name);
    return names;
}

uint32_t AddSite(CConfigProgram& admin, const std::string& name) {
    CSite site;
    site.m_name = name;
    site.m_address = name + ".test";
    site.m_banned = 1;
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_SITE, 0, site));
    auto added = CConfigProgram::Record<CSite>(admin.NextStarting("26 ", 3000), RUNTIME_CLASS(CSite));
    Check(added && added->m_name == name, "site " + name + " added before the lock");
    return added ? added->GetId() : 0;
}

// A site list's change, addition and removal that the data file did not take: the asking program
// is told and shown the site as it is; the other program hears nothing; the list stays as stored.
void SitesNotStored(CConfigProgram& a, CConfigProgram& b, uint32_t id) {
    CSite site;
    site.m_name = "renamed";
    site.m_address = "renamed.test";
    a.Send(CConfigProgram::ObjectRequest(CFG_MODIFY_SITE, id, site));
    std::vector<std::string> told = UntilServed(a);
    Check(
        told.size() == 2 && CConfigProgram::TextOf(told[0]) ==
                                NotStoredText("the change of the site \"kept\": it keeps its stored values."),
        "the asker is told the change was not stored: " +
            (told.empty() ? "(nothing)" : CConfigProgram::TextOf(told[0])));
    auto shown = told.size() == 2 ? CConfigProgram::Record<CSite>(told[1], RUNTIME_CLASS(CSite)) : nullptr;
    Check(shown && shown->GetId() == id && shown->m_name == "kept" && shown->m_address == "kept.test" &&
              CConfigProgram::TextOf(told[1]).starts_with("27 "),
          "the asker is shown the site as stored");

    site.m_name = "never added";
    a.Send(CConfigProgram::ObjectRequest(CFG_ADD_SITE, 0, site));
    told = UntilServed(a);
    Check(told.size() == 1 && CConfigProgram::TextOf(told[0]) ==
                                  NotStoredText("the new site \"never added\": it was not added."),
          "the asker is told the new site was not added");

    a.Send(CConfigProgram::ObjectRequest(CFG_DELETE_SITE, id, site));
    told = UntilServed(a);
    Check(told.size() == 1 && CConfigProgram::TextOf(told[0]) ==
                                  NotStoredText("the removal of the site \"kept\": it is kept."),
          "the asker is told the site was not removed");

    Check(UntilServed(b).empty(), "the other program hears of none of it");
    Check(ListedSites(b) == std::vector<std::string>{"kept"}, "the sites listed are the stored ones");
}

// A user batch stores nothing until its end; a single change of a user is stored at once.
void UserNotStored(CConfigProgram& a, uint32_t id) {
    CUser user;
    user.m_userId = "renamed";
    a.Send(CConfigProgram::ObjectRequest(CFG_MODIFY_USER, id, user));
    std::vector<std::string> told = UntilServed(a);
    Check(!told.empty() && CConfigProgram::TextOf(told[0]) ==
                               NotStoredText("the change of the user \"kept\": it keeps its stored values."),
          "the asker is told the user's change was not stored");
    auto shown = told.size() == 2 ? CConfigProgram::Record<CUser>(told[1], RUNTIME_CLASS(CUser)) : nullptr;
    Check(shown && shown->m_userId == "kept", "the asker is shown the user as stored");
}

uint32_t AddUser(CConfigProgram& admin) {
    CUser user;
    user.m_userId = "kept";
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
    auto added = CConfigProgram::Record<CUser>(admin.NextStarting("99 ", 3000), RUNTIME_CLASS(CUser));
    Check(added && added->m_userId == "kept", "user added before the lock");
    return added ? added->GetId() : 0;
}

void AddGroup(CConfigProgram& admin) {
    CUserGroup group;
    group.m_name = "kept group";
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_GROUP, 0, group));
    Check(admin.NextStarting(std::to_string(CFG_GROUP_ADDED) + " ", 3000).has_value(),
          "group added before the lock");
}

// A member added alone is undone; a batch's changes stay, and its end says they were not stored.
void GroupsNotStored(CConfigProgram& a) {
    a.Text(std::to_string(CFG_ADD_GROUP_MEMBER) + " \"kept group\" \"kept\"");
    std::vector<std::string> told = UntilServed(a);
    Check(told.size() == 1 &&
              CConfigProgram::TextOf(told[0]) ==
                  NotStoredText("the member \"kept\" of the group \"kept group\": it was not added."),
          "the asker is told the member was not added");
    a.Text(std::to_string(CFG_LIST_GROUPS));
    told = UntilServed(a);
    auto group =
        told.size() == 1 ? CConfigProgram::Record<CUserGroup>(told[0], RUNTIME_CLASS(CUserGroup)) : nullptr;
    Check(group && group->m_members.empty(), "the group is listed as stored");

    a.Text(std::to_string(CFG_BEGIN_USER_BATCH));
    a.Text(std::to_string(CFG_END_USER_BATCH));
    told = UntilServed(a);
    Check(told.size() == 1 && CConfigProgram::TextOf(told[0]).starts_with(NotStoredText(
                                  "the users and groups changed in this batch: they stay in effect")),
          "the asker is told the batch was not stored");
}

// The ad database's header and date as stored before the lock.
void StoreAdDatabase(CConfigProgram& admin) {
    CAdSite header;
    header.m_fragments = {"/stored/"};
    admin.Send(CConfigProgram::ObjectRequest(CFG_SET_AD_DATABASE_HEADER, 0, header));
    admin.Text(std::to_string(CFG_SET_AD_DATABASE_DATE) + " 1111111111");
    UntilServed(admin);
}

// The header and the date that the file did not take: told, and read back as stored.
void AdDatabaseNotStored(CConfigProgram& a, CConfigProgram& b) {
    CAdSite header;
    header.m_fragments = {"/never/"};
    a.Send(CConfigProgram::ObjectRequest(CFG_SET_AD_DATABASE_HEADER, 0, header));
    std::vector<std::string> told = UntilServed(a);
    Check(!told.empty() && CConfigProgram::TextOf(told[0]) ==
                               NotStoredText("the ad database's header: it keeps its stored values."),
          "the asker is told the header was not stored");
    auto shown =
        told.size() == 2 ? CConfigProgram::Record<CAdSite>(told[1], RUNTIME_CLASS(CAdSite)) : nullptr;
    Check(shown && shown->m_fragments == std::vector<std::string>{"/stored/"},
          "the asker is shown the header as stored");
    a.Text(std::to_string(CFG_SET_AD_DATABASE_DATE) + " 1234567890");
    told = UntilServed(a);
    Check(told.size() == 1 && CConfigProgram::TextOf(told[0]) ==
                                  NotStoredText("the ad database's date: it keeps its stored date."),
          "the asker is told the date was not stored");
    a.Text(std::to_string(CFG_GET_AD_DATABASE_DATE));
    CheckEqual(a.NextText(), std::to_string(CFG_AD_DATABASE_DATE) + " 1111111111", "the date as stored");
    Check(UntilServed(b).empty(), "the other program hears of neither");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ReadOnlyStateCheck CONFIG-PORT LOCK" << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    CConfigProgram other(std::stoi(argv[1]));
    Check(other.Login("other", "anything").starts_with("36 1 + 1 "), "other program logged in");
    WriteSettings(admin, kBefore, "before the lock");
    uint32_t site = AddSite(admin, "kept");
    uint32_t user = AddUser(admin);
    AddGroup(admin);
    StoreAdDatabase(admin);
    UntilServed(other);
    Check(std::system(argv[2]) == 0, "the state folder made read-only");
    WriteSettings(admin, kAfter, "after a write that was not stored");
    SitesNotStored(admin, other, site);
    UserNotStored(admin, user);
    AdDatabaseNotStored(admin, other);
    GroupsNotStored(admin);
    std::cout << (g_failures ? "read-only state: failures" : "read-only state: all checks passed")
              << std::endl;
    return g_failures ? 1 : 0;
}
