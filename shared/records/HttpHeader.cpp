/*
 * Breaks the text of an HTTP request or response header into fields, stores them as a versioned
 * image and builds URLs from them. Construction and Reset set default fields and put all times to
 * now before Parse runs, because Parse leaves some fields alone when their line is missing. A date
 * whose line is missing therefore holds the time of construction or reset, and its present flag
 * tells it from a received one.
 */
#include "shared/records/HttpHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/Format.h"
#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CHttpHeader, CDVObject, CHttpHeader::kSchema)

namespace {

void ExchangeField(CArchive& ar, HttpField& field) {
    Exchange(ar, field.present, field.value);
}

void ExchangeDate(CArchive& ar, HttpDate& date) {
    Exchange(ar, date.present, date.time);
}

// The present flag tells a line with an empty value from a missing line.
HttpField ReadField(std::string_view name, const http::HeaderFields& fields) {
    HttpField field;
    field.present = fields.Get(name, &field.value);
    return field;
}

// Leaves `date` as it was (now) when the line is missing or does not parse.
void ReadDate(std::string_view name, const http::HeaderFields& fields, HttpDate& date) {
    std::string value;
    if (fields.Get(name, &value) && http::ParseHttpDate(value, &date.time)) date.present = 1;
}

}  // namespace

// Kinds add up: "text/html" gets both the HTML and the text flag. "application/javascript" gets
// only the application flag, since the Java entry needs the slash. The "other" flag is given only
// when nothing matched.
uint32_t GetContentTypeFlags(std::string_view contentType) {
    static constexpr std::pair<std::string_view, uint32_t> kKinds[] = {
        {"html", HTTP_CONTENT_HTML},
        {"image", HTTP_CONTENT_IMAGE},
        {"css", HTTP_CONTENT_CSS},
        {"basic", HTTP_CONTENT_BASIC},
        {"plain", HTTP_CONTENT_PLAIN},
        {"quicktime", HTTP_CONTENT_QUICKTIME},
        {"java/", HTTP_CONTENT_JAVA},
        {"video/", HTTP_CONTENT_VIDEO},
        {"text/", HTTP_CONTENT_TEXT},
        {"audio/", HTTP_CONTENT_AUDIO},
        {"application/", HTTP_CONTENT_APPLICATION},
    };
    // Media types are case-insensitive: "Text/HTML" is text all the same.
    std::string lower = ToLower(contentType);
    uint32_t flags = 0;
    for (const auto& [name, flag] : kKinds)
        if (lower.find(name) != std::string::npos) flags |= flag;
    return flags ? flags : HTTP_CONTENT_OTHER;
}

CHttpHeader::CHttpHeader() {
    SetTimesToNow();
}

void CHttpHeader::Reset() {
    // Assigning through the fields base resets them all at once and leaves the record's identity
    // alone.
    static_cast<HttpHeaderFields&>(*this) = HttpHeaderFields();
    SetTimesToNow();
}

void CHttpHeader::SetTimesToNow() {
    CTime now = CTime::GetCurrentTime();
    for (HttpDate* date : {&m_date, &m_expires, &m_lastModified, &m_ifModifiedSince, &m_scheduleTime})
        date->time = now;
    // Only times are set here; the present flags stay as they are.
    m_cacheTime = m_creationTime = now;
}

void CHttpHeader::Reset(std::string_view text) {
    Reset();
    Parse(text, http::kHttpMarker);
}

CHttpHeader::CHttpHeader(std::string_view text) : CHttpHeader(text, http::kHttpMarker) {}

CHttpHeader::CHttpHeader(std::string_view text, std::string_view marker) : CHttpHeader() {
    Parse(text, marker);
}

// The record base cannot be copied, so it is built anew and the copy does not take over the
// source's identity, unlike a record copied with CopyFrom.
CHttpHeader::CHttpHeader(const CHttpHeader& source) : CDVObject(), HttpHeaderFields(source) {}

CHttpHeader& CHttpHeader::operator=(const CHttpHeader& source) {
    static_cast<HttpHeaderFields&>(*this) = source;
    return *this;
}

