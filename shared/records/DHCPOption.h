// One DHCP option that a server may send (RFC 2132): its number, name and value type from the
// server's option table, and one value slot per type; only an option that has a value is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CDHCPOption : public CDVObject {
    DECLARE_SERIAL(CDHCPOption)
  public:
    static constexpr uint32_t kSchema = 1;

    CDHCPOption() = default;
    // Type codes: "l" "L" "s" "S" "b" "B" signed and unsigned 32, 16 and 8 bits, "t" text, "I" one
    // address, "IA" a list of addresses, "IIA" a list of address pairs, "f" a flag.
    CDHCPOption(uint8_t number, std::string name, std::string type)
        : m_number(number), m_name(std::move(name)), m_type(std::move(type)) {}
    CDHCPOption(const CDHCPOption& source)
        : CDVObject(), m_number(source.m_number), m_name(source.m_name), m_type(source.m_type) {
        CopyFrom(source);
    }

    // The name, type and number are the table's, not the image's.
    void Serialize(CArchive& ar) override;

    uint8_t m_number = 0;
    std::string m_name;
    std::string m_type;
    int32_t m_hasValue = 0;
    uint32_t m_address = 0;
    std::vector<uint32_t> m_addresses;
    int32_t m_signed32 = 0;
    uint32_t m_unsigned32 = 0;
    int16_t m_signed16 = 0;
    uint16_t m_unsigned16 = 0;
    int8_t m_signed8 = 0;
    uint8_t m_unsigned8 = 0;
    std::string m_text;
    int32_t m_further = 0;
};
