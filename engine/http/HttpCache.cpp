/*
 * Keeps whole answers to plain GET requests on disk and serves them again piece by piece.
 * StoreResponse collects an answer's pieces in memory under the transfer's connection id,
 * FinishRequest writes the body to its file or drops the entry, and ServeRequest reads it back
 * behind a rebuilt header. Hosts own the entries; the host map and the age table hold plain
 * pointers to the same objects, so entries and hosts leave through DropEntry and
 * RemoveHostIfEmpty, which keep the tables and byte totals in step. Private helpers expect m_lock
 * to be held, and a pointer from Locate is good only until it is released.
 */
#include "engine/http/HttpCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "engine/http/AnswerVariant.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/MemFile.h"
#include "shared/records/ArchiveExchange.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/SafeSave.h"

namespace {

constexpr int32_t kIndexVersion = 1;
// Larger bodies are read from their files piece by piece.
constexpr int64_t kMaxBodyInMemory = 1 << 20;

// The sort key of the age table. An entry must leave the table before its m_storedTime changes and
// go back in afterwards, or the order no longer matches the keys.
CTime StoredTimeOf(const CHttpCacheEntry& entry) {
    return entry.m_storedTime;
}

// An answer chosen by request lines other than Accept-Encoding (one user's key, language, ...):
// the index has no place for the lines, so it is not kept. A plain body suits every encoding.
bool VariesByRequest(std::string_view header) {
    std::vector<std::string> names = variant::NamesOf(header);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name != "accept-encoding:"; });
}

// Answers that belong to one user, that another request would get otherwise or that arrive
// encoded are not kept: the cache serves the body as plain bytes of the length it stored, to
// everyone.
bool IsPrivateOrEncoded(const CHttpHeader& request, std::string_view header) {
    // One user's credentials chose this answer, so the request alone rules it out, whatever the
    // header says.
    if (request.m_authorization.present) return true;
    if (http::GetHeaderValue("Set-Cookie:", header, nullptr) ||
        http::GetHeaderValue("Set-Cookie2:", header, nullptr))
        return true;
    if (http::HeaderHolds("Cache-Control:", "private", header) ||
        http::HeaderHolds("Cache-Control:", "no-store", header) || VariesByRequest(header))
        return true;
    // "identity" means the bytes are unchanged and passes; "gzip" or "chunked" would make the
    // stored bytes differ from the plain body served later.
    for (std::string_view name : {"Transfer-Encoding:", "Content-Encoding:"}) {
        std::string value;
        if (http::GetHeaderValue(name, header, &value) && !EqualsNoCase(Trim(value), "identity")) return true;
    }
    return false;
}

// Reports the times as the entry holds them at the call: ServeRequest calls it before it updates
// m_lastAccess and so gives the previous access, TouchEntry after the move and so gives the new
// one.
void GiveTimes(CHttpHeader& request, const CHttpCacheEntry& entry) {
    request.m_cacheTime = entry.m_storedTime;
    request.m_cacheValues[CHttpCache::kLastAccessValue] = static_cast<int32_t>(entry.m_lastAccess.GetTime());
}

// Where piece `piece` of a body of `length` bytes lies; false past the end (piece 0 of an empty
// body still has its header to give).
bool PieceRange(uint64_t length, int piece, uint64_t& offset, size_t& count) {
    // With pieces of P bytes and a body of 2.5 P, piece 2 starts at 2 P and counts P / 2, and
    // piece 3 is past the end. A body of exactly 2 P ends with piece 1, since an offset equal to
    // the length is refused. An empty body gives piece 0 a count of 0.
    offset = static_cast<uint64_t>(piece) * CHttpCacheEntry::kPieceSize;
    if (piece < 0 || (offset >= length && piece != 0)) return false;
    count = static_cast<size_t>(
        std::min<uint64_t>(length - std::min(offset, length), CHttpCacheEntry::kPieceSize));
    return true;
}

