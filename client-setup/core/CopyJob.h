// Copies a list of files into a folder on a worker thread while a dialog shows the progress. Each
// file is written under a temporary name in the destination and renamed when whole, with the
// source's mode bits and times, so a cancelled or failed copy leaves no file that looks complete.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct CCopyItem {
    std::string source;  // full path
    std::string name;    // the name in the destination folder
    uint64_t size = 0;
};

struct CCopyPlan {
    std::vector<CCopyItem> items;
    std::string destination;  // a folder
    uint64_t Total() const;
};

struct CCopyOutcome {
    bool copied = false;  // every file copied
    std::string error;    // why not, empty for a cancel
};

class CCopyJob : public QObject {
    Q_OBJECT
  public:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr int kRefreshMs = 100;

    explicit CCopyJob(CCopyPlan plan, QObject* parent = nullptr);
    ~CCopyJob() override;

    void Start();
    // Asks the worker to stop between two chunks; what it was writing is deleted.
    void Cancel() { m_cancel = true; }
    // Waits for the worker; its outcome.
    CCopyOutcome Wait();
    const CCopyPlan& Plan() const { return m_plan; }
    // Runs on the worker after every chunk written (file index, bytes of that file): lets a test hold
    // the copy at a known place.
    void SetChunkHook(std::function<void(size_t index, uint64_t filePosition)> hook) {
        m_hook = std::move(hook);
    }

  signals:
    // From the worker; at most one progress signal every kRefreshMs, the end of each file always.
    void fileStarted(const QString& name, quint64 size, quint64 total);
    void progressed(quint64 filePosition, quint64 overallPosition);
    void finished(bool copied);

  private:
    void Run();
    bool CopyOne(size_t index, uint64_t& done, std::string& error);
    void Report(uint64_t filePosition, uint64_t overallPosition, bool always);

    CCopyPlan m_plan;
    std::atomic<bool> m_cancel{false};
    std::function<void(size_t, uint64_t)> m_hook;
    std::thread m_worker;
    std::mutex m_mutex;
    CCopyOutcome m_outcome;
    int64_t m_lastReportMs = 0;
};

// Bytes free for this user in the file system holding the folder; nullopt when it cannot be read.
std::optional<uint64_t> FreeSpace(const std::string& folder);
