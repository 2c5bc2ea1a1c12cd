/*
 * Turns one answer into a cached entry and back into an answer. During a transfer, AddPiece
 * collects the raw bytes in order and takes the header values from the first piece; those same
 * fields are what Serialize keeps in the index and what BuildHeader later prints. RelativePath
 * derives the body's place on disk from the owner's host and m_urlKey, so both must be set before
 * FilePath can give a result. FilePath then adds the cache folder and refuses a path that is too
 * long or leaves that folder.
 */
#include "engine/http/HttpCacheEntry.h"

#include <algorithm>
#include <filesystem>

#include "engine/http/HttpHostCacheEntry.h"
#include "platform/Format.h"
#include "shared/records/ArchiveExchange.h"
#include "shared/records/HttpHeader.h"

// This schema number is separate from kVersion, the layout version that Serialize writes and reads
// itself.
IMPLEMENT_SERIAL(CHttpCacheEntry, CObject, 1)

namespace {

// "Date:" is the time of the answer and the stored time goes out as "Last-Modified:", so that a
// browser can revalidate the page and judge its age.
constexpr const char* kHeaderBeforeDate = "HTTP/1.0 %d %s\r\nServer: %s\r\nContent-type: %s\r\n%sDate: ";
constexpr const char* kHeaderAfterDate = "\r\nLast-Modified: %s%s\r\nContent-length: %lld%s\r\n\r\n";
constexpr const char* kMovedPage =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\r\n<HTML><HEAD>\r\n<TITLE>%d Moved "
    "Permanently</TITLE>\r\n</HEAD><BODY>\r\n<H1>Moved Permanently</H1>\r\nThe document has moved <A "
    "HREF=\"%s\">here</A>\r\n<P>\r\n</BODY></HTML>";

// The bytes a file name cannot hold as they are: "%%%02x" of the byte's sign-extended value, so
// ':' gives "%3a" and 0xE9 gives "%ffffffe9".
std::string EncodeFileName(std::string_view name) {
    static constexpr std::string_view kReserved = "\"*:<>?[]|";
    std::string out;
    for (char c : name) {
        // As a signed value, a byte from 0x80 up is negative, so the one test against 0x20 catches
        // it together with the control bytes. A NUL passes unchanged; RelativePath has already
        // turned away keys that hold one.
        auto value = static_cast<signed char>(c);
        if (c != 0 && (kReserved.find(c) != std::string_view::npos || value < 0x20))
            out += Format("%%%02x", static_cast<unsigned>(static_cast<int>(value)));
        else
            out += c;
    }
    return out;
}

// Either separator splits; a step of dots alone would climb on disk, so its dots are written
// "%2e"; empty steps go.
std::string ToDiskPath(std::string_view windowsPath) {
    std::string out;
    size_t from = 0;
    // The bound includes size() itself, so a path ending in a separator gives one last empty step,
    // which is dropped; `from` then becomes size() + 1 and ends the loop.
    while (from <= windowsPath.size()) {
        size_t end = windowsPath.find_first_of("/\\", from);
        if (end == std::string_view::npos) end = windowsPath.size();
        std::string_view step = windowsPath.substr(from, end - from);
        if (!step.empty()) {
            if (!out.empty()) out += '/';
            if (step == "." || step == "..")
                for (size_t i = 0; i < step.size(); ++i)
                    out += "%2e";
            else
                out += step;
        }
        from = end + 1;
    }
    return out;
}

}  // namespace

// m_lastAccess copies m_storedTime, which works because m_storedTime is declared first in the
// class and members are initialized in declaration order.
CHttpCacheEntry::CHttpCacheEntry() : m_storedTime(CTime::GetCurrentTime()), m_lastAccess(m_storedTime) {
    m_lastModified = m_expires = http::ToGmtFields(m_storedTime);
}

