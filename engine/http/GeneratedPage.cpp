/*
 * Writes the proxy's own answers, each as one string. BuildGeneratedPage gathers the status text,
 * product name and version, has BuildPageBody make the HTML, and puts a header with the body's
 * length before it. Status texts come from the string table, which GetHttpStatusText fills with
 * this file's rows before it looks one up.
 */
#include "engine/http/GeneratedPage.h"

#include <mutex>

#include "engine/rules/EngineStrings.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "platform/Time.h"
#include "shared/records/HttpHeaderText.h"

namespace {

constexpr uint32_t kStatusTextBase = 1000;

const StringTableEntry kStatusTexts[] = {
    {1200, "OK"},
    {1201, "Created"},
    {1202, "Accepted"},
    {1204, "No Content"},
    {1301, "Moved Permanently"},
    {1302, "Moved Temporarily"},
    {1304, "Not Modified"},
    {1400, "Bad Request"},
    {1401, "Unauthorized"},
    {1403, "Forbidden"},
    {1404, "Not Found"},
    {1431, "Request Header Fields Too Large"},
    {1500, "Internal Server Error"},
    {1501, "Not Implemented"},
    {1502, "Bad Gateway"},
    {1503, "Service Unavailable"},
};

// Safe to call before every lookup: call_once registers the rows a single time, and a thread
// arriving meanwhile waits until they are in.
void RegisterStatusTexts() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterStrings(kStatusTexts); });
}

std::string ProductName() {
    return LoadString(IDS_APP_NAME);
}

}  // namespace

std::string GetHttpStatusText(int32_t status) {
    RegisterStatusTexts();
    // Zero and negative values skip the lookup; as an unsigned sum, -1 would wrap round to id 999,
    // outside the status texts.
    std::string text =
        status > 0 ? LoadString(static_cast<uint32_t>(status) + kStatusTextBase) : std::string();
    return text.empty() ? "Unknown Error" : text;
}

std::string ServerName() {
    return ProductName() + "/" + EngineFileVersion();
}

std::string BuildPageBody(const GeneratedPage& page) {
    std::string body =
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
        "<html>\r\n\r\n<head>\r\n<meta http-equiv=\"Content-Type\"\r\n"
        "content=\"text/html; charset=iso-8859-1\">\r\n"
        "<BODY bgcolor=\"white\">\r\n";
    body += Format("<title>%s</title>\r\n", ProductName().c_str());
    body += "</head><body>\r\n\r\n";
    // A 200 page has no status heading, and so no rule between heading and message either.
    if (page.status != 200)
        body += Format("<H1>%d ", page.status) + GetHttpStatusText(page.status) + "</H1>\r\n";
    // A message id wins over messageText. The texts go in as HTML, unescaped, which lets extraText
    // carry a form; whoever fills the page escapes what must show literally.
    std::string message = page.messageId ? LoadString(page.messageId) : page.messageText;
    if (page.messageId || !page.messageText.empty()) {
        if (page.status != 200) body += "\r\n<HR>";
        body += message + "\r\n\r\n";
    }
    if (!page.extraText.empty()) body += "\r\n<br>" + page.extraText + "\r\n\r\n";
    if (!page.adminText.empty())
        body +=
            "\r\n<HR>\r\n<strong>System Administrator:<br></strong>\r\n" + page.adminText + "\r\n\r\n\r\n";
    return body + "</html></body>";
}

std::string BuildGeneratedPage(const GeneratedPage& page) {
    // One clock reading serves all date lines, so Expires equals the time of writing and the page
    // is stale at once.
    std::string now = http::FormatHttpDate(http::ToGmtFields(CTime::GetCurrentTime()));
    std::string product = ProductName();
    std::string version = EngineFileVersion();
    std::string statusText = GetHttpStatusText(page.status);
    // A 304 answer has no body in HTTP, so this returns before one is built and the page's texts
    // go unused.
    if (page.status == 304) {
        return Format(
            "HTTP/1.0 %d %s\r\nServer: %s/%s\r\nContent-type: text/html\r\nPragma: no-cache\r\n"
            "Cache-Control: no-cache\r\nExpires: %s\r\nDate: %s\r\nContent-length: %d\r\n\r\n",
            page.status, statusText.c_str(), product.c_str(), version.c_str(), now.c_str(), now.c_str(), 0);
    }
    // Built before the header, which needs its size in bytes. It is appended after formatting, so
    // a '%' in it is not taken for a directive.
    std::string body = BuildPageBody(page);
    return Format(
               "HTTP/1.0 %d %s\r\nServer: %s/%s\r\nContent-type: text/html\r\nPragma: no-cache\r\n"
               "Cache-Control: no-cache\r\nExpires: %s\r\nLast-modified: %s\r\nContent-length: %d\r\n\r\n",
               page.status, statusText.c_str(), product.c_str(), version.c_str(), now.c_str(), now.c_str(),
               static_cast<int>(body.size())) +
           body;
}
