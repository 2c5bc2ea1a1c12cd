// Collects the codes that safe loading and saving report while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/SafeSave.h"

class SafeSaveReports {
  public:
    SafeSaveReports() {
        safesave::SetHooks(
            {[this](uint32_t code, uint32_t, const std::string&) { m_codes.push_back(code); }, {}});
    }
    ~SafeSaveReports() { safesave::SetHooks({}); }
    SafeSaveReports(const SafeSaveReports&) = delete;
    SafeSaveReports& operator=(const SafeSaveReports&) = delete;

    std::vector<uint32_t> m_codes;
};