// A body file as read outside the cache's lock: the whole body when `whole`, else the bytes of one
// piece.
struct BodyRead {
    // Kept apart from `failed` because ServeRequest drops the entry only when the file could not
    // be opened; a failed read leaves it in the cache.
    bool opened = false;
    bool failed = false;  // a seek or read failed
    bool whole = false;
    uint64_t length = 0;
    std::string bytes;
};

// Works on the path alone and touches no cache state, which is what lets ServeRequest call it
// without the lock. The length comes from the file, not from the entry, and a piece past the end
// returns with `opened` set and no bytes.
BodyRead ReadBody(const std::string& path, int piece, bool wantWhole) {
    BodyRead read;
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return read;
    read.opened = true;
    try {
        read.length = file.GetLength();
        // The size is tested again on the open file, because the caller decided by the size the
        // entry remembered. Up to 1,048,576 bytes are read at once.
        read.whole = wantWhole && piece == 0 && read.length <= static_cast<uint64_t>(kMaxBodyInMemory);
        uint64_t offset = 0;
        size_t count = static_cast<size_t>(read.length);
        if (!read.whole && !PieceRange(read.length, piece, offset, count)) return read;
        read.bytes.resize(count);
        if (offset) file.Seek(static_cast<int64_t>(offset), CFile::begin);
        // Read may return fewer bytes than asked, so the buffer shrinks to what came.
        read.bytes.resize(file.Read(read.bytes.data(), count));
        // A short read must not pass for the whole body, or KeepBody would go on serving the cut
        // copy from memory.
        read.whole = read.whole && read.bytes.size() == read.length;
    } catch (const CException&) {
        read.failed = true;
        read.bytes.clear();
    }
    return read;
}

}  // namespace

CHttpCache::CHttpCache(HttpCacheOptions options) : m_options(std::move(options)), m_ageTable(StoredTimeOf) {
    // Paths are made by appending to the folder, and DeleteFile compares against it as a prefix,
    // so the closing '/' must be there before the index is loaded.
    if (m_options.folder.empty() || m_options.folder.back() != '/') m_options.folder += '/';
    CSingleLock lock(&m_lock, TRUE);
    int32_t cause = 0;
    safesave::Load(
        IndexPath(), [this](CArchive& ar) { Serialize(ar); }, &cause);
    m_lastError = cause;
    // Counting from the start makes the first periodic store wait the full interval.
    m_lastStore = Now();
    m_dirty = false;
}

CHttpCache::~CHttpCache() {
    if (IsDirty()) StoreIndex();
}

// For "a.test", port 80 gives "a.test" and port 8080 gives "a.test:8080"; an FTP request on port
// 21 gives "a.test" too, and Locate then tells the two apart by the entry's FTP flag.
std::string CHttpCache::HostKey(const CHttpHeader& request) {
    const std::string& host = request.m_host.value;
    if (host.empty()) return {};
    bool defaultPort = request.m_port == 80 || (request.m_ftp && request.m_port == 21);
    return defaultPort ? host : Format("%s:%d", host.c_str(), request.m_port);
}

