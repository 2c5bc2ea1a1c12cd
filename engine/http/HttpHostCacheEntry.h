// One host of the HTTP cache: its entries, by URL key in one map for http and one for ftp://, and
// the disk total of their files. The host key is the host name, followed by ":port" when the port
// is not the scheme's default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/http/HttpCacheEntry.h"
#include "platform/Archive.h"

class CHttpHostCacheEntry : public CObject {
    DECLARE_SERIAL(CHttpHostCacheEntry)
  public:
    static constexpr int32_t kVersion = 1;

    void Serialize(CArchive& ar) override;

    // The host's folder name below the cache folder: ':' written "%3a". Empty for a key that
    // cannot name a folder of its own there ("", ".", "..", separators or control bytes).
    static std::string FolderName(std::string_view hostKey);

    CHttpCacheEntry* Find(const std::string& urlKey, bool ftp) const;
    // Takes the entry into its map and the array, as its owner.
    CHttpCacheEntry* Add(std::unique_ptr<CHttpCacheEntry> entry);
    // Out of its map and the array; the caller deletes it.
    std::unique_ptr<CHttpCacheEntry> Remove(CHttpCacheEntry* entry);
    // After loading: owners set, maps filled from the array (a repeated key keeps the first
    // entry), the disk total summed from the entries.
    void Register();
    bool IsEmpty() const { return m_entries.empty(); }
    // The entries that lie on disk: only they go to the index.
    size_t StoredCount() const;
    const std::vector<std::unique_ptr<CHttpCacheEntry>>& Entries() const { return m_entries; }

    std::string m_host;
    std::string m_serverAddress;  // of the last answer stored for the host
    int32_t m_memoryTotal = 0;    // reserved; kept in the image
    int64_t m_diskTotal = 0;

  private:
    using Map = std::unordered_map<std::string, CHttpCacheEntry*>;
    Map& MapFor(bool ftp) { return ftp ? m_ftp : m_http; }
    const Map& MapFor(bool ftp) const { return ftp ? m_ftp : m_http; }

    Map m_http;
    Map m_ftp;
    std::vector<std::unique_ptr<CHttpCacheEntry>> m_entries;
};
