// One URL filter: a wildcard pattern of the prefetch filters or of the always-check filters.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CFilter : public CDVObject {
    DECLARE_SERIAL(CFilter)
  public:
    static constexpr int32_t kSchema = 1;

    CFilter() = default;
    explicit CFilter(std::string pattern) : m_pattern(std::move(pattern)) {}
    CFilter(const CFilter& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::string m_pattern;
};
