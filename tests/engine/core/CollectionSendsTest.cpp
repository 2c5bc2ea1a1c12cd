// Collections walked for a send while they change: each sends copies taken under its lock and
// sends them after it, so a change from another thread goes ahead meanwhile, and a change made by
// the send itself (a send may run the thread's messages) cannot break the walk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/core/SchedulerThread.h"
#include "engine/reports/Reports.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Filters.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/Sites.h"
#include "engine/rules/UserGroups.h"
#include "engine/rules/Users.h"
#include "platform/MemFile.h"
#include "shared/records/RecordClasses.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/engine/reports/FakeReportsContext.h"
#include "tests/platform/TempRoot.h"

namespace {

using namespace std::chrono_literals;

enum : int32_t { kList = 201, kAdd, kChange, kDelete, kAdded = 211, kChanged, kDeleted };

std::unique_ptr<CSite> Site(const std::string& host) {
    auto site = std::make_unique<CSite>();
    site->m_name = host;
    site->m_address = host;
    site->m_banned = 1;
    return site;
}

// The site list as the engine serves it, with a send that runs the thread's messages now and then.
ConfigFamily SitesFamily(CSites& sites, const std::function<void(const CDVObject&)>& sending) {
    ConfigFamily family;
    family.classes = {RUNTIME_CLASS(CSite)};
    family.SetCodes({kList, kAdd, kChange, kDelete, kAdded, kChanged, kDeleted});
    family.describe = DescribeBy("site", &CSite::m_name);
    family.sendAll = [&sites, sending](const MemberSink& send) {
        sites.SendAll([&](uint32_t, const CDVObject& member) {
            sending(member);
            send(member);
        });
        return true;
    };
    family.add = [&sites](std::unique_ptr<CDVObject> record, bool save, const MemberSink& announce) {
        CSite stored;
        if (!sites.Add(std::unique_ptr<CSite>(static_cast<CSite*>(record.release())), save, &stored))
            return false;
        announce(stored);
        return true;
    };
    family.remove = [&sites](const CDVObject& incoming, bool save) {
        uint32_t id;
        return sites.Remove(static_cast<const CSite&>(incoming), &id, save);
    };
    family.stored = [&sites](bool) { return sites.GetStatus() == 0; };
    return family;
}

std::string ImageOf(const CDVObject& record) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    const_cast<CDVObject&>(record).Serialize(ar);
    ar.Close();
    return file.Detach();
}

class CollectionSends : public ::testing::Test {
  protected:
    void SetUp() override { RegisterRecordClasses(); }
    void TearDown() override { JoinLate(); }

    // Runs `change` on a thread of its own and waits for it, running this thread's messages: false
    // when it could not finish meanwhile (it waits for a lock this thread holds). Such a thread is
    // joined by JoinLate, once the lock is free.
    bool ChangedMeanwhile(std::function<void()> change) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        DWORD waiting = GetCurrentThreadId();
        std::thread other([change = std::move(change), done, waiting] {
            change();
            *done = true;
            PostThreadMessage(waiting, WM_NULL, 0, 0);
        });
        bool finished = PumpUntil([&] { return done->load(); }, 10000);
        if (finished) {
            other.join();
        } else {
            late.push_back(std::move(other));
        }
        return finished;
    }
    void JoinLate() {
        for (auto& thread : late)
            thread.join();
        late.clear();
    }

    TempRoot root;
    std::vector<std::thread> late;
};

