// Files as the class library offers them: a CFile is an open file that throws CFileException on
// errors, with the class library's cause numbers. Also the few file-system steps that safe saving
// builds on, which report errno instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exception.h"

class CFileException : public CException {
  public:
    enum Cause : int32_t {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int32_t cause, int32_t osError, std::string fileName);

    static int32_t OsErrorToCause(int error);
    [[noreturn]] static void ThrowOsError(int error, const std::string& fileName);

    int32_t m_lOsError;
    std::string m_strFileName;
};

class CFile {
  public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const std::string& path, uint32_t flags);  // throws CFileException
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False (and `error` filled when given) when the file cannot be opened.
    bool Open(const std::string& path, uint32_t flags, CFileException* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strFileName; }

    // Fewer bytes than asked only at the end of the file.
    virtual size_t Read(void* buffer, size_t count);
    virtual void Write(const void* buffer, size_t count);
    virtual uint64_t Seek(int64_t offset, SeekPosition from);
    virtual uint64_t GetLength() const;
    virtual uint64_t GetPosition() const;
    // Forces what was written onto the disk.
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();

    // File-system steps: 0 on success, else the errno.
    static int Remove(const std::string& path);
    // Replaces `to` atomically when it exists.
    static int Rename(const std::string& from, const std::string& to);
    // Makes `to` a second name of `from`, or a complete copy where the file system has no links;
    // `to` must not exist.
    static int LinkOrCopy(const std::string& from, const std::string& to);
    // A complete copy, made under a temporary name and renamed into place, so `to` is never partial.
    static int CopyFile(const std::string& from, const std::string& to);
    // Makes the renames in the folder holding `path` durable.
    static int SyncFolderOf(const std::string& path);
    static bool Exists(const std::string& path);

  protected:
    std::string m_strFileName;

  private:
    int m_fd = -1;
};