// Runs both ways, so the order of the fields is the index's format: version and totals, then the
// hosts. The caller holds the lock.
void CHttpCache::Serialize(CArchive& ar) {
    int32_t version = kIndexVersion;
    // The image has 32 bits for the total, so 5 GiB is written as 4,294,967,295. Loading does not
    // use the figure: the total is summed again from the hosts.
    uint32_t diskTotal =
        static_cast<uint32_t>(std::clamp<int64_t>(m_diskTotal, 0, std::numeric_limits<uint32_t>::max()));
    Exchange(ar, version, m_memoryTotal, diskTotal);
    if (ar.IsStoring()) {
        // The count precedes the objects and must use the same condition as the loop below, or a
        // reader would expect more or fewer hosts than follow.
        auto stored = std::count_if(m_hosts.begin(), m_hosts.end(),
                                    [](const auto& host) { return host->StoredCount() > 0; });
        ar.WriteCount(static_cast<uint32_t>(stored));
        for (const auto& host : m_hosts)
            if (host->StoredCount() > 0) ar.WriteObject(host.get());
        return;
    }
    // Read into a local list first: if the archive throws midway, the present hosts and entries
    // are still untouched.
    std::vector<std::unique_ptr<CHttpHostCacheEntry>> loaded;
    ar.ReadObjectArray(loaded, RUNTIME_CLASS(CHttpHostCacheEntry));
    // A load replaces whatever an earlier, failed attempt left.
    ForgetEntries();
    // Of two hosts with the same name the first is kept.
    for (auto& host : loaded) {
        // A host that cannot name a folder of its own inside the cache folder has no files.
        if (!host || CHttpHostCacheEntry::FolderName(host->m_host).empty() || m_hostMap.count(host->m_host))
            continue;
        host->Register();
        for (const auto& entry : host->Entries()) {
            // Each loaded entry gets a serial of its own, by which ServeRequest recognizes it
            // after reading a file without the lock.
            entry->m_serial = ++m_lastSerial;
            m_ageTable.Insert(entry.get());
        }
        m_diskTotal += host->m_diskTotal;
        // The map keeps the object's address, which stays the same when the owning pointer moves
        // into m_hosts.
        m_hostMap[host->m_host] = host.get();
        m_hosts.push_back(std::move(host));
    }
}

// Host and entry are found separately: a known host without the entry comes back with `entry`
// null, and StoreResponse then adds to that host. The pointers hold only while the lock is held.
CHttpCache::Place CHttpCache::Locate(const CHttpHeader& request) const {
    Place place;
    auto it = m_hostMap.find(HostKey(request));
    if (it == m_hostMap.end()) return place;
    place.host = it->second;
    place.entry = place.host->Find(CHttpCacheEntry::NormalizeUrl(request.m_path), request.m_ftp);
    return place;
}

// The key must not be in the map yet: the assignment would redirect it to the new host while the
// old one stayed in m_hosts. Callers check with Locate first.
CHttpHostCacheEntry* CHttpCache::AddHost(const std::string& key) {
    auto host = std::make_unique<CHttpHostCacheEntry>();
    host->m_host = key;
    CHttpHostCacheEntry* added = host.get();
    m_hostMap[key] = added;
    m_hosts.push_back(std::move(host));
    return added;
}

// The host's Remove must come last: it ends the entry's life, and the steps before it still need
// the entry's path, body, sizes and owner.
void CHttpCache::DropEntry(CHttpCacheEntry* entry, bool deleteFile) {
    CHttpHostCacheEntry* host = entry->m_owner;
    if (entry->m_onDisk || deleteFile) {
        std::string path = entry->FilePath(m_options.folder);
        if (!path.empty()) DeleteFile(path);
    }
    if (entry->m_onDisk) m_dirty = true;
    ForgetBody(*entry);
    m_ageTable.Remove(entry);
    m_memoryInUse -= entry->MemoryBytes();
    host->m_diskTotal -= entry->m_diskSize;
    m_diskTotal -= entry->m_diskSize;
    host->Remove(entry);
}

// After a removal `host` points to a destroyed object, so callers must not use it again. A host
// whose entries remain is left alone.
void CHttpCache::RemoveHostIfEmpty(CHttpHostCacheEntry* host, bool deleteFolders) {
    if (!host->IsEmpty()) return;
    if (deleteFolders) {
        // One host may have two trees, one for HTTP and one under "FTP/". The empty name is
        // skipped because the path would then be the cache folder itself.
        std::string name = CHttpHostCacheEntry::FolderName(host->m_host);
        std::error_code ignored;
        if (!name.empty())
            for (const std::string& tree : {m_options.folder + name, m_options.folder + "FTP/" + name})
                std::filesystem::remove_all(tree, ignored);
    }
    // The map goes first, while the host still lives to give its key; erasing from m_hosts
    // destroys it.
    m_hostMap.erase(host->m_host);
    auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [host](const auto& h) { return h.get() == host; });
    if (it != m_hosts.end()) m_hosts.erase(it);
}