// Loading must read the fields in exactly the order in which storing writes them. A new field goes
// at the end, with a higher kVersion and a matching version test in the loading half, or older
// indexes can no longer be read.
void CHttpCacheEntry::Serialize(CArchive& ar) {
    int32_t version = kVersion;
    if (ar.IsStoring()) {
        Exchange(ar, version, m_urlKey, m_lastModified, m_storedTime, m_lastAccess, m_reserved, m_diskSize,
                 m_contentType, m_status, m_location, m_cookie, m_hasExpires, m_expires, m_noCache, m_ftp);
        return;
    }
    Exchange(ar, version, m_urlKey, m_lastModified, m_storedTime);
    // m_lastAccess sits between older fields in the stream, so the read is split here. An entry
    // from before version 3 counts as used now.
    if (version >= 3)
        Exchange(ar, m_lastAccess);
    else
        m_lastAccess = CTime::GetCurrentTime();
    Exchange(ar, m_reserved, m_diskSize, m_contentType);
    // Fields that an older version lacks keep their constructed values, for example status 200 and
    // no Expires.
    if (version >= 2) Exchange(ar, m_status);
    if (version >= 4) Exchange(ar, m_location);
    if (version >= 5) Exchange(ar, m_cookie);
    if (version >= 6) Exchange(ar, m_hasExpires, m_expires);
    if (version >= 7) Exchange(ar, m_noCache);
    if (version >= 8) Exchange(ar, m_ftp);
    // Not part of the stream: the host writes only entries that lie on disk, so one that was
    // loaded does too.
    m_onDisk = 1;
}

// "/a/b/../c" has "/../" at 4 and the '/' before it at 2; erasing 5 characters from 2 leaves
// "/a/c".
std::string CHttpCacheEntry::NormalizeUrl(std::string_view path) {
    std::string out(path);
    for (size_t from = 0;;) {
        size_t up = out.find("/../", from);
        if (up == std::string::npos) break;
        // With `up` at 0 there is no step before it, and up - 1 would wrap round to npos and make
        // rfind search the whole string.
        size_t step = up == 0 ? std::string::npos : out.rfind('/', up - 1);
        if (step == std::string::npos) {
            from = up + 1;  // nothing to take along: the search goes on after it
            continue;
        }
        out.erase(step, up + 3 - step);
        // Searching again from the cut finds a "/../" that has just moved up: "/a/b/../../c"
        // becomes "/a/../c" and then "/c".
        from = step;
    }
    // Each erase keeps the second '/', and the search resumes at the same place, so "/././"
    // shrinks to "/".
    for (size_t dot = out.find("/./"); dot != std::string::npos; dot = out.find("/./", dot))
        out.erase(dot, 2);
    return out;
}

// The path is put together with '\' and split again by ToDiskPath, which drops doubled separators.
// For host "h", the key "/docs/a:b.html" gives "h/docs/a%3ab.html", while the key "/" has no
// folder and no name and gives kRootFileName directly below "h". Without an owner there is no
// host, and the result is empty.
std::string CHttpCacheEntry::RelativePath() const {
    std::string host = m_owner ? CHttpHostCacheEntry::FolderName(m_owner->m_host) : std::string();
    if (host.empty() || m_urlKey.find('\0') != std::string::npos) return {};
    // The folder: the key before its last '/' (else '\') when that lies above position 0.
    std::string_view key = m_urlKey;
    size_t folderEnd = key.rfind('/');
    if (folderEnd == std::string_view::npos || folderEnd == 0) folderEnd = key.rfind('\\');
    std::string path = m_ftp ? "FTP\\" + host : host;
    if (folderEnd != std::string_view::npos && folderEnd > 0)
        path.append("\\").append(key.substr(0, folderEnd));
    // The name: the key after its last '/' (else '\').
    size_t nameStart = key.rfind('/');
    if (nameStart == std::string_view::npos) nameStart = key.rfind('\\');
    std::string_view name =
        nameStart == std::string_view::npos ? std::string_view() : key.substr(nameStart + 1);
    path.append("\\").append(name.empty() ? std::string(kRootFileName) : EncodeFileName(name));
    return ToDiskPath(path);
}

