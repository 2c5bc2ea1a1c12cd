// A service whose protocol this engine does not serve yet: it stays in the data file and is not
// started; the host hears of it once.
#pragma once

#include "engine/services/ProxyService.h"

class CDormantService : public CProxyService {
  public:
    using CProxyService::CProxyService;

    BOOL Start() override;

  private:
    bool m_reported = false;
};
