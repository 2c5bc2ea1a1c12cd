// Operations on raw HTTP header text: where the header ends, one field read or removed, the request
// line taken apart, the status, length and dates. Field names are matched at line starts without
// regard to case and only inside the header, so "Cookie:" never finds "Set-Cookie:" and a body never
// answers for a header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Time.h"

namespace http {

// The request-line marker that ends the URL; RTSP messages pass their own.
inline constexpr std::string_view kHttpMarker = " HTTP/";

// The engine's private request lines.
inline constexpr std::string_view kPrecacheDepth = "DV-Precache-Depth:";
inline constexpr std::string_view kPrecacheClient = "DV-Precache-Client:";
inline constexpr std::string_view kPrecacheMaxDepth = "DV-Precache-MaxDepth:";
inline constexpr std::string_view kScheduleTime = "DV-Schedule-Time:";
inline constexpr std::string_view kSchedulerItem = "DV-Scheduler-Item:";
inline constexpr std::string_view kDontStore = "DV-Dont-Store-to-Cache:";
inline constexpr std::string_view kPrivateLines[] = {kPrecacheDepth, kPrecacheClient, kPrecacheMaxDepth,
                                                     kScheduleTime,  kSchedulerItem,  kDontStore};

// The header's length including its separator (the earliest of CR LF CR LF, LF CR LF CR, LF LF and
// CR CR), or -1; `separatorLength` gets the separator's length.
int32_t FindHeaderEnd(std::string_view text, int32_t* separatorLength = nullptr);
// The first CR or LF, or -1.
int32_t FindHeaderLineEnd(std::string_view text);
// Case-insensitive search; npos when absent.
size_t FindNoCase(std::string_view range, std::string_view name, size_t from = 0);

// The value of the first line named `name` (with its colon): from after the colon, blanks skipped,
// to the line end, folded continuation lines joined by one blank. False when there is none.
bool GetHeaderValue(std::string_view name, std::string_view text, std::string* value);
// The values of every line named `name`, in order.
std::vector<std::string> GetHeaderValues(std::string_view name, std::string_view text);
// True when any line named `name` holds `token` (case-insensitive).
bool HeaderHolds(std::string_view name, std::string_view token, std::string_view text);
// The same for many fields of one header: its end and its lines are found once.
class HeaderFields {
  public:
    explicit HeaderFields(std::string_view text);
    bool Get(std::string_view name, std::string* value) const;
    bool Holds(std::string_view name, std::string_view token) const;

  private:
    template <class Visit>
    void ForEachNamed(std::string_view name, Visit visit) const;

    std::string_view m_header;
    std::vector<size_t> m_lines;  // where each line starts
};
// Removes the first line named `name` with its continuation lines and line end; true when removed.
bool RemoveHeaderLine(std::string_view name, std::string& text);
// Removes every line named by any of `names` as RemoveHeaderLine would one by one, in one pass; the
// count removed.
int RemoveHeaderLines(std::span<const std::string_view> names, std::string& text);

// The request line's URL taken apart. Path: without scheme and host, trimmed; true when not empty.
bool GetRequestPath(std::string_view text, std::string* path, std::string_view marker = kHttpMarker);
// Scheme through "://", lower case; true for an absolute URL. A relative one with a '/' is "http://".
bool GetRequestScheme(std::string_view text, std::string* scheme, std::string_view marker = kHttpMarker);
// From "Host:", else the absolute URL; lower case, without port; true when found.
// The request's URL names a user (scheme://user[:password]@host).
bool RequestUrlNamesUser(std::string_view text, std::string_view marker = kHttpMarker);
bool GetRequestHost(std::string_view text, std::string* host, std::string_view marker = kHttpMarker);
// "Port:", else the absolute URL's port, else the "Host:" line's; defaultPort when absent or 0.
int32_t GetRequestPort(std::string_view text, std::string_view marker = kHttpMarker,
                       int32_t defaultPort = 80);
// The first line up to its first blank, trimmed.
std::string GetMethod(std::string_view text);

// For text beginning "HTTP/" or "http/": the code after the first blank when above 100, else -1.
int32_t GetStatusCode(std::string_view text);
// "Content-Length:", -1 when absent or not a number that fits.
int64_t GetContentLength(std::string_view text);

// The three date forms of HTTP (RFC 1123, RFC 850, asctime), as a time whose local calendar fields
// are the GMT fields (see ToGmtFields); false when the text does not parse.
bool ParseHttpDate(std::string_view text, CTime* time);
// A real time turned into the time whose local fields equal its GMT fields, and back.
CTime ToGmtFields(CTime time);
CTime FromGmtFields(CTime time);
// "%a, %d %b %Y %H:%M:%S GMT" of a time held in GMT fields.
std::string FormatHttpDate(CTime gmtFields);

// A path made canonical: a query after the last '/' goes, every "/../" takes the segment before it
// along, every "/./" becomes "/".
std::string CanonicalPath(std::string_view path);

}  // namespace http
