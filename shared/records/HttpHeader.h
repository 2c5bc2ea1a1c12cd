// One HTTP request or answer header in parsed form. The proxy parses every request and answer into
// one, the cache keeps answers with it, and active requests travel to configuration programs as its
// archive image (its own schema first, without the record base's prefix).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Time.h"
#include "shared/records/DVObject.h"
#include "shared/records/HttpHeaderText.h"

// Content-type flags, by substring of the "Content-type:" value; part of the image.
enum HttpContentType : uint32_t {
    HTTP_CONTENT_HTML = 0x1,
    HTTP_CONTENT_IMAGE = 0x2,
    HTTP_CONTENT_CSS = 0x4,
    HTTP_CONTENT_BASIC = 0x8,
    HTTP_CONTENT_PLAIN = 0x10,
    HTTP_CONTENT_QUICKTIME = 0x20,
    HTTP_CONTENT_JAVA = 0x1000000,
    HTTP_CONTENT_VIDEO = 0x2000000,
    HTTP_CONTENT_TEXT = 0x10000000,
    HTTP_CONTENT_AUDIO = 0x20000000,
    HTTP_CONTENT_APPLICATION = 0x40000000,
    HTTP_CONTENT_OTHER = 0x80000000,  // a line with none of the above
};
uint32_t GetContentTypeFlags(std::string_view contentType);

// A text field and whether its line was there.
struct HttpField {
    int32_t present = 0;
    std::string value;
    bool operator==(const HttpField&) const = default;
};
// A date field; present only when the line was there and the date parsed.
struct HttpDate {
    int32_t present = 0;
    CTime time;
    bool operator==(const HttpDate&) const = default;
};

// The header's values, apart from the record base so that a copy takes them all at once.
struct HttpHeaderFields {
    std::string m_method;
    std::string m_path;
    int32_t m_pathPresent = 0;
    std::string m_scheme;
    int32_t m_absoluteUrl = 0;
    int32_t m_status = 200;
    int64_t m_contentLength = -1;  // the image holds it cut to 32 bits
    uint32_t m_contentTypeFlags = 0;
    std::string m_contentType;
    int32_t m_headerLength = -1;
    HttpDate m_date, m_expires, m_lastModified, m_ifModifiedSince;
    HttpField m_host;
    int32_t m_port = 80;
    HttpField m_userAgent, m_referer, m_acceptLanguage, m_acceptCharset, m_accept, m_pragma, m_cacheControl;
    std::string m_clientAddress;
    std::string m_serverAddress;
    HttpField m_precacheDepth, m_precacheClient, m_precacheMaxDepth, m_schedulerItem;
    int32_t m_builtFromText = 0;
    HttpField m_location;  // read for 301 and 302 only
    HttpDate m_scheduleTime;
    HttpField m_dontStore;
    int32_t m_bytesReceived = 0;
    int32_t m_expectedLength = 0;
    uint32_t m_connectionId = 0;
    HttpField m_cookie;
    int32_t m_noCache = 0;
    HttpField m_connection;
    int32_t m_keepAlive = 0;
    int32_t m_queueLinks = 0;
    int32_t m_ftp = 0;
    std::array<int32_t, 8> m_cacheValues{};  // the cache's and the prefetcher's own
    CTime m_cacheTime;
    CTime m_creationTime;
    std::string m_userName;
    std::string m_userText2;
    int32_t m_userFlag = 0;
    // "Authorization:" of a request: the answer is the user's own. Not in the image.
    HttpField m_authorization;
    // The data part that travels with the header in memory; not in the image.
    std::string m_body;
    int32_t m_chunkIndex = 0;
};

class CHttpHeader : public CDVObject, public HttpHeaderFields {
    DECLARE_SERIAL(CHttpHeader)
  public:
    static constexpr int32_t kSchema = 6;

    // Empty: status 200, lengths -1, port 80, nothing present, every time now.
    CHttpHeader();
    explicit CHttpHeader(std::string_view text);
    // Every value, the body included; the copy keeps its own identity.
    CHttpHeader(const CHttpHeader& source);
    CHttpHeader& operator=(const CHttpHeader& source);
    CHttpHeader& Assign(const CHttpHeader& source) { return *this = source; }
    // The values of a new header (empty, or parsed from `text`), keeping this one's identity: no
    // identity is taken and given back as a temporary's would be.
    void Reset();
    void Reset(std::string_view text);

    void Serialize(CArchive& ar) override;

    // scheme + host + ":port" unless 80 + path ("/" when empty); `canonical` first makes the path
    // canonical (http::CanonicalPath).
    std::string BuildURL(bool canonical = false) const;
    // The URL (this header's when none is given) without the query after its last '/', with "/../"
    // and "/./" resolved; a "/../" never climbs into the scheme and host.
    std::string GetCanonicalUrl(std::string_view url = {}) const;

    void SetBody(std::string data, int32_t chunkIndex);

    bool IsStatus200() const { return m_status == 200; }
    bool IsStatus404() const { return m_status == 404; }
    bool IsStatus301() const { return m_status == 301; }

  protected:
    // RTSP messages parse with their own marker in place of " HTTP/".
    CHttpHeader(std::string_view text, std::string_view marker);

  private:
    void Parse(std::string_view text, std::string_view marker);
    // Every date and time of the header, present or not.
    void SetTimesToNow();
};