void CHttpCache::MoveToYoungEnd(CHttpCacheEntry* entry) {
    // Taken out before the time changes, since the table is sorted by that time.
    m_ageTable.Remove(entry);
    entry->m_storedTime = entry->m_lastAccess = Now();
    m_ageTable.Insert(entry);
}

// The path is built once and remembered with the entry, an empty one included, so later hits need
// not build it again.
const std::string& CHttpCache::PathOf(CHttpCacheEntry& entry) {
    if (!entry.m_filePath) entry.m_filePath = entry.FilePath(m_options.folder);
    return *entry.m_filePath;
}

// Splits the header around the date: the two parts are built again only when the length differs
// from the last one, while the date is fresh in each answer.
std::string CHttpCache::HeaderOf(CHttpCacheEntry& entry, int64_t length) {
    if (entry.m_builtLength != length) {
        entry.m_builtHeader = entry.BuildHeader(length, m_options.server);
        entry.m_builtLength = length;
    }
    const auto& [beforeDate, afterDate] = entry.m_builtHeader;
    std::string now = http::FormatHttpDate(http::ToGmtFields(Now()));
    std::string header;
    header.reserve(beforeDate.size() + now.size() + afterDate.size());
    return header.append(beforeDate).append(now).append(afterDate);
}

// With a cap of 100, 90 bytes held and a body of 20, the oldest bodies are forgotten until at most
// 80 remain. Only the copies in memory go: their entries stay and are served from their files. A
// body larger than the cap is turned away first, so it pushes nothing out.
void CHttpCache::KeepBody(CHttpCacheEntry& entry, std::string body, int64_t cap) {
    auto size = static_cast<int64_t>(body.size());
    if (entry.m_body || size > kMaxBodyInMemory || size > cap) return;
    for (size_t next = 0; m_bodiesInMemory + size > cap && next < m_ageTable.GetSize(); ++next)
        ForgetBody(*m_ageTable.GetAt(next));
    if (m_bodiesInMemory + size > cap) return;
    entry.m_body = std::move(body);
    m_bodiesInMemory += size;
}

void CHttpCache::ForgetBody(CHttpCacheEntry& entry) {
    if (!entry.m_body) return;
    // The size must be taken before the reset, or the total would keep counting bytes no longer
    // held.
    m_bodiesInMemory -= static_cast<int64_t>(entry.m_body->size());
    entry.m_body.reset();
}

// With the folder "/c/", deleting "/c/h/d/f" next tries "/c/h/d" and then "/c/h"; "/c" is shorter
// than the folder's own text and ends the climb. A folder that still holds something cannot be
// removed and ends it earlier.
void CHttpCache::DeleteFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // The path is the cache folder followed by its steps: climb while still below the folder.
    const std::string& top = m_options.folder;
    for (std::filesystem::path folder = std::filesystem::path(path).parent_path();;
         folder = folder.parent_path()) {
        std::string name = folder.string();
        if (name.size() <= top.size() || name.compare(0, top.size(), top) != 0) break;
        if (!std::filesystem::remove(folder, ignored)) break;  // not empty
    }
}

// Runs with the lock held while the entry still has its pieces. On false, part of a file may be
// left behind, which FinishRequest removes through DropEntry.
bool CHttpCache::WriteBody(CHttpCacheEntry* entry) {
    std::string path = entry->FilePath(m_options.folder);
    if (path.empty()) return false;
    if (entry->IsMoved()) return true;  // the page is built from the Location
    CFile file;
    try {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (ec) CFileException::ThrowOsError(ec.value(), path);
        // Thrown as an exception so that a failed open takes the same way out as a failed write:
        // report, then false.
        CFileException openError(CFileException::none, 0, path);
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &openError)) throw openError;
        int64_t size = 0;
        entry->ForEachBodyPart([&](std::string_view part) {
            file.Write(part.data(), part.size());
            size += static_cast<int64_t>(part.size());
        });
        // Closed inside the try, so an error raised by the close also counts as a failed write.
        // The size is set only after it, which leaves m_diskSize unchanged on failure.
        file.Close();
        entry->m_diskSize = static_cast<uint32_t>(size);
    } catch (const CException& e) {
        file.Abort();
        safesave::ReportFileException(e);
        return false;
    }
    // The file carries the answer's own time.
    timespec times[2];
    // Access and modification time are both set. The result is not checked: a body whose time
    // cannot be set still counts as stored.
    times[0].tv_sec = times[1].tv_sec =
        static_cast<time_t>(http::FromGmtFields(entry->m_lastModified).GetTime());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return true;
}

