// What the configuration server does with each request code of an authorised connection: a
// handler per code. The engine's components register here, code by code or a whole record family
// at once (ConfigFamily.h).
//
// Registration and dispatch happen on the engine's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

struct ConfigRequest;

class CConfigCodeTable {
  public:
    using Handler = std::function<void(const ConfigRequest& request)>;

    // A later registration of a code replaces the earlier one.
    void Register(int32_t code, Handler handler);
    // Null for a code nobody registered: such requests are ignored.
    const Handler* Find(int32_t code) const;

  private:
    std::map<int32_t, Handler> m_handlers;
};
