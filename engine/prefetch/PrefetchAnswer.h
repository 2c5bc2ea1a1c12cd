// What a prefetch socket reads of its answer: the header (joined over reads), the status, the
// announced length and a redirect's Location, then the body's bytes counted until the length is
// reached or, without one, until the proxy closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CPrefetchAnswer {
  public:
    // A header larger than this is taken as no answer.
    static constexpr size_t kMaxHeader = 64 * 1024;

    // Returns false once the answer is complete or unreadable: nothing more is wanted.
    bool Feed(std::string_view bytes);
    // The proxy closed: an answer without a length ends here.
    void OnClose();

    bool HeaderDone() const { return m_headerDone; }
    bool Complete() const { return m_complete; }
    bool Bad() const { return m_bad; }
    int32_t Status() const { return m_status; }
    int64_t ContentLength() const { return m_contentLength; }
    int64_t BodyBytes() const { return m_bodyBytes; }
    // A 301 or 302's target as sent.
    const std::string& Location() const { return m_location; }

  private:
    void ReadHeader(std::string_view header);

    std::string m_header;
    bool m_headerDone = false;
    bool m_complete = false;
    bool m_bad = false;
    int32_t m_status = 0;
    int64_t m_contentLength = -1;
    int64_t m_bodyBytes = 0;
    std::string m_location;
};

// A redirect's Location made absolute against the request's URL; empty when it is not one to
// follow (another scheme than "http:").
std::string AbsoluteLocation(const std::string& location, const std::string& requestUrl);
