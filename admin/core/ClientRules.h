// The Current Users list's rules: one row per client computer seen lately (CClientConnection).
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/ListRules.h"

class CClientConnection;

class CClientRules : public CListRules {
  public:
    enum Column { kAddress, kUser, kCreated, kLastAccessed };

    const char* ListName() const override { return "Active Clients List"; }
    int32_t DefaultKind() const override { return 1; }
    int32_t HelpId() const override { return help_id::kActiveClientsList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;

    static std::string AddressText(const CClientConnection& c);
    static std::string UserText(const CClientConnection& c);
    // A user who logged in, and one found by the computer's address.
    static bool IsLoggedIn(const CClientConnection& c);
    static bool IsKnown(const CClientConnection& c);
    // The engine's own requesters (prefetch, scheduler).
    static bool IsEngine(const CClientConnection& c);
};
