// One cached answer of one host: while its transfer runs, the raw pieces in memory; once stored, a
// body file below the cache folder and the values that rebuild its header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http/HttpRespCacheEntry.h"
#include "platform/Archive.h"
#include "platform/Time.h"

class CHttpHeader;
class CHttpHostCacheEntry;

class CHttpCacheEntry : public CObject {
    DECLARE_SERIAL(CHttpCacheEntry)
  public:
    static constexpr int32_t kVersion = 8;
    static constexpr std::string_view kRootFileName = "!!!!!!!_root_file_!!!!!!!.html";
    // A body path this long or longer is never written or read.
    static constexpr size_t kMaxPath = 260;
    static constexpr size_t kPieceSize = 4096;

    CHttpCacheEntry();

    // Written with version 8; older versions load with the later fields at their defaults.
    void Serialize(CArchive& ar) override;

    // The URL key of a request path: every "/../" that has a '/' before it takes the step before
    // it along, then every "/./" becomes "/".
    static std::string NormalizeUrl(std::string_view path);
    // The body's place below the cache folder, '/' separated: "FTP/" for ftp, the host's folder,
    // the key's folders, the file name. Empty when the host or key cannot name a place inside the
    // cache folder.
    std::string RelativePath() const;
    // Cache folder + relative path; empty when there is none or it is kMaxPath long or longer.
    std::string FilePath(const std::string& cacheFolder) const;

    bool IsMoved() const { return m_status == 301 || m_status == 302; }
    // Appends a piece of the answer; false when its index is not the next one. The first piece
    // also gives the values of the header.
    bool AddPiece(const CHttpHeader& response);
    // The bytes held in memory.
    int64_t MemoryBytes() const { return m_memoryBytes; }
    // Forgets the pieces.
    void FreePieces();
    // The body as it lies in the pieces, without the header bytes, part by part.
    template <class Sink>
    void ForEachBodyPart(Sink sink) const {
        size_t skip = static_cast<size_t>(m_headerLength);
        for (const auto& piece : m_pieces) {
            std::string_view data = piece->m_data;
            size_t from = skip < data.size() ? skip : data.size();
            skip -= from;
            if (from < data.size()) sink(data.substr(from));
        }
    }

    // The header rebuilt for an answer from disk; `server` is "name/version". It is built in two
    // parts, before and after the answer's own time, so that one build serves every answer.
    struct BuiltHeader {
        std::string beforeDate, afterDate;
    };
    BuiltHeader BuildHeader(int64_t contentLength, const std::string& server) const;
    // The page of a 301 or 302 answer.
    std::string BuildMovedPage() const;

    CTime m_storedTime;  // the age table's key: creation, storing, touching
    CTime m_lastAccess;
    std::vector<std::unique_ptr<CHttpRespCacheEntry>> m_pieces;
    std::string m_urlKey;
    int32_t m_onDisk = 0;
    CTime m_lastModified;  // a GMT clock reading
    CHttpHostCacheEntry* m_owner = nullptr;
    int32_t m_headerLength = 0;
    std::string m_contentType = "text/html";
    std::string m_cookie;
    int32_t m_reserved = 0;
    uint32_t m_diskSize = 0;
    int32_t m_status = 200;
    std::string m_location;  // 301 and 302 only
    CTime m_expires;         // a GMT clock reading
    int32_t m_hasExpires = 0;
    int32_t m_noCache = 0;
    int32_t m_ftp = 0;

    // Not in the image: the transfer (connection identity) that fills the entry while in memory,
    // and the entry's place in its host's array.
    uint32_t m_transfer = 0;
    size_t m_slot = 0;
    // Not in the image either, for stored entries: which storing this is (a replaced entry's
    // successor has another), the body kept in memory so that a hit reads no file, the header
    // rebuilt for m_builtLength bytes (-1: none yet) and the body file's path once found.
    uint64_t m_serial = 0;
    std::optional<std::string> m_body;
    BuiltHeader m_builtHeader;
    int64_t m_builtLength = -1;
    std::optional<std::string> m_filePath;

  private:
    int64_t m_memoryBytes = 0;
};
