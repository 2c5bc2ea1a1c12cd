// The engine's disk cache of HTTP answers. Pieces of an answer are kept in memory while it is
// relayed; a complete answer's body goes to a file in a tree of host and path folders and is served
// from there with a header rebuilt from the remembered values; the bodies of small stored answers
// are also kept in memory, up to their own cap, so that a hit reads no file. An index of hosts and
// entries lies in one archive file in the cache folder. The files' total is capped; the entries
// stored or touched longest ago go first. One lock guards everything; files are read outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/http/HttpCacheEntry.h"
#include "engine/http/HttpHostCacheEntry.h"
#include "engine/services/SortedObArray.h"
#include "platform/Sync.h"
#include "platform/Time.h"

class CArchive;
class CHttpHeader;

struct HttpCacheOptions {
    std::string folder;     // the cache folder; a '/' is added when missing
    std::string indexName;  // the index file's name inside it
    // The cap on the files' total and on any one answer, in bytes; 0 or less caches nothing.
    std::function<int64_t()> diskCap;
    // The cap on the stored bodies kept in memory, in bytes; 0 or less (or none) keeps none.
    std::function<int64_t()> memoryCap;
    std::function<int32_t()> storeIndexAfter;  // seconds between periodic stores
    // Whether the host (the name, without port) may not be cached; asked outside the lock.
    std::function<bool(const std::string& host)> isRefused;
    // Client machines listed; the periodic store waits while there are any.
    std::function<int32_t()> clientCount;
    std::string server;  // "name/version" for the rebuilt headers
    std::function<CTime()> now = CTime::GetCurrentTime;
};

class CHttpCache {
  public:
    // Results of StoreResponse.
    enum Reason : int {
        kStored = 0,
        kNotCacheable = 7,
        kRefusedByEntry = 8,  // out of order, another transfer's entry, not newer, or too large
        kRefusedHost = 12,
        kHasQuery = 15,
    };
    // Where ServeRequest and TouchEntry leave the entry's last access time in the request (its
    // stored time goes to m_cacheTime), and the mark of the engine's own reads, which neither the
    // no-cache flag, If-Modified-Since nor Expires hold back.
    static constexpr size_t kLastAccessValue = 0;
    static constexpr size_t kInternalReadValue = 1;

    // Loads the index (or its backup).
    explicit CHttpCache(HttpCacheOptions options);
    // Stores the index when it changed.
    ~CHttpCache();
    CHttpCache(const CHttpCache&) = delete;
    CHttpCache& operator=(const CHttpCache&) = delete;

    // The host's key: the name, with ":port" unless the port is the scheme's default; empty when
    // the request names no host.
    static std::string HostKey(const CHttpHeader& request);

    // One piece of the answer (response.m_body, index m_chunkIndex) for the transfer
    // request.m_connectionId: kStored or the refusal's reason.
    int StoreResponse(CHttpHeader& request, CHttpHeader& response);
    // The transfer's answer ended: a complete one goes to disk, anything else is dropped; then the
    // cap is applied. 1 when stored. Another transfer's entry is left alone.
    int FinishRequest(CHttpHeader& request, bool complete);
    // Piece `piece` of the stored answer into `out` (the header before piece 0); 1 when served.
    // Without `out`, 1 when the entry's file is there. 0 with `current` 0: the browser's copy is
    // current.
    int ServeRequest(CHttpHeader& request, int piece, std::string* out, int& current);
    // Drops the transfer's entry that is still in memory; a stored entry stays.
    void ReleaseEntry(CHttpHeader& request);
    // The stored entry counts as stored now.
    void TouchEntry(CHttpHeader& request);

    // Stores the index when it changed, "StoreIndexAfter" seconds passed and no client is listed.
    void SaveIfDue();
    // Copies the index under the lock and writes the copy outside it.
    bool StoreIndex();
    // Empties the index in memory.
    void Clear();
    // Empties it and deletes everything below the cache folder, keeping the folder.
    void ClearAndReport();

    const std::string& Folder() const { return m_options.folder; }
    std::string IndexPath() const { return m_options.folder + m_options.indexName; }
    int64_t GetDiskTotal() const;
    bool IsDirty() const;
    int32_t GetLastError() const;
    // Every entry, in memory or on disk.
    size_t GetEntryCount() const;

  private:
    // The index's image, taken under the lock; the index counts as stored from here.
    std::string TakeIndexImage();
    // Empties the index in memory (lock held).
    void ForgetEntries();
    struct Place {
        CHttpHostCacheEntry* host = nullptr;
        CHttpCacheEntry* entry = nullptr;
    };
    Place Locate(const CHttpHeader& request) const;
    CHttpHostCacheEntry* AddHost(const std::string& key);
    // Out of its host, the age table and the totals, and deleted; its file goes when it lies on
    // disk (or `deleteFile` says so). The host stays even when left empty.
    void DropEntry(CHttpCacheEntry* entry, bool deleteFile);
    // Removes the host when it has no entries left; `deleteFolders` also removes its folder trees.
    void RemoveHostIfEmpty(CHttpHostCacheEntry* host, bool deleteFolders);
    void MoveToYoungEnd(CHttpCacheEntry* entry);
    const std::string& PathOf(CHttpCacheEntry& entry);
    // The answer's header for `length` bytes of body, dated now.
    std::string HeaderOf(CHttpCacheEntry& entry, int64_t length);
    // Keeps the stored entry's body in memory when it is small enough, making room by forgetting
    // the bodies of the entries stored or touched longest ago.
    void KeepBody(CHttpCacheEntry& entry, std::string body, int64_t cap);
    void ForgetBody(CHttpCacheEntry& entry);
    bool WriteBody(CHttpCacheEntry* entry);
    // Deletes the file and the folders it leaves empty, up to the cache folder.
    void DeleteFile(const std::string& path);
    void Trim(int64_t cap);
    void Serialize(CArchive& ar);
    int64_t Cap() const { return m_options.diskCap ? m_options.diskCap() : 0; }
    int64_t MemoryCap() const { return m_options.memoryCap ? m_options.memoryCap() : 0; }
    CTime Now() const { return m_options.now(); }

    HttpCacheOptions m_options;
    mutable CCriticalSection m_lock;
    std::mutex m_storing;
    CTime m_lastStore;
    int32_t m_lastError = 0;
    int32_t m_memoryTotal = 0;  // reserved; kept in the image
    int64_t m_diskTotal = 0;
    int64_t m_memoryInUse = 0;     // bytes held by entries still in memory
    int64_t m_bodiesInMemory = 0;  // bytes of the stored bodies kept in memory
    uint64_t m_lastSerial = 0;
    bool m_dirty = false;
    std::unordered_map<std::string, CHttpHostCacheEntry*> m_hostMap;
    std::vector<std::unique_ptr<CHttpHostCacheEntry>> m_hosts;
    CSortedObArray<CHttpCacheEntry, CTime> m_ageTable;
};
