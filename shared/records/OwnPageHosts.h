// The reserved host names of the proxy's own pages: no real server answers under them. Clients
// that point users at those pages (the set-up's launchers) name them too.
#pragma once

namespace www {

inline constexpr const char* kPageHost = "proxy.brackenfold.invalid";
inline constexpr const char* kAuditHost = "audit.brackenfold.invalid";
inline constexpr const char* kLogHost = "log.brackenfold.invalid";

}  // namespace www
