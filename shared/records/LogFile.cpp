#include "shared/records/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/Format.h"
#include "shared/records/LogEvent.h"

namespace {

constexpr std::string_view kExtension = ".log";
// The accounting totals lie in the audit folder under this name: no user's file may take it.
constexpr std::string_view kTotalsName = "Totals";
// Read ahead beyond the longest line taken.
constexpr size_t kReadBlock = 64 * 1024;

bool MustEncode(char c, size_t position) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '%' || c == '/' || (position == 0 && c == '.');
}

std::string Encode(std::string_view name) {
    std::string encoded;
    for (size_t i = 0; i < name.size(); ++i) {
        if (MustEncode(name[i], i) || (i == 0 && name == kTotalsName))
            encoded += Format("%%%02X", static_cast<unsigned char>(name[i]));
        else
            encoded += name[i];
    }
    return encoded;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Decode(std::string_view encoded) {
    std::string name;
    for (size_t i = 0; i < encoded.size(); ++i) {
        int high, low;
        if (encoded[i] == '%' && i + 2 < encoded.size() && (high = HexDigit(encoded[i + 1])) >= 0 &&
            (low = HexDigit(encoded[i + 2])) >= 0) {
            name += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            name += encoded[i];
        }
    }
    return name;
}

std::string Blanked(std::string_view text, std::string_view unwanted) {
    std::string result(text);
    // Only control characters are ever unwanted: one comparison passes every other character.
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 && unwanted.find(c) != std::string_view::npos) c = ' ';
    return result;
}

std::string FieldOrNotAvailable(std::string text) {
    return text.empty() ? std::string(CLogFile::kNotAvailable) : text;
}

}  // namespace

CLogFile::CLogFile(const std::string& folder, const std::string& name)
    : m_path(folder + "/" + FileNameOf(name)), m_name(name) {}

CLogFile::~CLogFile() {
    Close();
}

bool CLogFile::OpenForAppend() {
    if (IsOpen()) return true;
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    m_firstWrite = true;
    return m_fd >= 0;
}

bool CLogFile::OpenForRead() {
    if (IsOpen()) return true;
    m_reader = std::fopen(m_path.c_str(), "re");
    if (!m_reader) return false;
    m_readBuffer.resize(kMaxLineBytes + kReadBlock);
    m_readAt = m_readEnd = 0;
    return true;
}

void CLogFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_reader) std::fclose(m_reader);
    m_fd = -1;
    m_reader = nullptr;
    m_readBuffer = std::vector<char>();
}

void CLogFile::Write(CTime when, std::string_view client, std::string_view user, uint32_t number,
                     uint32_t event, std::string_view detail) {
    if (m_fd < 0) return;
    struct tm local = when.Local();
    std::string head = Format("%02d/%02d/%04d\t%02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                              local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec) +
                       "\t" + FieldOrNotAvailable(LogSafeText(client)) + "\t" +
                       FieldOrNotAvailable(LogSafeText(user)) + "\t" +
                       (number ? Format("%u", number) : std::string(kNotAvailable)) + "\t";
    std::string lines;
    if (m_firstWrite) {
        m_firstWrite = false;
        lines = head + std::string(LogEventText(kLogFirstEvent)) + "\t\n";
    }
    lines += head + std::string(LogEventText(event)) + "\t" + Blanked(detail, "\r\n") + "\n";
    // One write per call: appends of concurrent writers never interleave inside a line.
    for (size_t done = 0; done < lines.size();) {
        ssize_t n = ::write(m_fd, lines.data() + done, lines.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool CLogFile::ReadLine(std::string_view& line) {
    bool skipping = false;
    for (;;) {
        char* from = m_readBuffer.data() + m_readAt;
        size_t held = m_readEnd - m_readAt;
        if (auto* newline = static_cast<char*>(std::memchr(from, '\n', held))) {
            auto length = static_cast<size_t>(newline - from);
            m_readAt += length + 1;
            if (skipping || length > kMaxLineBytes) {
                ++m_skippedLines;
                skipping = false;
                continue;
            }
            line = std::string_view(from, length);
            return true;
        }
        if (skipping || held > kMaxLineBytes) {
            skipping = true;  // what is held goes; the line's end is still to come
            m_readAt = m_readEnd = 0;
        } else if (m_readAt > 0) {
            std::memmove(m_readBuffer.data(), from, held);
            m_readAt = 0;
            m_readEnd = held;
        }
        size_t got =
            std::fread(m_readBuffer.data() + m_readEnd, 1, m_readBuffer.size() - m_readEnd, m_reader);
        if (got > 0) {
            m_readEnd += got;
            continue;
        }
        // The file's last line may lack its newline.
        if (skipping) ++m_skippedLines;
        if (skipping || m_readAt == m_readEnd) return false;
        line = std::string_view(m_readBuffer.data() + m_readAt, m_readEnd - m_readAt);
        m_readAt = m_readEnd;
        return true;
    }
}

bool CLogFile::ReadRecord(CLogRecord& record) {
    std::string_view text;
    if (!m_reader || !ReadLine(text)) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    record.Parse(text);
    return true;
}

std::string CLogFile::LogSafeText(std::string_view text) {
    return Blanked(text, "\t\r\n");
}

std::string CLogFile::FileNameOf(std::string_view name) {
    return Encode(name) + std::string(kExtension);
}

bool CLogFile::NameOfFile(std::string_view fileName, std::string& name) {
    if (fileName.size() < kExtension.size() ||
        !EqualsNoCase(fileName.substr(fileName.size() - kExtension.size()), kExtension))
        return false;
    std::string_view stem = fileName.substr(0, fileName.size() - kExtension.size());
    if (stem == kTotalsName) return false;
    name = Decode(stem);
    return true;
}