// One program lists a long site list while another adds and deletes sites, and the HTTP threads
// ban sites: the list goes out whole, as it was when asked for, and every change is kept.
TEST_F(CollectionSends, AListSentWhileASecondConnectionChangesIt) {
    // Just below a power of two: the other program's adds make the entries move.
    constexpr int kListed = 2040, kAddedByOther = 40, kDeletedByOther = 40, kBanned = 20;
    CSites sites;  // without a file: the list's saves are not what this test is about
    std::vector<uint32_t> before;
    for (int n = 0; n < kListed; ++n) {
        CSite stored;
        ASSERT_TRUE(sites.Add(Site("listed" + std::to_string(n) + ".test"), true, &stored));
        before.push_back(stored.GetId());
    }

    ConfigServerHooks hooks;
    hooks.login = [](std::string& id, std::string& secret) {
        id.clear();
        secret.clear();
    };
    hooks.isLocalAddress = [](const std::string&) { return true; };
    hooks.version = "1.0.0.1";
    int port = FreePort();
    CConfigListenSocket server("127.0.0.1", port, hooks);
    std::unique_ptr<CConfigProgram> other;
    int sent = 0;
    bool othersServed = false, bannedMeanwhile = false;
    auto sending = [&](const CDVObject&) {
        if (++sent == 1) {
            // The other program's requests arrive while the list is on its way.
            for (int n = 0; n < kAddedByOther; ++n)
                other->Send(
                    CConfigProgram::ObjectRequest(kAdd, 0, *Site("added" + std::to_string(n) + ".test")));
            for (int n = 0; n < kDeletedByOther; ++n) {
                CSite gone;
                gone.SetId(before[static_cast<size_t>(n) * 7]);
                other->Send(CConfigProgram::ObjectRequest(kDelete, gone.GetId(), gone));
            }
            bannedMeanwhile = ChangedMeanwhile([&] {
                for (int n = 0; n < kBanned; ++n)
                    sites.AutoBanSite("banned" + std::to_string(n) + ".test", "192.168.0.2", "http://x/",
                                      CUsersAndGroups(1));
            });
            // As a send does that runs the thread's messages.
            size_t expected = kListed + kAddedByOther - kDeletedByOther + kBanned;
            othersServed = PumpUntil([&] { return sites.GetCount() == expected; }, 10000);
        }
    };
    RegisterFamily(server.Codes(), SitesFamily(sites, sending));
    auto asking = std::make_unique<CConfigProgram>(port);
    other = std::make_unique<CConfigProgram>(port);
    ASSERT_EQ(asking->Login("admin", "pw").rfind("36 1 +", 0), 0u);
    ASSERT_EQ(other->Login("admin", "pw").rfind("36 1 +", 0), 0u);

    asking->Text(std::to_string(kList));
    std::vector<uint32_t> listed;
    size_t notices = 0;
    const size_t expectedNotices = kAddedByOther + kDeletedByOther;
    while (listed.size() < before.size() || notices < expectedNotices) {
        std::optional<std::string> frame = asking->Next();
        if (!frame) break;
        if (CConfigProgram::TextOf(frame).starts_with(std::to_string(kDeleted) + " ")) {
            ++notices;
            continue;
        }
        std::unique_ptr<CSite> site = CConfigProgram::Record<CSite>(frame, RUNTIME_CLASS(CSite));
        ASSERT_TRUE(site) << CConfigProgram::TextOf(frame);
        if (site->m_name.starts_with("listed")) {
            listed.push_back(site->GetId());
        } else {
            ++notices;
        }
    }
    JoinLate();
    EXPECT_TRUE(bannedMeanwhile) << "an HTTP thread waited for the list to be sent";
    EXPECT_TRUE(othersServed);
    EXPECT_EQ(listed, before);
    // The other program's adds and deletes reached this one too, each once.
    EXPECT_EQ(notices, expectedNotices);
    EXPECT_TRUE(asking->Drain(50).empty());
    EXPECT_EQ(sites.GetCount(), static_cast<size_t>(kListed + kAddedByOther - kDeletedByOther + kBanned));
}

