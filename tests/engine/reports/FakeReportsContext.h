// The engine as the report list sees it: users and groups from tables, audit files in a folder of
// the test, and a main-thread queue the test serves itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reports/ReportsContext.h"
#include "shared/records/DVObject.h"
#include "shared/records/LogFile.h"

class FakeReportsContext : public IReportsContext {
  public:
    explicit FakeReportsContext(std::string folder) : m_folder(std::move(folder)) {}

    std::vector<std::string> UserNames() override { return users; }
    std::vector<std::string> GroupMembers(const std::string& group) override { return groups[group]; }
    WebNames GetWebNames() override { return {{"HTTP Proxy"}, {"proxy.pages"}}; }
    std::string AuditFolder() override { return m_folder; }
    bool IsShuttingDown() override { return false; }
    void PostToMainThread(std::function<void()> work) override {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        m_posted.notify_all();
    }
    void Broadcast(const CDVObject& record, uint32_t code) override {
        broadcasts.push_back({code, record.GetId()});
    }
    void Log(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        logged.push_back(text);
    }

    // Runs the main thread's work until `done` holds.
    void ServeUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return !m_queue.empty(); });
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
        }
    }

    // Writes a user's audit file: one line per entry, "hh:mm:ss<TAB>number<TAB>event<TAB>detail" on
    // 12/14/2026.
    void WriteAudit(const std::string& user, const std::vector<std::string>& lines) const {
        std::ofstream out(m_folder + "/" + CLogFile::FileNameOf(user));
        for (const std::string& line : lines) {
            size_t tab = line.find('\t');
            out << "12/14/2026\t" << line.substr(0, tab) << "\t10.0.0.9\t" << user << line.substr(tab)
                << "\n";
        }
    }

    std::vector<std::string> users;
    std::map<std::string, std::vector<std::string>> groups;
    std::vector<std::pair<uint32_t, uint32_t>> broadcasts;  // code, identity
    std::vector<std::string> logged;                        // under the lock: from the build's thread

  private:
    std::string m_folder;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
};
