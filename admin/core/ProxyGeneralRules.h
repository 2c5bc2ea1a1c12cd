// The General page's checks, in the order the page runs them: each field's range as typed, then the
// name, then the port range of a range mapping. The idle time-out goes back as it came unless its
// field was edited, so seconds shown rounded never change what is stored.
#pragma once

#include <cstdint>
#include <string>

#include "admin/core/ProxyPagePlan.h"
#include "admin/core/TrevalloStrings.h"

class CProxy;

struct GeneralInput {
    std::string name;
    std::string port;
    std::string lastPort;
    std::string timeOut;  // seconds
};

struct GeneralValues {
    int32_t port;
    int32_t lastPort;
    int32_t timeOut;  // ms
};

struct GeneralVerdict {
    enum class Kind { kAccept, kRefuse, kAsk };
    enum class Field { kNone, kName, kPort, kLastPort, kTimeOut };
    Kind kind = Kind::kAccept;
    Field field = Field::kNone;
    std::string text;
};

class CProxyGeneralRules {
  public:
    static constexpr const char* kNameBlank = trevallo::kNameBlank;
    static constexpr const char* kLastBelowFirst =
        "The last port cannot be lower than the first port.\nPlease enter a last port of at least %d.";
    static constexpr const char* kWideSpan =
        "The number of ports that you're mapping may require\na large amount of time to start and stop.  It "
        "is "
        "recommended\nto create several port mapping proxy servers, or reduce\nthe port span here.\n\nThe "
        "responsiveness of Brackenfold Trevallo user Interface\nmay be affected, such that changes in the "
        "server "
        "are\ndelayed.\n\nWould you like to use these port settings anyway?";  // 393
    static constexpr int32_t kWideSpanPorts = 50;
    static constexpr int32_t kMinTimeOut = 5;  // seconds
    static constexpr int32_t kMaxTimeOut = 60000;

    // Keeps the ports and time-out as the page opened on them.
    explicit CProxyGeneralRules(const CProxy& proxy);

    // What the time-out field shows: whole seconds.
    std::string ShownTimeOut() const;
    // The first refusal, else the span question when the span has just grown wide, else accept.
    GeneralVerdict Check(const GeneralInput& input) const;
    // The values to store once Check accepted (and the question, if any, was answered yes).
    GeneralValues Values(const GeneralInput& input) const;

  private:
    ProxyTraits m_traits;
    int32_t m_port;
    int32_t m_lastPort;
    int32_t m_timeOut;
};