// Every collection hands its records over without its lock: a change from another thread goes ahead
// while the first record is being sent, and one made by the send itself spoils nothing.
TEST_F(CollectionSends, EveryCollectionSendsWithoutItsLock) {
    struct Case {
        const char* name;
        // Fills it with `count` records, and makes one more record each time `change` is called.
        std::function<void(int count)> fill;
        std::function<void(const std::function<void(const CDVObject& record)>& send)> sendAll;
        std::function<void()> change;
        std::function<size_t()> count;
    };
    // Enough records that the changes made during the send move them in memory.
    constexpr int kCount = 100, kMoving = 40;
    auto sites = std::make_shared<CSites>(root.Path() + "/Brackenfold.Sites", nullptr);
    auto users = std::make_shared<CUsers>(root.Path() + "/Brackenfold.Users");
    auto groups = std::make_shared<CUserGroups>(root.Path() + "/Brackenfold.Groups");
    auto context = std::make_shared<FakeReportsContext>(root.Path());
    auto reports = std::make_shared<CReports>(*context, root.Path() + "/Brackenfold.Reports");
    std::atomic<int> made{0};
    auto newUser = [&] {
        auto user = std::make_unique<CUser>();
        user->m_userId = "user" + std::to_string(made++);
        user->m_enabled = 1;
        return user;
    };
    auto firstUser = [&] {
        std::vector<std::string> names;
        users->GetUserNames(names);
        return names.front();
    };
    auto newGroup = [&] {
        auto group = std::make_unique<CUserGroup>();
        group->m_name = "group" + std::to_string(made++);
        return group;
    };
    auto newReport = [&] {
        auto report = std::move(DefaultWWWReports().front());
        report->m_name = "report" + std::to_string(made++);
        return report;
    };
    const Case cases[] = {
        {"sites",
         [&](int count) {
             for (int n = 0; n < count; ++n)
                 sites->Add(Site("site" + std::to_string(made++) + ".test"));
         },
         [&](const auto& send) { sites->SendAll([&](uint32_t, const CDVObject& r) { send(r); }); },
         [&] { sites->Add(Site("site" + std::to_string(made++) + ".test")); },
         [&] { return sites->GetCount(); }},
        {"users",
         [&](int count) {
             for (int n = 0; n < count; ++n)
                 users->Add(newUser(), false);
         },
         [&](const auto& send) { users->SendAll([&](uint32_t, const CDVObject& r) { send(r); }); },
         [&] { users->Add(newUser(), true); }, [&] { return users->GetCount(); }},
        {"a watched user", [&](int) {},
         [&](const auto& send) {
             users->SendUser(firstUser(), [&](uint32_t, const CDVObject& r) { send(r); });
         },
         [&] {
             bool refused;
             users->ChangePassword(firstUser(), "new" + std::to_string(made++), refused);
         },
         [&] { return users->GetCount(); }},
        {"groups",
         [&](int count) {
             for (int n = 0; n < count; ++n)
                 groups->Add(newGroup(), false);
         },
         [&](const auto& send) { groups->SendAll([&](uint32_t, const CDVObject& r) { send(r); }); },
         [&] { groups->Add(newGroup(), true); }, [&] { return groups->GetCount(); }},
        {"reports", [&](int) { reports->Load(); },
         [&](const auto& send) { reports->ForEach([&](const CReport& r) { send(r); }); },
         [&] { reports->Add(newReport()); }, [&] { return reports->GetCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill(kCount);
        std::vector<uint32_t> before;
        bool exact = true;
        c.sendAll([&](const CDVObject& record) {
            before.push_back(record.GetId());
            // The stored record's image to the byte, with the identities of the records inside it.
            const CDVObject* stored = CDVObject::FindById(record.GetId());
            exact = exact && stored && ImageOf(record) == ImageOf(*stored);
        });
        EXPECT_TRUE(exact);
        size_t count = c.count();
        std::vector<uint32_t> sent;
        bool changedMeanwhile = false;
        c.sendAll([&](const CDVObject& record) {
            if (sent.empty()) {
                changedMeanwhile = ChangedMeanwhile(c.change);
                // As a send that runs the thread's messages may.
                for (int n = 0; n < kMoving; ++n)
                    c.change();
            }
            sent.push_back(record.GetId());
        });
        JoinLate();
        EXPECT_TRUE(changedMeanwhile);
        EXPECT_EQ(sent, before);
        EXPECT_GE(c.count(), count);
    }
}

// The engine on a clock of its own, for a scheduler whose tasks are only saved.
class QuietSchedulerContext : public ISchedulerContext {
  public:
    CTime Now() override { return CTime::GetCurrentTime(); }
    bool RunAction(const CSchedulerItem&) override { return true; }
    void QueuePrefetch(const CSchedulerItem&) override {}
    void Broadcast(const CSchedulerItem&, uint32_t) override {}
    void BroadcastRemoval(const CSchedulerItem&) override {}
};

using Names = std::set<std::string>;

// A collection kept in a file: opened from its path, a record named `name` added (and saved), and
// the names it holds.
struct SavingCase {
    const char* name;
    // Adds records from several threads at once, each add saving while the others change the
    // collection; gives the names then held and those a collection opened from the file holds.
    std::function<std::pair<Names, Names>(const std::string& path)> run;
};

template <class Collection, class Open, class Add, class List>
SavingCase Saving(const char* name, Open open, Add add, List list) {
    return {name, [=](const std::string& path) {
                constexpr int kThreads = 4, kEach = 25;
                Names held;
                {
                    std::unique_ptr<Collection> collection = open(path);
                    std::vector<std::thread> threads;
                    for (int t = 0; t < kThreads; ++t)
                        threads.emplace_back([&, t] {
                            for (int n = 0; n < kEach; ++n)
                                add(*collection, "t" + std::to_string(t) + "n" + std::to_string(n));
                        });
                    for (auto& thread : threads)
                        thread.join();
                    held = list(*collection);
                    for (int t = 0; t < kThreads; ++t)
                        for (int n = 0; n < kEach; ++n)
                            EXPECT_TRUE(held.contains("t" + std::to_string(t) + "n" + std::to_string(n)));
                }
                return std::pair{held, list(*open(path))};
            }};
}

// Names of the records a collection hands to a record sink.
template <class Record, class Collection>
Names SentNames(const Collection& collection, std::string Record::*field) {
    Names names;
    collection.SendAll(
        [&](uint32_t, const CDVObject& record) { names.insert(static_cast<const Record&>(record).*field); });
    return names;
}

// Saves made outside a collection's lock still leave the newest image on disk: records added from
// several threads at once, each add saving while the others change the collection, are all in the
// file afterwards.
TEST_F(CollectionSends, SavesOutsideTheLockKeepTheNewestImage) {
    FakeReportsContext reportsContext(root.Path());
    QuietSchedulerContext schedulerContext;
    const SavingCase cases[] = {
        Saving<CReports>(
            "reports",
            [&](const std::string& path) {
                auto reports = std::make_unique<CReports>(reportsContext, path);
                reports->Load();
                return reports;
            },
            [](CReports& reports, const std::string& name) {
                auto report = std::move(DefaultWWWReports().front());
                report->m_name = name;
                reports.Add(std::move(report));
            },
            [](CReports& reports) {
                Names names;
                reports.ForEach([&](const CReport& report) { names.insert(report.m_name); });
                return names;
            }),
        Saving<CSites>(
            "sites", [](const std::string& path) { return std::make_unique<CSites>(path, nullptr); },
            [](CSites& sites, const std::string& name) { sites.Add(Site(name)); },
            [](CSites& sites) { return SentNames(sites, &CSite::m_name); }),
        Saving<CUsers>(
            "users", [](const std::string& path) { return std::make_unique<CUsers>(path); },
            [](CUsers& users, const std::string& name) {
                auto user = std::make_unique<CUser>();
                user->m_userId = name;
                users.Add(std::move(user), true);
            },
            [](CUsers& users) {
                std::vector<std::string> names;
                users.GetUserNames(names);
                return Names(names.begin(), names.end());
            }),
        Saving<CUserGroups>(
            "groups", [](const std::string& path) { return std::make_unique<CUserGroups>(path); },
            [](CUserGroups& groups, const std::string& name) {
                auto group = std::make_unique<CUserGroup>();
                group->m_name = name;
                groups.Add(std::move(group), true);
            },
            [](CUserGroups& groups) { return SentNames(groups, &CUserGroup::m_name); }),
        Saving<CFilters>(
            "filters",
            [](const std::string& path) {
                return std::make_unique<CFilters>(30, path, std::span<const std::string>(), nullptr);
            },
            [](CFilters& filters, const std::string& name) {
                filters.Add(std::make_unique<CFilter>("*" + name + "*"));
            },
            [](CFilters& filters) {
                Names names;
                for (const std::string& pattern : filters.GetPatterns())
                    names.insert(pattern.substr(1, pattern.size() - 2));
                return names;
            }),
        Saving<CAdSites>(
            "ad sites", [](const std::string& path) { return std::make_unique<CAdSites>(path); },
            [](CAdSites& ads, const std::string& name) {
                auto entry = std::make_unique<CAdSite>();
                entry->m_site = name;
                ads.Add(std::move(entry));
            },
            [](CAdSites& ads) { return SentNames(ads, &CAdSite::m_site); }),
        Saving<CFilterSiteRules>(
            "content-filter sites",
            [](const std::string& path) { return std::make_unique<CFilterSiteRules>(path); },
            [](CFilterSiteRules& rules, const std::string& name) {
                auto rule = std::make_unique<CFilterSite>();
                rule->m_site = name;
                rules.Add(std::move(rule));
            },
            [](CFilterSiteRules& rules) { return SentNames(rules, &CFilterSite::m_site); }),
        Saving<CSchedulerThread>(
            "scheduled tasks",
            [&](const std::string& path) {
                return std::make_unique<CSchedulerThread>(schedulerContext, path, false);
            },
            [](CSchedulerThread& scheduler, const std::string& name) {
                auto task = std::make_unique<CSchedulerItem>();
                task->m_name = name;
                scheduler.Add(std::move(task));
            },
            [](CSchedulerThread& scheduler) {
                Names names;
                scheduler.SendAll([&](const CSchedulerItem& task) { names.insert(task.m_name); });
                return names;
            }),
        Saving<CIPMaskList>(
            "IP masks", [](const std::string& path) { return std::make_unique<CIPMaskList>(path); },
            [](CIPMaskList& masks, const std::string& name) {
                // The name's two numbers make the address.
                size_t n = name.find('n');
                std::string address = "10." + name.substr(1, n - 1) + "." + name.substr(n + 1) + ".1";
                masks.Add(std::make_unique<CIPMask>(address, address));
            },
            [](CIPMaskList& masks) {
                Names names;
                masks.SendAll([&](const CIPMask& mask) {
                    // Back from the address to the name; the default ranges keep theirs.
                    int a, b, c, d;
                    if (std::sscanf(mask.m_firstAddress.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4 &&
                        a == 10)
                        names.insert("t" + std::to_string(b) + "n" + std::to_string(c));
                    else
                        names.insert(mask.m_firstAddress);
                });
                return names;
            }),
    };
    for (const SavingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto [held, reloaded] = c.run(root.Path() + "/Brackenfold." + std::to_string(&c - cases));
        EXPECT_EQ(reloaded, held);
    }
}

}  // namespace