void CHttpHeader::Parse(std::string_view text, std::string_view marker) {
    using namespace http;
    // Every field is looked up in one header part, found once.
    HeaderFields fields(text);
    m_builtFromText = 1;
    m_method = GetMethod(text);
    m_pathPresent = GetRequestPath(text, &m_path, marker);
    m_absoluteUrl = GetRequestScheme(text, &m_scheme, marker);
    m_status = GetStatusCode(text);
    m_contentLength = GetContentLength(text);
    // The flags are derived only from a content type that was found; otherwise they keep their
    // default.
    if (fields.Get("Content-type:", &m_contentType)) m_contentTypeFlags = GetContentTypeFlags(m_contentType);
    m_headerLength = FindHeaderEnd(text);
    ReadDate("Date:", fields, m_date);
    ReadDate("Expires:", fields, m_expires);
    ReadDate("Last-Modified:", fields, m_lastModified);
    ReadDate("If-Modified-Since:", fields, m_ifModifiedSince);
    m_host.present = GetRequestHost(text, &m_host.value, marker);
    m_port = GetRequestPort(text, marker);
    m_userAgent = ReadField("User-Agent:", fields);
    m_referer = ReadField("Referer:", fields);
    m_acceptLanguage = ReadField("Accept-Language:", fields);
    m_acceptCharset = ReadField("Accept-Charset:", fields);
    m_accept = ReadField("Accept:", fields);
    m_pragma = ReadField("Pragma:", fields);
    m_cacheControl = ReadField("Cache-Control:", fields);
    m_precacheDepth = ReadField(kPrecacheDepth, fields);
    m_precacheClient = ReadField(kPrecacheClient, fields);
    m_precacheMaxDepth = ReadField(kPrecacheMaxDepth, fields);
    m_schedulerItem = ReadField(kSchedulerItem, fields);
    m_dontStore = ReadField(kDontStore, fields);
    // For any other status a Location line is ignored and the field stays as it was.
    if (m_status == 301 || m_status == 302) m_location = ReadField("Location:", fields);
    std::string seconds;
    if (fields.Get(kScheduleTime, &seconds)) {
        char* end = nullptr;
        long long value = std::strtoll(seconds.c_str(), &end, 10);
        // The end pointer rejects text without digits, and the bounds reject negative and
        // oversized values, including those strtoll clamps on overflow. A rejected value leaves
        // the schedule time at now and not present.
        if (end != seconds.c_str() && value >= 0 && value <= static_cast<long long>(UINT32_MAX)) {
            m_scheduleTime.present = 1;
            m_scheduleTime.time = CTime(value);
        }
    }
    m_cookie = ReadField("Cookie:", fields);
    m_authorization = ReadField("Authorization:", fields);
    m_noCache = fields.Holds("Pragma:", "no-cache") || fields.Holds("Cache-Control:", "no-cache");
    m_connection = ReadField("Connection:", fields);
    m_keepAlive = fields.Holds("Connection:", "keep-alive");
    // Relies on the scheme read from the request line above.
    m_ftp = m_scheme == "ftp://";
}

