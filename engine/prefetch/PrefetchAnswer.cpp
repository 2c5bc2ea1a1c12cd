/*
 * Reads an HTTP answer piece by piece without keeping its body. Feed joins the pieces until the
 * header's end is found, ReadHeader takes the status, length and Location from it, and from then
 * on bytes are only counted. The answer ends by its length inside Feed or, when it has none, by
 * OnClose. AbsoluteLocation stands apart and turns the stored Location into a URL that can be
 * requested.
 */
#include "engine/prefetch/PrefetchAnswer.h"

#include <algorithm>

#include "shared/records/HttpHeader.h"
#include "shared/records/HttpHeaderCheck.h"

bool CPrefetchAnswer::Feed(std::string_view bytes) {
    if (m_complete || m_bad) return false;
    if (!m_headerDone) {
        size_t had = m_header.size();
        // Never collects more than kMaxHeader + 4 bytes, however large the read. Whatever is cut
        // off here still counts as body if the header's end is found, because `bytes` itself is
        // untouched.
        m_header.append(bytes.substr(0, kMaxHeader + 4 - std::min(had, kMaxHeader + 4)));
        int32_t end = http::FindHeaderEnd(m_header);
        if (end < 0) {
            m_bad = m_header.size() > kMaxHeader;
            return !m_bad;
        }
        ReadHeader(std::string_view(m_header).substr(0, static_cast<size_t>(end)));
        if (m_bad) return false;
        m_headerDone = true;
        // `end` counts from the start of the joined header, of which `had` bytes came with earlier
        // reads. With 300 bytes held and the end at 350, the first 50 of this read are header and
        // the rest is body.
        bytes.remove_prefix(std::min(bytes.size(), static_cast<size_t>(end) - had));
        m_header.clear();
        m_header.shrink_to_fit();
    }
    m_bodyBytes += static_cast<int64_t>(bytes.size());
    // A length of 0 completes the answer in the same call that ends its header.
    if (m_contentLength >= 0 && m_bodyBytes >= m_contentLength) m_complete = true;
    return !m_complete;
}

// A close before the header's end, or short of an announced length, leaves the answer incomplete.
void CPrefetchAnswer::OnClose() {
    if (m_headerDone && m_contentLength < 0) m_complete = true;
}

void CPrefetchAnswer::ReadHeader(std::string_view header) {
    http::HeaderCheck check = http::CheckHeader(header, http::MessageKind::answer);
    CHttpHeader parsed(header);
    if (parsed.m_status < 100 || parsed.m_status > 999) {
        m_bad = true;
        return;
    }
    m_status = parsed.m_status;
    m_contentLength = check.contentLength;
    // These carry no body whatever the header says.
    if (m_status == 204 || m_status == 304 || m_status < 200) m_contentLength = 0;
    if (m_status == 301 || m_status == 302) m_location = parsed.m_location.value;
}

std::string AbsoluteLocation(const std::string& location, const std::string& requestUrl) {
    // The target goes into the first line of a new request, which a line break would split.
    if (location.empty() || location.find_first_of("\r\n") != std::string::npos) return {};
    size_t scheme = location.find("://");
    if (scheme != std::string::npos) {
        std::string name = location.substr(0, scheme);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        return name == "http" ? location : std::string();
    }
    // The request's "http://host[:port]", then the Location.
    size_t hostEnd = requestUrl.find('/', requestUrl.find("://") + 3);
    std::string origin = requestUrl.substr(0, hostEnd);
    return origin + (location.starts_with('/') ? "" : "/") + location;
}
