/*
 * Runs a copy plan on one worker thread, file by file, and stops at the first failure or cancel.
 * Start launches Run, which calls CopyOne for each item and stores the outcome under the mutex
 * before it emits finished. Wait joins the thread and then reads that outcome, while Cancel merely
 * sets an atomic flag that the copy loop checks before each chunk. Files finished before a stop
 * stay in the destination.
 */
#include "client-setup/core/CopyJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "client-setup/core/SetupStrings.h"

namespace {

// A steady clock, so a change of the system time cannot hold back or flood the progress signals.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A write may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from running forever.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t ReadSome(int fd, char* data, size_t size) {
    ssize_t n;
    do
        n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

std::string ErrnoText(const std::string& path) {
    return std::string(std::strerror(errno)) + ": " + path;
}

}  // namespace

uint64_t CCopyPlan::Total() const {
    uint64_t total = 0;
    for (const CCopyItem& item : items)
        total += item.size;
    return total;
}

std::optional<uint64_t> FreeSpace(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // Widened to 64 bits before multiplying. For example, 1000 available blocks of 4096 bytes give
    // 4096000.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

CCopyJob::CCopyJob(CCopyPlan plan, QObject* parent) : QObject(parent), m_plan(std::move(plan)) {}

CCopyJob::~CCopyJob() {
    Cancel();
    // Destroying a thread that is still joinable would end the program, so the destructor waits
    // until the worker notices the cancel.
    if (m_worker.joinable()) m_worker.join();
}

void CCopyJob::Start() {
    m_worker = std::thread([this] { Run(); });
}

CCopyOutcome CCopyJob::Wait() {
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

void CCopyJob::Run() {
    uint64_t done = 0;
    std::string error;
    bool copied = true;
    for (size_t i = 0; i < m_plan.items.size() && copied; ++i)
        copied = CopyOne(i, done, error);
    {
        std::lock_guard lock(m_mutex);
        m_outcome = {copied, error};
    }
    emit finished(copied);
}

// Uses m_lastReportMs without a lock because only the worker calls it. After a report at 1000 ms,
// one at 1060 is dropped and one at 1100 goes out.
void CCopyJob::Report(uint64_t filePosition, uint64_t overallPosition, bool always) {
    int64_t now = NowMs();
    if (!always && now - m_lastReportMs < kRefreshMs) return;
    m_lastReportMs = now;
    emit progressed(filePosition, overallPosition);
}

bool CCopyJob::CopyOne(size_t index, uint64_t& done, std::string& error) {
    const CCopyItem& item = m_plan.items[index];
    emit fileStarted(QString::fromStdString(item.name), item.size, m_plan.Total());
    Report(0, done, true);
    Fd source{::open(item.source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (source.fd < 0 || ::fstat(source.fd, &status) != 0) {
        error = setup_text::kCannotOpen;
        return false;
    }
    std::string target = m_plan.destination + "/" + item.name;
    // In the destination folder itself, so the later rename stays within one file system. mkstemp
    // replaces the six X characters in place, which is why it gets temp.data().
    std::string temp = m_plan.destination + "/." + item.name + ".XXXXXX";
    Fd out{::mkstemp(temp.data())};
    if (out.fd < 0) {
        error = setup_text::kCannotCreate;
        return false;
    }
    auto buffer = std::make_unique<char[]>(kChunk);
    uint64_t position = 0;
    bool ok = true;
    while (!m_cancel) {
        ssize_t n = ReadSome(source.fd, buffer.get(), kChunk);
        if (n == 0) break;
        if (n < 0 || !WriteAll(out.fd, buffer.get(), static_cast<size_t>(n))) {
            error = ErrnoText(n < 0 ? item.source : target);
            ok = false;
            break;
        }
        position += static_cast<uint64_t>(n);
        done += static_cast<uint64_t>(n);
        Report(position, done, position == item.size);
        if (m_hook) m_hook(index, position);
    }
    // The whole file under its own name, with the source's mode and times, or nothing.
    timespec times[2] = {status.st_atim, status.st_mtim};
    // Mode and times are set after the last write, which would otherwise change the modification
    // time again. fsync then brings the data to disk before the file gets its real name.
    ok = ok && !m_cancel && ::fchmod(out.fd, status.st_mode & 07777) == 0 && ::futimens(out.fd, times) == 0 &&
         ::fsync(out.fd) == 0;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        // A cancel leaves error empty, which is how the caller tells it from a failure. errno is
        // read before unlink can change it.
        if (error.empty() && !m_cancel) error = ErrnoText(target);
        ::unlink(temp.c_str());
        return false;
    }
    Report(position, done, true);
    return true;
}
