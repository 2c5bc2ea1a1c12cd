/*
 * Decides whether a request is banned, letting approvals override bans; without a site list the
 * host's marks alone decide.
 */
#include "engine/http/SiteDecision.h"

#include "engine/rules/Sites.h"

bool IsRequestBanned(const CSites* sites, const SiteRequest& r) {
    bool banned = r.hostBanned || (sites && sites->IsBannedUrl(r.url, r.user));
    if (!banned || !sites) return banned;
    // An empty Referer is skipped, so it cannot approve anything.
    bool approved = sites->IsApprovedUrl(r.url, r.user) ||
                    (!r.referer.empty() && sites->IsApprovedUrl(r.referer, r.user)) ||
                    sites->IsApprovedHost(r.host, r.user) ||
                    (!r.referer.empty() && sites->IsApprovedHost(r.referer, r.user));
    return !approved;
}
