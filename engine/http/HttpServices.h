// The HTTP proxy service that this library serves.
#pragma once

class CProxyServiceFactory;
class IHttpCacheContext;

// Every HTTP service stores to and serves from `cache`.
void RegisterHttpServices(CProxyServiceFactory& factory, IHttpCacheContext& cache);
