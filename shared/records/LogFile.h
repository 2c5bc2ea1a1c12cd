// One log or audit file: "<folder>/<name>.log", one tab-separated line per event, appended and
// flushed line by line, or read back record by record for the reports.
//
// A name becomes a file name reversibly: '%', '/', control characters and a leading '.' are written
// as "%XX", so no name reaches outside its folder and deleting by name can map files back to names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"
#include "shared/records/LogRecord.h"

class CLogFile {
  public:
    static constexpr const char* kNotAvailable = "N/A";
    // No line the engine writes comes near this (a URL fills at most a 64 KiB request header): a
    // longer one is no record, and reading skips it to its end without holding it.
    static constexpr size_t kMaxLineBytes = 128 * 1024;

    CLogFile(const std::string& folder, const std::string& name);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Creates the file when missing and keeps its contents; the next write starts with a
    // "First Event" line.
    bool OpenForAppend();
    bool OpenForRead();
    void Close();
    bool IsOpen() const { return m_fd >= 0 || m_reader; }

    // Appends one event stamped `when` (local time). "N/A" stands for an empty client or user and for
    // number 0. Tabs and line ends in the client and user, and line ends in the detail, become
    // blanks: the detail's own tabs separate its fields. Errors are swallowed.
    void Write(CTime when, std::string_view client, std::string_view user, uint32_t number, uint32_t event,
               std::string_view detail);

    // The next line; false at the end of the file or on a read error. Lines longer than
    // kMaxLineBytes are passed over and counted.
    bool ReadRecord(CLogRecord& record);
    // The lines passed over so far for their length.
    uint64_t GetSkippedLines() const { return m_skippedLines; }

    const std::string& GetFilePath() const { return m_path; }
    const std::string& GetName() const { return m_name; }

    // Tabs and line ends replaced by blanks: for outside texts (a URL, a host) put into a detail.
    static std::string LogSafeText(std::string_view text);
    // "<encoded name>.log".
    static std::string FileNameOf(std::string_view name);
    // The name a file of the folder holds the events of; false for a file not ending in ".log" (any case).
    static bool NameOfFile(std::string_view fileName, std::string& name);

  private:
    std::string m_path;
    std::string m_name;
    int m_fd = -1;
    FILE* m_reader = nullptr;
    bool m_firstWrite = true;
    // Reading: the bytes read ahead, [m_readAt, m_readEnd) not yet taken.
    bool ReadLine(std::string_view& line);
    std::vector<char> m_readBuffer;
    size_t m_readAt = 0;
    size_t m_readEnd = 0;
    uint64_t m_skippedLines = 0;
};
