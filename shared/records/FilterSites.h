// The content-filter rules: one default rule for all sites and the rules of single sites, as one
// image (the ".FilterSites" data file, and inside every HTTP service).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/records/FilterSite.h"

class CFilterSites : public CObject {
  public:
    static constexpr uint32_t kSchema = 1;

    // The default rule starts with advertisements and the five word lists on, everything else off,
    // and its selections without the use-default-selection switch.
    CFilterSites();
    CFilterSites(const CFilterSites&) = delete;
    CFilterSites& operator=(const CFilterSites&) = delete;

    void Serialize(CArchive& ar) override;

    CFilterSite m_default;
    std::vector<std::unique_ptr<CFilterSite>> m_rules;
};