// Tests that need no cache state, and the host callback, come before the lock. The header is
// examined with piece 0 only; later pieces are accepted because the entry that piece 0 made is
// there and belongs to the same connection.
int CHttpCache::StoreResponse(CHttpHeader& request, CHttpHeader& response) {
    int64_t cap = Cap();
    if ((response.m_contentLength >= 0 && response.m_contentLength > cap) || response.m_noCache)
        return kNotCacheable;
    std::string hostKey = HostKey(request);
    if (hostKey.empty() || CHttpHostCacheEntry::FolderName(hostKey).empty() ||
        (m_options.isRefused && m_options.isRefused(request.m_host.value)))
        return kRefusedHost;
    // A text answer to a request whose cookie contains "pass" in any case, such as "UserPass=1",
    // is taken as personal and not kept.
    if ((response.m_contentTypeFlags & HTTP_CONTENT_TEXT) && request.m_cookie.present &&
        ToLower(request.m_cookie.value).find("pass") != std::string::npos)
        return kRefusedHost;
    if (request.m_path.find('?') != std::string::npos) return kHasQuery;
    if (!EqualsNoCase(request.m_method, "GET") || !request.m_pathPresent) return kNotCacheable;
    std::string key = CHttpCacheEntry::NormalizeUrl(request.m_path);
    // C-string calls such as utimensat would take a path only up to its first NUL.
    if (key.find('\0') != std::string::npos) return kNotCacheable;
    const std::string& data = response.m_body;
    int32_t piece = response.m_chunkIndex;
    if (piece == 0) {
        // Also keeps the substr below within the data.
        if (response.m_headerLength <= 0 || static_cast<size_t>(response.m_headerLength) > data.size())
            return kNotCacheable;
        if (IsPrivateOrEncoded(
                request, std::string_view(data).substr(0, static_cast<size_t>(response.m_headerLength))))
            return kNotCacheable;
    }

    CSingleLock lock(&m_lock, TRUE);
    Place place = Locate(request);
    CHttpCacheEntry* entry = place.entry;
    if (entry && piece > 0) {
        // A later piece may join only an entry that is still filling for this same connection, so
        // two transfers of one address cannot mix their bytes.
        if (entry->m_onDisk || entry->m_transfer != request.m_connectionId) return kRefusedByEntry;
    } else if (entry) {
        // A first piece: an entry still filling belongs to its transfer; a stored one gives way
        // only to a newer answer.
        if (!entry->m_onDisk) return kRefusedByEntry;
        // Either date is enough, each compared with the stored Last-Modified; equal times keep the
        // stored answer.
        bool newer =
            (response.m_lastModified.present && response.m_lastModified.time > entry->m_lastModified) ||
            (response.m_date.present && response.m_date.time > entry->m_lastModified);
        if (!newer) return kRefusedByEntry;
        // DropEntry leaves the host in place even when empty, so place.host can take the new entry
        // below.
        DropEntry(entry, true);
        entry = nullptr;
    } else if (piece != 0) {
        return kRefusedByEntry;  // its first piece was refused: nothing to add to
    }
    if (!entry) {
        if (!place.host) place.host = AddHost(hostKey);
        auto made = std::make_unique<CHttpCacheEntry>();
        made->m_urlKey = key;
        made->m_ftp = request.m_ftp ? 1 : 0;
        made->m_transfer = request.m_connectionId;
        // Set before the insert, as it is the age table's key. Last-Modified and Expires start at
        // the same moment.
        made->m_storedTime = made->m_lastAccess = Now();
        made->m_lastModified = made->m_expires = http::ToGmtFields(made->m_storedTime);
        entry = place.host->Add(std::move(made));
        m_ageTable.Insert(entry);
        place.host->m_serverAddress = response.m_serverAddress;
    }
    // Answers of unknown length are held only up to the cap, and so are all answers together.
    auto size = static_cast<int64_t>(data.size());
    // With a cap of 1000, an entry holding 600 bytes and a piece of 500 make 1100, and the whole
    // entry is dropped; the transfer's later pieces then find no entry and are refused. The 32-bit
    // limit is there because m_diskSize has that width.
    if (entry->MemoryBytes() + size > std::min<int64_t>(cap, std::numeric_limits<uint32_t>::max()) ||
        m_memoryInUse + size > cap || !entry->AddPiece(response)) {
        DropEntry(entry, false);
        RemoveHostIfEmpty(place.host, false);
        return kRefusedByEntry;
    }
    // Counted only once the piece is accepted, so the DropEntry above takes back just what earlier
    // pieces added.
    m_memoryInUse += size;
    return kStored;
}

