// The Activity list's rules: one row per request in progress (CHttpHeader records).
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/ListRules.h"

class CHttpHeader;

class CRequestRules : public CListRules {
  public:
    enum Column { kCommand, kType, kHost, kRequester, kBytes, kPath };

    const char* ListName() const override { return "Requests List"; }
    int32_t DefaultKind() const override { return 15; }
    int32_t HelpId() const override { return help_id::kRequestsList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;

    // The parts of a request these rules read.
    static bool IsScheduled(const CHttpHeader& h);
    static bool IsPrefetch(const CHttpHeader& h);
    // A relayed connection (socket proxy, port mapping) counts bytes both ways.
    static bool IsTunnel(const CHttpHeader& h);
    static int64_t BytesSent(const CHttpHeader& h);
    static int64_t BytesReceived(const CHttpHeader& h);
    // The answer's length; <= 0 when unknown.
    static int64_t Length(const CHttpHeader& h);

    static std::string TypeText(const CHttpHeader& h);
    static std::string RequesterText(const CHttpHeader& h);
    static std::string BytesText(const CHttpHeader& h);
    static int32_t RowImage(const CHttpHeader& h);
    static int32_t RequesterImage(const CHttpHeader& h);
    static int32_t BytesImage(const CHttpHeader& h);
    // The value "by Bytes Transferred" orders by.
    static int64_t BytesValue(const CHttpHeader& h);
};
