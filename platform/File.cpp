/*
 * Does unbuffered file I/O on a POSIX descriptor and turns a failing errno into a cause number and
 * a readable message. The instance methods share m_fd, negative while closed, and m_strFileName,
 * which names the file in exceptions. Read, Write and Seek throw, while the static steps return an
 * errno, so that a caller can pick a fallback. CopyFile joins the two styles: it works through
 * CFile objects and turns their exceptions back into an errno.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Format.h"

namespace {

// Causes without a case of their own, such as sharingViolation, get the default sentence; the
// system's text in parentheses then tells them apart.
std::string CauseMessage(int32_t cause, int osError, const std::string& name) {
    const char* f = name.c_str();
    std::string text;
    switch (cause) {
        case CFileException::fileNotFound:
            text = Format("%s was not found.", f);
            break;
        case CFileException::badPath:
            text = Format("%s contains an incorrect path.", f);
            break;
        case CFileException::tooManyOpenFiles:
            text = Format("%s could not be opened because there are too many open files.", f);
            break;
        case CFileException::accessDenied:
            text = Format("Access to %s was denied.", f);
            break;
        case CFileException::directoryFull:
            text = Format("%s could not be created because the folder is full.", f);
            break;
        case CFileException::badSeek:
            text = Format("Seek failed on %s.", f);
            break;
        case CFileException::hardIO:
            text = Format("A hardware I/O error was reported while accessing %s.", f);
            break;
        case CFileException::diskFull:
            text = Format("Disk full while accessing %s.", f);
            break;
        case CFileException::endOfFile:
            text = Format("An attempt was made to access %s past its end.", f);
            break;
        default:
            text = Format("An unexpected error occurred while accessing %s.", f);
            break;
    }
    if (osError) text += Format(" (%s)", strerror(osError));
    return text;
}

// Makes no second attempt: it only maps a system call's result to 0 or errno, so nothing may run
// in between that could overwrite errno.
int Retry(int result) {
    return result < 0 ? errno : 0;
}

}  // namespace

// The base is initialised before the members, so CauseMessage reads fileName before it is moved
// from.
CFileException::CFileException(int32_t cause, int32_t osError, std::string fileName)
    : CException(cause, CauseMessage(cause, osError, fileName)),
      m_lOsError(osError),
      m_strFileName(std::move(fileName)) {}

// Several errnos share one cause (ENOSPC, EDQUOT and EFBIG all give diskFull), so the exception
// keeps the original number in m_lOsError as well.
int32_t CFileException::OsErrorToCause(int error) {
    switch (error) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case EBUSY:
            return removeCurrentDir;
        case EMLINK:
            return directoryFull;
        case ESPIPE:
        case EINVAL:
            return badSeek;
        case EIO:
            return hardIO;
        case ETXTBSY:
            return sharingViolation;
        case ENOLCK:
            return lockViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return diskFull;
        default:
            return genericException;
    }
}

void CFileException::ThrowOsError(int error, const std::string& fileName) {
    throw CFileException(OsErrorToCause(error), error, fileName);
}

CFile::CFile(const std::string& path, uint32_t flags) {
    CFileException error(CFileException::none, 0, path);
    if (!Open(path, flags, &error)) throw error;
}

// Abort rather than Close, because an exception leaving a destructor ends the program. Errors from
// closing are lost here, so a writer that needs them calls Close first.
CFile::~CFile() {
    Abort();
}

bool CFile::Open(const std::string& path, uint32_t flags, CFileException* error) {
    // Reopening first gives up the descriptor held so far, which would otherwise leak.
    Abort();
    m_strFileName = path;
    // modeRead is 0 and cannot be tested, so it is what remains when neither write flag is set.
    // For example, modeCreate | modeWrite gives O_WRONLY | O_CREAT | O_TRUNC, and adding
    // modeNoTruncate keeps the old contents.
    int mode = (flags & modeReadWrite) ? O_RDWR : (flags & modeWrite) ? O_WRONLY : O_RDONLY;
    if (flags & modeCreate) mode |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    do {
        m_fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd >= 0) return true;
    if (error) *error = CFileException(CFileException::OsErrorToCause(errno), errno, path);
    return false;
}

size_t CFile::Read(void* buffer, size_t count) {
    if (m_fd < 0) CFileException::ThrowOsError(EBADF, m_strFileName);
    size_t done = 0;
    // One read may deliver less than asked, so only a result of 0 counts as the end: asking for
    // 100 bytes with 60 left reads 60, then 0, and returns 60.
    while (done < count) {
        ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CFileException::ThrowOsError(errno, m_strFileName);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, size_t count) {
    if (m_fd < 0) CFileException::ThrowOsError(EBADF, m_strFileName);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CFileException::ThrowOsError(errno, m_strFileName);
        // A write that makes no progress would keep this loop running forever, so it is reported
        // as a full disk.
        if (n == 0) CFileException::ThrowOsError(ENOSPC, m_strFileName);
        done += static_cast<size_t>(n);
    }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(m_fd, offset, whence);
    if (pos < 0) CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<uint64_t>(pos);
}

// Needs no check for a closed file: fstat on -1 fails with EBADF, which is thrown as invalidFile.
uint64_t CFile::GetLength() const {
    struct stat st;
    if (::fstat(m_fd, &st) < 0) CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t CFile::GetPosition() const {
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0) CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<uint64_t>(pos);
}

void CFile::Flush() {
    if (m_fd < 0) return;
    if (::fsync(m_fd) < 0 && errno != EINVAL && errno != EROFS)  // pipes and devices cannot sync
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    // Cleared before closing, so that a throw leaves the object closed and the destructor cannot
    // close the same number again, which may belong to another file by then.
    m_fd = -1;
    // close() is not retried on EINTR: the descriptor is gone either way.
    if (::close(fd) < 0 && errno != EINTR) CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Abort() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

int CFile::Remove(const std::string& path) {
    return Retry(::unlink(path.c_str()));
}

int CFile::Rename(const std::string& from, const std::string& to) {
    return Retry(::rename(from.c_str(), to.c_str()));
}

int CFile::LinkOrCopy(const std::string& from, const std::string& to) {
    int error = Retry(::link(from.c_str(), to.c_str()));
    // These errors mean that a link is impossible here, while a copy may still work: no link
    // support, two file systems, or too many links. Others, such as EEXIST, go back unchanged.
    switch (error) {
        case EPERM:
        case EXDEV:
        case EMLINK:
        case ENOTSUP:
            return CopyFile(from, to);
        default:
            return error;
    }
}

int CFile::CopyFile(const std::string& from, const std::string& to) {
    // Placed beside the target so that the rename stays within one folder; a rename across file
    // systems fails with EXDEV.
    std::string temp = to + ".copy";
    try {
        CFile source(from, modeRead);
        CFile target(temp, modeCreate | modeWrite);
        char buffer[65536];
        for (size_t n; (n = source.Read(buffer, sizeof buffer)) > 0;)
            target.Write(buffer, n);
        // The data must reach the disk before the rename gives it the final name, and the explicit
        // Close reports errors that the destructor would drop.
        target.Flush();
        target.Close();
    } catch (const CFileException& e) {
        Remove(temp);
        // A zero would read as success, so EIO stands in when the exception carries no system
        // error.
        return e.m_lOsError ? e.m_lOsError : EIO;
    }
    int error = Rename(temp, to);
    if (error) Remove(temp);
    return error;
}

int CFile::SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/a/b.dat" gives "/a", "/b.dat" gives "/" and a bare "b.dat" gives ".".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = Retry(::fsync(fd));
    ::close(fd);
    return error;
}

// True for folders too; false whenever stat fails, which includes a dangling symbolic link.
bool CFile::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