std::string CHttpCacheEntry::FilePath(const std::string& cacheFolder) const {
    std::string relative = RelativePath();
    if (relative.empty()) return {};
    // No separator is added, so cacheFolder must end with one: "/c" and "h/x" would join to
    // "/ch/x", which the check below rejects.
    std::string path = cacheFolder + relative;
    if (path.size() >= kMaxPath) return {};
    // The steps are made safe above; this is the last word on staying inside the folder.
    std::string folder = std::filesystem::path(cacheFolder + "/").lexically_normal().string();
    std::string full = std::filesystem::path(path).lexically_normal().string();
    // `folder` ends with a separator, so a sibling that merely begins with the same letters does
    // not match; the size test rules out the folder itself.
    bool inside = full.size() > folder.size() && full.compare(0, folder.size(), folder) == 0;
    return inside ? path : std::string();
}

// A repeated or skipped index changes nothing. After FreePieces the next index is 0 again, so a
// new first piece replaces the header values.
bool CHttpCacheEntry::AddPiece(const CHttpHeader& response) {
    if (response.m_chunkIndex < 0 || static_cast<size_t>(response.m_chunkIndex) != m_pieces.size())
        return false;
    const std::string& data = response.m_body;
    if (m_pieces.empty()) {
        // Without a Last-Modified the earlier value stays, which is the creation time in a new
        // entry; an empty content type likewise keeps "text/html".
        if (response.m_lastModified.present) m_lastModified = response.m_lastModified.time;
        // The clamp keeps the header's end inside the first piece, so the view below stays within
        // `data`.
        m_headerLength = std::clamp<int32_t>(response.m_headerLength, 0, static_cast<int32_t>(data.size()));
        std::string_view header(data.data(), static_cast<size_t>(m_headerLength));
        if (!response.m_contentType.empty()) m_contentType = response.m_contentType;
        m_cookie = response.m_cookie.present ? response.m_cookie.value : std::string();
        m_hasExpires = response.m_expires.present;
        if (m_hasExpires) {
            m_expires = response.m_expires.time;
        } else if (http::GetHeaderValue("Expires:", header, nullptr)) {
            m_hasExpires = 1;  // an Expires that does not parse has expired: m_expires is now
        }
        m_noCache = response.m_pragma.present || response.m_cacheControl.present ? response.m_noCache : 0;
        m_status = response.m_status;
        // IsMoved reads m_status, so the status has to be assigned first.
        m_location = IsMoved() ? response.m_location.value : std::string();
    }
    m_pieces.push_back(std::make_unique<CHttpRespCacheEntry>(data));
    m_memoryBytes += static_cast<int64_t>(data.size());
    return true;
}

void CHttpCacheEntry::FreePieces() {
    m_pieces.clear();
    m_memoryBytes = 0;
}

// The caller puts the formatted date between the two parts. Location ends with a line break
// because "Date: " follows it, while Expires and Cookie begin with one because they are added to a
// line not yet ended.
CHttpCacheEntry::BuiltHeader CHttpCacheEntry::BuildHeader(int64_t contentLength,
                                                          const std::string& server) const {
    const char* text = m_status == 301   ? "Moved Permanently"
                       : m_status == 302 ? "Moved Temporarily"
                       : m_status == 404 ? "Not Found"
                                         : "OK";
    std::string location = IsMoved() ? Format("Location: %s\r\n", m_location.c_str()) : std::string();
    std::string expires = m_hasExpires ? "\r\nExpires: " + http::FormatHttpDate(m_expires) : std::string();
    std::string cookie = m_cookie.empty() ? std::string() : "\r\nCookie: " + m_cookie;
    return {
        Format(kHeaderBeforeDate, m_status, text, server.c_str(), m_contentType.c_str(), location.c_str()),
        Format(kHeaderAfterDate, http::FormatHttpDate(m_lastModified).c_str(), expires.c_str(),
               static_cast<long long>(contentLength), cookie.c_str())};
}

// For statuses other than 301 and 302, AddPiece leaves m_location empty, and the link would have
// no target.
std::string CHttpCacheEntry::BuildMovedPage() const {
    return Format(kMovedPage, m_status, m_location.c_str());
}
