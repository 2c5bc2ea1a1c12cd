// A dial-up phone-book entry with the credentials the monitor engine dials it with. The password
// travels in plain text.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CDodEntry : public CDVObject {
    DECLARE_SERIAL(CDodEntry)
  public:
    static constexpr uint32_t kSchema = 1;

    CDodEntry() = default;
    CDodEntry(std::string entryName, std::string userName, std::string password, std::string domain,
              std::string callbackNumber);
    CDodEntry(const CDodEntry& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::string m_entryName;
    std::string m_userName;
    std::string m_password;
    std::string m_domain;
    std::string m_callbackNumber;
};