// The callbacks are asked before the lock is taken. An entry that is missing, already on disk or
// filled by another connection gives 0 and skips the trim as well.
int CHttpCache::FinishRequest(CHttpHeader& request, bool complete) {
    bool refused = m_options.isRefused && m_options.isRefused(request.m_host.value);
    int64_t diskCap = Cap();
    int64_t memoryCap = MemoryCap();
    CSingleLock lock(&m_lock, TRUE);
    Place place = Locate(request);
    CHttpCacheEntry* entry = place.entry;
    if (!entry || entry->m_onDisk || entry->m_transfer != request.m_connectionId) return 0;
    bool attempt = complete && !refused;
    bool stored = attempt && WriteBody(entry);
    if (stored) {
        std::string body;
        // The body is gathered from the pieces before FreePieces gives them up, and only when it
        // is small enough to keep.
        if (!entry->IsMoved() && entry->m_diskSize <= std::min(kMaxBodyInMemory, memoryCap)) {
            body.reserve(entry->m_diskSize);
            entry->ForEachBodyPart([&](std::string_view part) { body.append(part); });
        }
        // Must precede FreePieces, while MemoryBytes still reports what was counted.
        m_memoryInUse -= entry->MemoryBytes();
        entry->FreePieces();
        entry->m_onDisk = 1;
        // The new serial tells a reader that looked up an older entry at this address that its
        // bytes belong to another answer.
        entry->m_serial = ++m_lastSerial;
        // A body too large to gather is still empty here, so the sizes differ and nothing is kept.
        if (body.size() == entry->m_diskSize) KeepBody(*entry, std::move(body), memoryCap);
        MoveToYoungEnd(entry);
        place.host->m_diskTotal += entry->m_diskSize;
        m_diskTotal += entry->m_diskSize;
        m_dirty = true;
    } else {
        DropEntry(entry, attempt);  // a failed write may have left part of a file
        RemoveHostIfEmpty(place.host, false);
    }
    // Applied after failures too. It may drop even the entry just stored, and the result still
    // says 1.
    Trim(diskCap);
    return stored ? 1 : 0;
}

// With a cap of 100, an entry still filling, then stored ones of 60 and 70 bytes, the first is
// stepped over and the second dropped, leaving 70. `next` stays put after a drop because the
// following entry moves into that place.
void CHttpCache::Trim(int64_t cap) {
    size_t next = 0;
    while (m_diskTotal > cap && next < m_ageTable.GetSize()) {
        CHttpCacheEntry* oldest = m_ageTable.GetAt(next);
        if (!oldest->m_onDisk) {
            ++next;  // still filling: it holds no disk space yet
            continue;
        }
        // Taken before the drop, since the entry cannot be asked for its owner afterwards.
        CHttpHostCacheEntry* host = oldest->m_owner;
        DropEntry(oldest, true);
        RemoveHostIfEmpty(host, true);
    }
}

