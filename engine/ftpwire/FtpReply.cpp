/*
 * Reads a server's replies. Next takes lines from the pending bytes and gathers them in m_reply
 * until the closing line, so a reply may arrive in pieces over several calls. A first line without
 * a code, or a reply beyond kMaxReplyBytes, sets m_broken, and Next then returns nothing. The
 * remaining functions each pick one fact out of a reply's text.
 */
#include "engine/ftpwire/FtpReply.h"

#include <cctype>
#include <charconv>

namespace ftp {

bool HasCode(std::string_view line) {
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2]));
}

namespace {

int CodeOf(std::string_view line) {
    // Needs a line that passed HasCode, since the three characters are read unchecked.
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

std::string Reply::Text() const {
    if (lines.empty()) return {};
    const std::string& last = lines.back();
    return last.size() > 4 ? last.substr(4) : std::string();
}

std::optional<Reply> CReplyReader::Next() {
    while (!m_broken) {
        size_t end = m_pending.find('\n', m_scanned);
        if (end == std::string::npos) {
            // Lines already gathered stay in m_pending until their reply ends, so this limit
            // covers the whole unfinished reply and not just its last line.
            if (m_pending.size() > kMaxReplyBytes) m_broken = true;
            return std::nullopt;
        }
        std::string line = m_pending.substr(m_scanned, end - m_scanned);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_scanned = end + 1;
        if (m_reply.lines.empty()) {
            if (!HasCode(line)) {
                m_broken = true;
                break;
            }
            m_reply.code = CodeOf(line);
        }
        m_reply.lines.push_back(std::move(line));
        const std::string& last = m_reply.lines.back();
        // After "230-Hello", the line "230 Done" closes the reply, while "230-more" and "220 x"
        // are gathered as text.
        bool final = HasCode(last) && CodeOf(last) == m_reply.code && (last.size() == 3 || last[3] == ' ');
        // A first line without a dash behind its code is a whole reply, even one like "220x".
        if (!final && m_reply.lines.size() == 1 && (last.size() < 4 || last[3] != '-')) final = true;
        if (final) {
            // Bytes of a following reply stay for the next call; the scan restarts at 0 because
            // the erase moved them to the front.
            m_pending.erase(0, m_scanned);
            m_scanned = 0;
            Reply done = std::move(m_reply);
            m_reply = Reply();
            return done;
        }
        if (m_scanned > kMaxReplyBytes) m_broken = true;
    }
    return std::nullopt;
}

std::optional<std::string> PassiveNumbersOf(std::string_view text) {
    // Starting at 3 skips the code: "227 Passive (10,0,0,1,8,73)" gives "10,0,0,1,8,73".
    size_t start = text.find_first_of("0123456789", 3);
    if (start == std::string_view::npos) return std::nullopt;
    size_t end = text.find_first_not_of("0123456789, ", start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

int ExtendedPassivePortOf(std::string_view text) {
    size_t open = text.find('(');
    if (open == std::string_view::npos || open + 4 > text.size()) return 0;
    char delimiter = text[open + 1];
    if (text[open + 2] != delimiter || text[open + 3] != delimiter) return 0;
    std::string_view rest = text.substr(open + 4);
    int port = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    // The closing delimiter must follow the digits: "(|||2121|)" gives 2121, "(|||2121)" gives 0.
    // The end is tested before it is read.
    if (error != std::errc() || end == rest.data() + rest.size() || *end != delimiter) return 0;
    return port >= 1 && port <= 65535 ? port : 0;
}

std::optional<std::string> QuotedPathOf(std::string_view text) {
    size_t open = text.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    std::string path;
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            path += text[i];
            continue;
        }
        // A doubled quote stands for one quote in the path; a single one ends it.
        if (i + 1 < text.size() && text[i + 1] == '"') {
            path += '"';
            ++i;
            continue;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace ftp
