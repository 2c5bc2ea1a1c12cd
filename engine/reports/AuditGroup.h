// What the web-usage reports take from one group of audit records (the events of one proxy
// connection): its span, whether an HTTP proxy service made it, the host, site and URL it went to,
// its last Traffic counts and whether it was a banned access or a bypass.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "shared/records/LogRecord.h"

struct WebNames {
    std::vector<std::string> services;       // names of the HTTP proxy services
    std::vector<std::string> reservedHosts;  // the proxy's own pseudo-hosts, lower-case
};

struct AuditGroup {
    CTime start;
    CTime end;
    bool web = false;
    std::string host;
    std::string site;
    std::string url;
    uint64_t bytes[4] = {};  // out to client, in from client, out to server, in from server
    bool banned = false;
    bool bypass = false;

    // Reads the group's records; false when `cancelled` turned true before the last.
    bool Read(const std::vector<const CLogRecord*>& records, const WebNames& names,
              const std::atomic<bool>& cancelled);

    // The four counts of a Traffic record; a field that is not a number counts 0.
    static void TrafficOf(const CLogRecord& record, uint64_t bytes[4]);

  private:
    void TakeHost(const std::string& host, const WebNames& names);
};