int CHttpCache::ServeRequest(CHttpHeader& request, int piece, std::string* out, int& current) {
    // Stays 1 for an ordinary miss; only the If-Modified-Since case below sets it to 0, so callers
    // must look at it when the result is 0.
    current = 1;
    if (m_options.isRefused && m_options.isRefused(request.m_host.value)) return 0;
    if (!EqualsNoCase(request.m_method, "GET") || !request.m_pathPresent) return 0;
    if (request.m_path.find('?') != std::string::npos) return 0;  // never stored
    int64_t memoryCap = MemoryCap();
    CSingleLock lock(&m_lock, TRUE);
    Place place = Locate(request);
    CHttpCacheEntry* entry = place.entry;
    // An entry still filling is not a whole answer yet.
    if (!entry || !entry->m_onDisk) return 0;
    bool internal = request.m_cacheValues[kInternalReadValue] != 0;
    if (!internal) {
        if (entry->m_noCache) return 0;
        if (request.m_ifModifiedSince.present && entry->m_lastModified <= request.m_ifModifiedSince.time) {
            current = 0;
            GiveTimes(request, *entry);
            return 0;
        }
        // Asked at piece 0 only: an answer that expires while it is being delivered is still
        // served to its end.
        if (piece == 0 && entry->m_hasExpires && entry->m_expires <= http::ToGmtFields(Now())) return 0;
    }
    const std::string& path = PathOf(*entry);
    // A moved entry has no file, so its absence proves nothing. Without `out` the file is looked
    // for even when the body is in memory.
    bool missing = path.empty() || (!out && !entry->IsMoved() && !CFile::Exists(path));
    if (!missing && out && entry->IsMoved()) {
        // The whole built page goes out with piece 0; a later piece finds the end.
        if (piece != 0) return 0;
        std::string page = entry->BuildMovedPage();
        *out = HeaderOf(*entry, static_cast<int64_t>(page.size())) + page;
    } else if (!missing && out && entry->m_body) {
        uint64_t offset = 0;
        size_t count = 0;
        // Past the end is the normal finish of a piece-by-piece reader, so the entry stays.
        if (!PieceRange(entry->m_body->size(), piece, offset, count)) return 0;
        out->clear();
        if (piece == 0) *out = HeaderOf(*entry, static_cast<int64_t>(entry->m_body->size()));
        out->append(*entry->m_body, static_cast<size_t>(offset), count);
    } else if (!missing && out) {
        // The file is read without the lock; the entry may be replaced or dropped meanwhile.
        std::string filePath = path;
        // The path is copied and the serial noted because the entry may be destroyed once the lock
        // is released.
        uint64_t serial = entry->m_serial;
        bool wantWhole = piece == 0 && entry->m_diskSize <= std::min(kMaxBodyInMemory, memoryCap);
        lock.Unlock();
        BodyRead read = ReadBody(filePath, piece, wantWhole);
        lock.Lock();
        // Looked up afresh, as the old pointers may be stale. An equal serial proves it is the
        // same stored answer; a touch meanwhile does not change it.
        place = Locate(request);
        entry = place.entry;
        if (!entry || entry->m_serial != serial) return 0;
        missing = !read.opened;
        if (!missing) {
            uint64_t offset = 0;
            size_t count = 0;
            if (!read.failed && !PieceRange(read.length, piece, offset, count)) return 0;
            out->clear();
            if (!read.failed) {
                if (piece == 0) *out = HeaderOf(*entry, static_cast<int64_t>(read.length));
                if (read.whole) {
                    // A whole read still delivers only the first piece. For a body of 1.5 pieces,
                    // the remaining half comes from memory at the next call, if KeepBody took it.
                    out->append(read.bytes, 0, count);
                    KeepBody(*entry, std::move(read.bytes), memoryCap);
                } else {
                    out->append(read.bytes);
                }
            }
        }
    }
    // The file is gone, so the entry goes too, and the next request can store the answer anew.
    if (missing) {
        DropEntry(entry, false);
        RemoveHostIfEmpty(place.host, false);
        return 0;
    }
    if (request.m_serverAddress.empty()) request.m_serverAddress = place.host->m_serverAddress;
    GiveTimes(request, *entry);
    // This is not the age table's key: a hit alone does not save an entry from Trim, only storing
    // or touching it does.
    entry->m_lastAccess = Now();
    return 1;
}