void CHttpHeader::Serialize(CArchive& ar) {
    // No record-base prefix: the image starts with the header's own schema.
    int32_t schema = kSchema;
    // The image has 32 bits for the length, so 3,000,000,000 is stored as 2,147,483,647 and loads
    // back as that.
    int32_t imageLength = static_cast<int32_t>(std::min<int64_t>(m_contentLength, INT32_MAX));
    Exchange(ar, schema, m_method, m_path, m_pathPresent, m_scheme, m_absoluteUrl, m_status, imageLength,
             m_contentTypeFlags, m_contentType, m_headerLength);
    if (ar.IsLoading()) m_contentLength = imageLength;
    for (HttpDate* date : {&m_date, &m_lastModified, &m_ifModifiedSince})
        ExchangeDate(ar, *date);
    ExchangeField(ar, m_host);
    Exchange(ar, m_port);
    for (HttpField* field : {&m_userAgent, &m_acceptLanguage, &m_acceptCharset, &m_accept, &m_pragma})
        ExchangeField(ar, *field);
    Exchange(ar, m_clientAddress, m_serverAddress);
    for (HttpField* field : {&m_precacheDepth, &m_precacheClient, &m_precacheMaxDepth})
        ExchangeField(ar, *field);
    Exchange(ar, m_builtFromText);
    ExchangeField(ar, m_location);
    ExchangeDate(ar, m_scheduleTime);
    Exchange(ar, m_bytesReceived, m_expectedLength, m_connectionId, m_cacheTime, m_creationTime);
    ExchangeField(ar, m_cookie);
    // The expiry date is stored time first and flag second, the reverse of ExchangeDate, so it
    // cannot join the loop of dates above.
    Exchange(ar, m_noCache, m_expires.time, m_expires.present);
    ExchangeField(ar, m_connection);
    Exchange(ar, m_keepAlive);
    ExchangeField(ar, m_dontStore);
    ExchangeField(ar, m_schedulerItem);
    Exchange(ar, m_queueLinks, m_ftp, m_cacheValues[0]);
    // On loading, schema now holds the image's own number, so an older image stops at the values
    // it has. New values belong behind these under a higher number; anything inserted earlier
    // would shift the rest.
    if (schema >= 2) ExchangeField(ar, m_referer);
    if (schema >= 3) Exchange(ar, m_userName, m_userText2, m_userFlag);
    if (schema >= 4) Exchange(ar, m_cacheValues[1]);
    if (schema >= 5) Exchange(ar, m_cacheValues[2], m_cacheValues[3]);
    if (schema >= 6) Exchange(ar, m_cacheValues[4], m_cacheValues[5], m_cacheValues[6], m_cacheValues[7]);
}

std::string CHttpHeader::BuildURL(bool canonical) const {
    std::string path = canonical ? http::CanonicalPath(m_path) : m_path;
    size_t sep = path.find("://");
    if (sep != std::string::npos && sep < path.find('/')) {
        size_t slash = path.find('/', sep + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    if (path.empty()) path.push_back('/');
    std::string url = m_scheme + m_host.value;
    // Only port 80 is left out, whatever the scheme, so an FTP URL on port 21 carries ":21".
    if (m_port != 80) url += Format(":%d", m_port);
    return url + path;
}

// Works on the given URL, or on the one built from the fields when it is empty.
std::string CHttpHeader::GetCanonicalUrl(std::string_view url) const {
    std::string text = url.empty() ? BuildURL() : std::string(url);
    size_t lastSlash = text.rfind('/');
    if (lastSlash != std::string::npos) {
        size_t query = text.find('?', lastSlash);
        if (query != std::string::npos) text.resize(query);
    }
    // The path starts at the first '/' after "scheme://host"; nothing before it is a segment.
    size_t scheme = text.find("://");
    size_t root = scheme == std::string::npos ? 0 : text.find('/', scheme + 3);
    // A URL with no slash behind its host has no segments to resolve.
    if (root == std::string::npos) return text;
    for (size_t at = text.find("/../", root); at != std::string::npos; at = text.find("/../", at)) {
        size_t parent = at == 0 ? std::string::npos : text.rfind('/', at - 1);
        // A "/../" directly at the root has no parent segment; stopping here keeps the host from
        // being erased.
        if (parent == std::string::npos || parent < root) break;
        // In "/a/b/../c" the match is at 4 and the parent slash at 2, so five characters from 3 on
        // go and "/a/c" remains. The search resumes at the parent slash because it may now begin
        // another "/../".
        text.erase(parent + 1, at + 4 - (parent + 1));
        at = parent;
    }
    // Erasing only "/." keeps the second slash, so in "/a/././b" the next match is found at the
    // same position.
    for (size_t at = text.find("/./", root); at != std::string::npos; at = text.find("/./", at))
        text.erase(at, 2);
    return text;
}

void CHttpHeader::SetBody(std::string data, int32_t chunkIndex) {
    m_body = std::move(data);
    m_chunkIndex = chunkIndex;
}
