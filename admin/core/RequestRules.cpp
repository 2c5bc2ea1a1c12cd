/*
 * Works out what the Activity list shows, and how it sorts, from the fields of one request header.
 * Small static readers classify the request and pick its byte counts; the text, image and
 * comparison methods are built on them, so a row's columns agree about what kind of request it is.
 * The order of the tests matters: scheduled comes before prefetch, and both before anything else.
 * Nothing is stored between calls.
 */
#include "admin/core/RequestRules.h"

#include <QString>
#include <algorithm>

#include "admin/core/TextHelpers.h"
#include "admin/core/UpdateHints.h"
#include "shared/records/HttpHeader.h"

namespace {

// Of the header's eight cache values: 1 answered by the engine itself, 2 a relayed connection, 4 and
// 5 its encryption towards the server and the client, 6 and 7 its bytes sent and received.
constexpr size_t kAnsweredValue = 1;
constexpr size_t kRelayValue = 2;
constexpr size_t kSslToServerValue = 4;
constexpr size_t kSslToClientValue = 5;
constexpr size_t kSentValue = 6;
constexpr size_t kReceivedValue = 7;

// An unchecked downcast: the list must hand these rules CHttpHeader records only.
const CHttpHeader& AsHeader(const CDVObject& record) {
    return static_cast<const CHttpHeader&>(record);
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

// Compares instead of subtracting, so large 64-bit values cannot overflow or be cut down to an
// int.
template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

const std::vector<ListColumn>& CRequestRules::Columns() const {
    static const std::vector<ListColumn> columns = {
        {"Command", 60, 15},
        {"Type", 45, 13},
        {"Host", 120, 16},
        {"Requested By", 90, 17},
        {"Bytes - % Complete", 120, 18},
        {"Path", 250, 19},
    };
    return columns;
}

ListHints CRequestRules::Hints() const {
    return {HINT_REQUEST_ADDED, HINT_REQUEST_REMOVED, HINT_REQUEST_CHANGED};
}

bool CRequestRules::IsScheduled(const CHttpHeader& h) {
    return h.m_schedulerItem.present != 0;
}

// Either depth being present is enough, whatever its value.
bool CRequestRules::IsPrefetch(const CHttpHeader& h) {
    return h.m_precacheDepth.present != 0 || h.m_precacheMaxDepth.present != 0;
}

bool CRequestRules::IsTunnel(const CHttpHeader& h) {
    return h.m_cacheValues[kRelayValue] != 0;
}

int64_t CRequestRules::BytesSent(const CHttpHeader& h) {
    // Going through uint32_t keeps a count of 2^31 or more positive when it is widened to 64 bits.
    return static_cast<uint32_t>(h.m_cacheValues[kSentValue]);
}

// A tunnel's count comes from the cache values, any other request's from the header's own counter.
int64_t CRequestRules::BytesReceived(const CHttpHeader& h) {
    if (IsTunnel(h)) return static_cast<uint32_t>(h.m_cacheValues[kReceivedValue]);
    return h.m_bytesReceived;
}

int64_t CRequestRules::Length(const CHttpHeader& h) {
    // A stream's answer names its length in the expected length instead.
    return h.m_contentLength > 0 ? h.m_contentLength : h.m_expectedLength;
}

std::string CRequestRules::TypeText(const CHttpHeader& h) {
    size_t end = h.m_scheme.find("://");
    if (end != std::string::npos) return h.m_scheme.substr(0, end);
    // Only a browser's CONNECT comes without a scheme; a SOCKS relay is connected with its protocol named.
    if (h.m_scheme.empty() && h.m_method == "CONNECT") return "SSL";
    return h.m_scheme;
}

// The first match wins, so a scheduled or prefetched request shows that origin even when it also
// carries a user name. RequesterImage tests in the same order, and the two must stay in step.
std::string CRequestRules::RequesterText(const CHttpHeader& h) {
    if (IsScheduled(h)) return "Scheduler";
    if (IsPrefetch(h)) return "Prefetch";
    if (!h.m_userName.empty()) return h.m_userName + " (" + h.m_clientAddress + ")";
    return h.m_clientAddress;
}

std::string CRequestRules::BytesText(const CHttpHeader& h) {
    // A tunnel is shown as two running counts, without a percentage, even if a length is set.
    if (IsTunnel(h))
        return "Out: " + trevallo::FormatByteCount(BytesSent(h)) +
               "; In: " + trevallo::FormatByteCount(BytesReceived(h));
    int64_t length = Length(h);
    // Also guards the division below against a length of 0.
    if (length <= 0) return "Unknown";
    // 512 bytes received of 2048 give 25 percent. The multiplication is done in floating point, so
    // it cannot overflow an integer.
    double percent = static_cast<double>(BytesReceived(h)) * 100.0 / static_cast<double>(length);
    return trevallo::FormatGroupedDouble(percent, 1) + "% of " + trevallo::FormatByteCount(length);
}

// The first match decides: a request answered by the engine keeps image 10 even if the relay value
// is set too. A tunnel's image then depends on which of its two sides is encrypted, and a CONNECT
// that is not yet marked as a tunnel shares the unencrypted tunnel's image.
int32_t CRequestRules::RowImage(const CHttpHeader& h) {
    if (IsScheduled(h)) return 3;
    if (IsPrefetch(h)) return 1;
    if (h.m_cacheValues[kAnsweredValue] != 0) return 10;
    if (IsTunnel(h)) {
        bool toServer = h.m_cacheValues[kSslToServerValue] != 0;
        bool toClient = h.m_cacheValues[kSslToClientValue] != 0;
        if (toServer && toClient) return 9;
        if (toServer) return 11;
        if (toClient) return 12;
        return 2;
    }
    return h.m_method == "CONNECT" ? 2 : 0;
}

int32_t CRequestRules::RequesterImage(const CHttpHeader& h) {
    if (IsScheduled(h)) return 5;
    if (IsPrefetch(h)) return 6;
    if (!h.m_userName.empty()) return h.m_userFlag ? 8 : 7;
    return 4;
}

// Images 13 to 29 form a progress scale with a step of 6.25 percent: 50 percent gives 13 + 8 = 21,
// and just under 99 gives 13 + 15 = 28. From 99 percent on the last image is used, and an unknown
// length stays at the first.
int32_t CRequestRules::BytesImage(const CHttpHeader& h) {
    int64_t length = Length(h);
    if (length <= 0) return 13;
    double percent = static_cast<double>(BytesReceived(h)) * 100.0 / static_cast<double>(length);
    if (percent >= 99.0) return 29;
    return 13 + static_cast<int32_t>(std::min(percent, 99.0) / 6.25);
}

// Sorts a tunnel by what it has moved both ways, but any other request by its full length, not by
// what has arrived so far.
int64_t CRequestRules::BytesValue(const CHttpHeader& h) {
    return IsTunnel(h) ? BytesSent(h) + BytesReceived(h) : Length(h);
}

std::string CRequestRules::Text(const CDVObject& record, int column) const {
    const CHttpHeader& h = AsHeader(record);
    switch (column) {
        case kCommand:
            return h.m_method;
        case kType:
            return TypeText(h);
        case kHost:
            return h.m_host.value;
        case kRequester:
            return RequesterText(h);
        case kBytes:
            return BytesText(h);
        case kPath:
            return h.m_path;
        default:
            return {};
    }
}

int32_t CRequestRules::Image(const CDVObject& record, int column) const {
    const CHttpHeader& h = AsHeader(record);
    switch (column) {
        case kCommand:
            return RowImage(h);
        case kRequester:
            return RequesterImage(h);
        case kBytes:
            return BytesImage(h);
        case kPath:
            return kFileImage;
        default:
            // The type and host columns have no image, which -1 stands for.
            return -1;
    }
}

// Text columns compare the text as shown, ignoring case, and fall back to the command when equal.
int CRequestRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CHttpHeader& x = AsHeader(a);
    const CHttpHeader& y = AsHeader(b);
    int result = 0;
    switch (column) {
        case kType:
            result = CompareNoCase(TypeText(x), TypeText(y));
            break;
        case kHost:
            result = CompareNoCase(x.m_host.value, y.m_host.value);
            break;
        case kRequester:
            result = CompareNoCase(RequesterText(x), RequesterText(y));
            break;
        case kPath:
            result = CompareNoCase(x.m_path, y.m_path);
            break;
        case kBytes:
            // Larger transfers first, and no tie-break.
            return Sign(BytesValue(y), BytesValue(x));
        default:
            // The command column lands here, as does any unknown column.
            return CompareNoCase(x.m_method, y.m_method);
    }
    return result != 0 ? result : CompareNoCase(x.m_method, y.m_method);
}
