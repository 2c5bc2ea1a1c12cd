/*
 * Rewrites the server's replies line by line before the client sees them. Pass gathers bytes in
 * m_pending and, while a greeting is held back, lets TakeMerged fold it into the next reply. Later
 * lines go through FilterLine, which drops hidden replies, reports a login and swaps an awaited
 * 227. The setters arm these changes, so each has to be called before the bytes it concerns are
 * passed in.
 */
#include "engine/ftpwire/FtpReplyFilter.h"

#include <cctype>

#include "engine/ftpwire/FtpReply.h"

namespace ftp {

namespace {

// The last line of a reply: its code and a blank.
bool IsFinal(std::string_view line) {
    return HasCode(line) && line.size() >= 4 && line[3] == ' ';
}

}  // namespace

std::string CReplyFilter::Pass(std::string_view data, const PassiveHandler& passive) {
    std::string out;
    m_pending.append(data);
    if (m_merging && !TakeMerged(out)) {
        if (m_pending.size() >= kMaxGreeting) {
            m_merging = false;
            out += m_pending;
            m_midLine = m_pending.back() != '\n';
            m_pending.clear();
        }
        return out;
    }
    size_t start = 0;
    for (size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = m_pending.substr(start, end + 1 - start);
        if (m_midLine) {
            m_midLine = false;
            out += line;
        } else {
            out += FilterLine(std::move(line), passive);
        }
    }
    m_pending.erase(0, start);
    if (m_pending.size() > kMaxLine) {
        out += m_pending;
        m_pending.clear();
        m_midLine = true;
    }
    return out;
}

bool CReplyFilter::TakeMerged(std::string& out) {
    size_t finalEnd = std::string::npos;
    std::string code;
    for (size_t start = 0, end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(m_pending.data() + start, end - start);
        // A final 220 is the greeting itself, so the search goes on to the answer behind it.
        if (IsFinal(line) && line.substr(0, 3) != "220") {
            finalEnd = end + 1;
            code = line.substr(0, 3);
            break;
        }
    }
    if (finalEnd == std::string::npos) return false;
    m_merging = false;
    for (size_t start = 0, end; start < finalEnd; start = end + 1) {
        end = m_pending.find('\n', start);
        std::string_view line(m_pending.data() + start, end - start);
        // A line of the greeting's (or of another reply before it) becomes a continuation line.
        if (HasCode(line) && line.size() >= 4 && (line[3] == ' ' || line[3] == '-') &&
            line.substr(0, 3) != code) {
            // "220 Hello" before "331 Password" becomes "331-Hello", so the client reads one
            // reply. Three characters replace three, which keeps finalEnd right.
            m_pending.replace(start, 3, code);
            m_pending[start + 3] = '-';
        }
    }
    out += m_pending.substr(0, finalEnd);
    m_pending.erase(0, finalEnd);
    // The merged lines skip FilterLine, so a 230 among them has to be reported here.
    NoteLogin(code + " ");
    return true;
}

void CReplyFilter::NoteLogin(std::string_view finalLine) {
    if (!m_onLogin || finalLine.substr(0, 4) != "230 ") return;
    // Emptied before the call, so the handler runs once and may itself set a new one.
    LoginHandler onLogin = std::move(m_onLogin);
    m_onLogin = nullptr;
    onLogin();
}

std::string CReplyFilter::FilterLine(std::string line, const PassiveHandler& passive) {
    if (m_hidden > 0) {
        if (IsFinal(line)) {
            // Only a final line counts, so a reply of several lines uses up one.
            --m_hidden;
            if (m_onHidden) m_onHidden(line);
        }
        return std::string();
    }
    if (IsFinal(line)) NoteLogin(line);
    if (!m_passive || !IsFinal(line)) return line;
    // Whatever final reply comes uses up the expectation, so a refused PASV does not leave it set
    // for a later reply.
    m_passive = false;
    if (line.compare(0, 3, "227") != 0) return line;
    size_t open = line.find('(');
    std::optional<HostPort> server =
        open == std::string::npos ? std::nullopt : ParseHostPort(std::string_view(line).substr(open + 1));
    return server ? passive(*server) : kNotImplementedForParameter;
}

}  // namespace ftp
