/*
 * Folds a connection's audit records into one summary, record by record. Add widens the time span,
 * then the event kind decides which fields are read. A server connect or a bypass sets the host
 * and site outright, while a request or banned access fills them just when no site is known yet.
 */
#include "engine/reports/AuditGroup.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

#include "engine/reports/SiteKey.h"
#include "shared/records/LogEvent.h"

namespace {
uint64_t CountOf(const std::string& field) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars leaves `value` untouched on overflow, so without this line a count too large for
    // 64 bits would read as 0 instead of the maximum.
    if (error == std::errc::result_out_of_range) return UINT64_MAX;
    // Leading digits suffice: "12x" counts 12, while an empty field or "-5" counts 0.
    return error == std::errc() ? value : 0;
}
}  // namespace

void AuditGroup::TrafficOf(const CLogRecord& record, uint64_t bytes[4]) {
    for (int n = 0; n < 4; ++n)
        bytes[n] = CountOf(record.GetField(n));
}

void AuditGroup::TakeHost(const std::string& plainHost, const WebNames& names) {
    host = plainHost;
    site = SiteKeyOf(host, names.reservedHosts);
}

void AuditGroup::Add(const CLogRecord& record, const WebNames& names) {
    start = records == 0 ? record.m_time : std::min(start, record.m_time);
    end = records == 0 ? record.m_time : std::max(end, record.m_time);
    ++records;
    const std::string& first = record.GetField(0);
    switch (record.m_event) {
        case kLogCreated:
            web = std::any_of(names.services.begin(), names.services.end(), [&](const std::string& name) {
                return strcasecmp(name.c_str(), first.c_str()) == 0;
            });
            break;
        case kLogServerConnect:
            TakeHost(PlainHost(record.GetField(3)), names);
            break;
        case kLogRequest:
            if (site.empty()) TakeHost(HostOfUrl(first), names);
            url = first;
            break;
        case kLogTraffic:
            TrafficOf(record, bytes);
            break;
        case kLogBannedAccess:
            banned = true;
            if (site.empty()) TakeHost(HostOfUrl(first), names);
            break;
        case kLogBypassBannedSite:
            bypass = true;
            TakeHost(HostOfUrl(first), names);
            break;
        default:
            break;
    }
}
