#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Paths.h"

namespace {

// A name is one file in the lock folder, never a path.
bool IsValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string LockFile(std::string_view name) {
    return paths::LocksDir() + "/" + std::string(name);
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

int Flock(int fd, int operation) {
    int rc;
    while ((rc = flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return rc;
}

// Lookers and creators take turns on the lock folder, so while one looks no other looker holds the
// file: an exclusive lock on our own open of it is then refused only because of holders. (Turning a
// creator's exclusive lock into a shared one also leaves a gap that only this closes.)
bool TakeTurn(Descriptor& folder, const std::string& dir) {
    folder.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder.fd >= 0 && Flock(folder.fd, LOCK_EX) == 0;
}

// Whether anyone holds `fd`'s file; false too when it cannot tell. Call it in one's turn.
// Leaves our exclusive lock on it when nobody did.
bool HeldByOthers(int fd) {
    return Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) {
    if (!IsValidName(name)) {
        m_error = "invalid mutex name \"" + std::string(name) + "\"";
        return;
    }
    std::string dir = paths::LocksDir();
    if (!paths::MakeDirs(dir, m_error)) return;
    std::string file = LockFile(name);
    Descriptor lock(open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    if (lock.fd < 0) {
        m_error = SystemError("cannot open lock file", file);
        return;
    }
    Descriptor turn(-1);
    if (!TakeTurn(turn, dir)) {
        m_error = SystemError("cannot lock folder", dir);
        return;
    }
    m_alreadyExisted = HeldByOthers(lock.fd);
    // A program outside the protocol that holds the file exclusively makes this fail.
    if (Flock(lock.fd, LOCK_SH | LOCK_NB) != 0) {
        m_error = SystemError("cannot lock", file);
        return;
    }
    m_fd = std::exchange(lock.fd, -1);
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_alreadyExisted(other.m_alreadyExisted),
      m_error(std::move(other.m_error)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_alreadyExisted = other.m_alreadyExisted;
        m_error = std::move(other.m_error);
    }
    return *this;
}

void NamedMutex::Close() {
    // The file stays: removing it would race with a process that has just opened it.
    if (m_fd >= 0) close(std::exchange(m_fd, -1));
}

bool NamedMutex::Exists(std::string_view name) {
    if (!IsValidName(name)) return false;
    std::string dir = paths::LocksDir();
    Descriptor turn(-1);
    Descriptor probe(open(LockFile(name).c_str(), O_RDONLY | O_CLOEXEC));
    // A file never made was never held. Closing lets go of the probe's own lock.
    return probe.fd >= 0 && TakeTurn(turn, dir) && HeldByOthers(probe.fd);
}
