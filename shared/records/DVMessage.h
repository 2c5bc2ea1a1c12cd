// One received frame of the configuration protocol or the monitor protocol, parsed into its code,
// its second number, an optional sign and the text behind it. The raw payload (header text, its NUL
// and any archive image behind it) is kept whole for whoever creates a record from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CDVMessage {
  public:
    CDVMessage() = default;
    // Parses only inside the payload: a short one ("36", "58 16") leaves the missing parts empty.
    explicit CDVMessage(std::string_view payload);

    // First word and rest of the text, split at its first blank; both stay empty without a blank.
    void SplitText();

    // The header text: the payload up to its first NUL.
    std::string_view Header() const;

    int32_t m_code = 0;
    int32_t m_id = 0;  // an identity (printed with %u), a date or message-box flags, by code
    bool m_success = false;
    std::string m_text;  // up to the first NUL
    std::string m_firstWord;
    std::string m_rest;
    int32_t m_tag = 0;
    std::string m_raw;

    uint32_t Identity() const { return static_cast<uint32_t>(m_id); }
};
