#include "shared/records/DVMessage.h"

#include <cctype>

namespace {

// A decimal number with an optional sign at `pos`, as strtol reads it (leading blanks skipped);
// `pos` moves past it. 0 when no digits follow.
int64_t ReadNumber(std::string_view text, size_t& pos) {
    size_t p = pos;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    size_t digits = p;
    int64_t value = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[p] - '0');
        ++p;
    }
    if (p == digits) return 0;  // nothing read: the position stays
    pos = p;
    return negative ? -value : value;
}

}  // namespace

CDVMessage::CDVMessage(std::string_view payload) : m_raw(payload) {
    std::string_view header = Header();
    size_t pos = 0;
    m_code = static_cast<int32_t>(ReadNumber(header, pos));
    ++pos;  // the separator behind the code
    if (pos >= header.size()) return;
    m_id = static_cast<int32_t>(static_cast<uint32_t>(ReadNumber(header, pos)));
    ++pos;  // the separator behind the id
    if (pos >= header.size()) return;
    size_t textAt = pos;
    if (header[pos] == '+' || header[pos] == '-') {
        m_success = header[pos] == '+';
        textAt = pos + 2;
    }
    if (textAt < header.size()) m_text = header.substr(textAt);
}

std::string_view CDVMessage::Header() const {
    std::string_view raw = m_raw;
    size_t nul = raw.find('\0');
    return nul == std::string_view::npos ? raw : raw.substr(0, nul);
}

void CDVMessage::SplitText() {
    size_t blank = m_text.find(' ');
    if (blank == std::string::npos) return;
    m_firstWord = m_text.substr(0, blank);
    m_rest = m_text.substr(blank + 1);
}
