// What the HTTP proxy asks of the engine beyond what every service may: its HTTP cache.
#pragma once

#include <string>

#include "engine/services/ServiceContext.h"

class CDalvantoSocket;
class CHttpHeader;

// The HTTP cache's calls (see CEngineApp).
class IHttpCacheContext {
  public:
    virtual ~IHttpCacheContext() = default;

    virtual int StoreResponse(CHttpHeader& request, CHttpHeader& response) = 0;
    virtual int ServeFromCache(CDalvantoSocket* client, CHttpHeader& request, int piece, std::string* out,
                               int& current) = 0;
    virtual void OnResponseCompleted(CHttpHeader& request, bool complete) = 0;
    virtual void ReleaseCacheEntry(CHttpHeader& request) = 0;
    virtual void TouchCacheEntry(CHttpHeader& request) = 0;
};

struct HttpServiceContext : ServiceContext {
    IHttpCacheContext& cache;
};
