// One received piece of an answer (header and body bytes as they came), held while its cache entry
// lives in memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Archive.h"

class CHttpRespCacheEntry : public CObject {
    DECLARE_SERIAL(CHttpRespCacheEntry)
  public:
    static constexpr int32_t kVersion = 1;

    CHttpRespCacheEntry() = default;
    explicit CHttpRespCacheEntry(std::string data) : m_data(std::move(data)) {}

    // A version number only: the bytes never go to the index.
    void Serialize(CArchive& ar) override;

    std::string m_data;
};