// Needed when a transfer gives up: an entry left filling would refuse first pieces from others and
// never be served.
void CHttpCache::ReleaseEntry(CHttpHeader& request) {
    CSingleLock lock(&m_lock, TRUE);
    Place place = Locate(request);
    if (!place.entry || place.entry->m_onDisk || place.entry->m_transfer != request.m_connectionId) return;
    DropEntry(place.entry, false);
    RemoveHostIfEmpty(place.host, false);
}

void CHttpCache::TouchEntry(CHttpHeader& request) {
    if (!EqualsNoCase(request.m_method, "GET")) return;
    CSingleLock lock(&m_lock, TRUE);
    CHttpCacheEntry* entry = Locate(request).entry;
    if (!entry || !entry->m_onDisk) return;
    // Counts as stored now, which puts the entry last in line for Trim.
    MoveToYoungEnd(entry);
    GiveTimes(request, *entry);
}

// The callbacks are asked without the lock. At the default of 300 a changed index is due from
// second 301, and the lock is released before StoreIndex, which takes it itself.
void CHttpCache::SaveIfDue() {
    if (m_options.clientCount && m_options.clientCount() != 0) return;
    int32_t after = m_options.storeIndexAfter ? m_options.storeIndexAfter() : 300;
    CTime now = Now();
    bool due = false;
    {
        CSingleLock lock(&m_lock, TRUE);
        due = m_dirty && (now - m_lastStore).GetTotalSeconds() > after;
    }
    if (due) StoreIndex();
}

std::string CHttpCache::TakeIndexImage() {
    CSingleLock lock(&m_lock, TRUE);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
    // Closing the archive brings what it buffered into the memory file, so it must come before
    // Detach.
    ar.Close();
    // A change made while the image is written marks the index again.
    m_dirty = false;
    return file.Detach();
}

// m_storing is taken before m_lock; code that holds m_lock must not call this, or the two could
// wait for each other.
bool CHttpCache::StoreIndex() {
    // One writer at a time: they share the temporary file. Every loop takes the cache's lock to
    // store or serve, so the disk is written without it, and the save's reports (which reach other
    // subsystems) come outside it too.
    std::lock_guard writing(m_storing);
    std::string image = TakeIndexImage();
    int32_t cause = 0;
    bool stored = safesave::Save(
        IndexPath(), [&image](CArchive& ar) { ar.Write(image.data(), image.size()); }, &cause);
    CTime now = Now();
    CSingleLock lock(&m_lock, TRUE);
    m_lastError = cause;
    // A failed save leaves the last store's time alone and marks the index again, so the next
    // SaveIfDue tries once more.
    if (stored)
        m_lastStore = now;
    else
        m_dirty = true;
    return stored;
}

// The files stay on disk; only the entries that led to them are gone.
void CHttpCache::Clear() {
    CSingleLock lock(&m_lock, TRUE);
    ForgetEntries();
    m_dirty = true;
}

// The tables of plain pointers are emptied before m_hosts destroys what they point to.
// m_lastSerial goes on counting, so a read begun before cannot match an entry stored after.
void CHttpCache::ForgetEntries() {
    m_ageTable.RemoveAll();
    m_hostMap.clear();
    m_hosts.clear();
    m_diskTotal = 0;
    m_memoryInUse = 0;
    m_bodiesInMemory = 0;
}

// Clear takes the lock a second time, which relies on m_lock being re-entrant. It stays held while
// files are deleted, so no body is written meanwhile. The index file goes too; the mark set by
// Clear has it written again.
void CHttpCache::ClearAndReport() {
    CSingleLock lock(&m_lock, TRUE);
    Clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_options.folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

int64_t CHttpCache::GetDiskTotal() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_diskTotal;
}

bool CHttpCache::IsDirty() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_dirty;
}

int32_t CHttpCache::GetLastError() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_lastError;
}

size_t CHttpCache::GetEntryCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_ageTable.GetSize();
}
