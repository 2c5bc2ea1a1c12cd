// What the prefetcher asks of the engine. The settings are read at each use, so that a change over
// the configuration protocol takes effect for the next link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Types.h"

class CPrefetchPeers;

struct PrefetchLimits {
    int32_t maxThreads = 2;
    int32_t maxSocketsPerThread = 2;
    int32_t precacheDepth = 1;
    bool off = false;  // no disk for the cache: nothing is prefetched for browsers
};

// The first running HTTP proxy service; port 0 when none runs.
struct PrefetchProxy {
    std::string address = "127.0.0.1";
    UINT port = 0;
};

class IPrefetchContext {
  public:
    virtual ~IPrefetchContext() = default;

    virtual PrefetchLimits Limits() const = 0;
    // Read live from the settings, so asked only where a page's links are scanned: the limits are
    // asked for every page an answer passes.
    virtual bool LoadTextOnly() const = 0;
    virtual PrefetchProxy Proxy() const = 0;
    // No user traffic for the idle time.
    virtual bool IsIdle() const = 0;
    // The prefetch filters let the URL through.
    virtual bool IsAllowed(const std::string& url) const = 0;
    // The content rule of the page's host, for the user at the client machine, blocks
    // advertisements.
    virtual bool BlocksAds(const std::string& pageHost, const std::string& client) const = 0;
    // The ad database calls the link (on `linkHost`) an advertisement of the page's host.
    virtual bool IsAd(const std::string& pageHost, const std::string& linkHost,
                      const std::string& url) const = 0;
    // The server the client machine last reached (empty when none yet); nothing once the machine
    // is no longer known.
    virtual std::optional<std::string> ClientServer(const std::string& client) const = 0;
    virtual void SetClientServer(const std::string& client, const std::string& server) = 0;
    // The address the engine knows for the host (the host itself when it is an address); empty
    // when it knows none.
    virtual std::string AddressOf(const std::string& host) const = 0;
    virtual bool IsCacheRefused(const std::string& host) const = 0;
    virtual bool IsPrefetchRefused(const std::string& host) const = 0;
    // The cache holds the URL already.
    virtual bool IsCached(const std::string& url) const = 0;
    // A scheduled task's progress.
    virtual void ReportTask(uint32_t task, const std::string& text, int32_t code) = 0;
    virtual CPrefetchPeers& Peers() = 0;
};
