// What the web-usage reports take from one group of audit records (the events of one proxy
// connection): its span, whether an HTTP proxy service made it, the host, site and URL it went to,
// its last Traffic counts and whether it was a banned access or a bypass.
#pragma once

#include <cstddef>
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
    size_t records = 0;

    // Takes the group's next record.
    void Add(const CLogRecord& record, const WebNames& names);
    // The heap bytes the group holds beside itself.
    size_t HeldBytes() const { return host.capacity() + site.capacity() + url.capacity(); }

    // The four counts of a Traffic record; a field that is not a number counts 0.
    static void TrafficOf(const CLogRecord& record, uint64_t bytes[4]);

  private:
    void TakeHost(const std::string& host, const WebNames& names);
};
