/*
 * Builds the HTML pages and bare HTTP headers the proxy answers with on its own hosts, as plain
 * strings with no state kept between calls. The login, message and change-password pages go
 * through Page, which frames them with two linked logos, while the banned and file-missing pages
 * fill a GeneratedPage themselves and show none. Each form carries the URL the browser asked for
 * in a hidden field, so that it comes back with the post.
 */
#include "engine/http/OwnPages.h"

#include <strings.h>

#include <cstring>

#include "engine/http/GeneratedPage.h"
#include "engine/http/OwnPageInput.h"
#include "engine/http/OwnPictures.h"
#include "engine/http/WWWTexts.h"
#include "platform/Format.h"
#include "shared/records/WWWProxy.h"

namespace www {

namespace {

// The lengths are compared first because a string_view need not end in a NUL, and so that a longer
// host that merely starts with the reserved name does not match. Case is ignored, but a host with
// a port or a trailing dot is a different host here.
bool SameHost(std::string_view host, const char* reserved) {
    size_t length = strlen(reserved);
    return host.size() == length && strncasecmp(host.data(), reserved, length) == 0;
}

std::string Picture(const char* site, const char* name) {
    return Format("<a href=\"%s\"><img src=\"%s\" border=\"0\"></a>", site,
                  PageHostUrl(std::string("/Files/") + name).c_str());
}

std::string PageHeader() {
    return Picture("http://www.brackenfold.example/", kProductLogoName) + "\r\n<HR>\r\n";
}

std::string PageFooter() {
    return "\r\n<HR>\r\n" + Picture("http://www.quobrelsoft.example/", kMakerLogoName);
}

// Only the value is escaped, since it may hold a user's input inside a quoted attribute; label and
// name go in as they are and must be fixed texts.
std::string TextField(const char* label, const char* name, const std::string& value) {
    return Format(
        "<tr><td>%s</td><td><input type=\"text\" name=\"%s\" maxlength=\"40\" size=\"20\" "
        "value=\"%s\"></td></tr>\r\n",
        label, name, EscapeHtml(value).c_str());
}

// The value is always empty, so no password is ever written into a page. The size changes only the
// visible width; the input limit stays at 20 characters.
std::string PasswordField(const char* label, const char* name, int size = 20) {
    return Format(
        "<tr><td>%s</td><td><input type=\"password\" name=\"%s\" maxlength=\"20\" size=\"%d\" "
        "value=\"\"></td></tr>\r\n",
        label, name, size);
}

// One form named "Logon", its fields in a table 460 pixels wide, the asked-for URL hidden.
std::string Form(const char* action, const std::string& fields, const std::string& url, const char* submit) {
    // The fields are appended as finished table rows, so their values must be escaped already. The
    // URL is escaped here, or a quote in it would end the hidden field's attribute early.
    return Format("<form name=\"Logon\" method=\"POST\" action=\"%s\">\r\n<table width=\"460\">\r\n",
                  PageHostUrl(action).c_str()) +
           fields +
           Format(
               "<tr><td></td><td><input type=\"hidden\" name=\"URL\" value=\"%s\">"
               "<input type=\"submit\" value=\"%s\"></td></tr>\r\n</table>\r\n</form>\r\n",
               EscapeHtml(url).c_str(), submit);
}

// The header goes before the message and the footer after the extra text, so a form passed as
// extra stands between the two rules.
std::string Page(const std::string& adminText, int32_t status, const std::string& message,
                 const std::string& extra) {
    GeneratedPage page;
    page.adminText = adminText;
    page.status = status;
    page.messageText = PageHeader() + message;
    page.extraText = extra + PageFooter();
    return BuildGeneratedPage(page);
}

}  // namespace

OwnHost OwnHostOf(std::string_view host) {
    if (SameHost(host, kPageHost)) return OwnHost::page;
    if (SameHost(host, kAuditHost)) return OwnHost::audit;
    if (SameHost(host, kLogHost)) return OwnHost::log;
    return OwnHost::none;
}

std::string PageHostUrl(std::string_view path) {
    return std::string("http://") + kPageHost + std::string(path);
}

// Here `asked` changes only the sentence above the form; the form and the status 200 are the same
// either way.
std::string LoginPage(const std::string& adminText, const std::string& url, bool asked) {
    std::string fields = TextField("User ID:", "UserID", "") + PasswordField("Password:", "Password");
    return Page(adminText, 200, asked ? kLoginAskedText : kLoginNeededText,
                Form("/login", fields, url, "Login"));
}

std::string MessagePage(const std::string& adminText, const std::string& message) {
    return Page(adminText, 200, message, "");
}

std::string ChangePasswordPage(const std::string& adminText, const std::string& url,
                               const std::string& presetUser) {
    // The old password is never sent back to the browser.
    std::string fields =
        TextField("User ID:", "UserID", presetUser) + PasswordField("Old password:", "Password") +
        PasswordField("New password:", "NewPassword") + PasswordField("Verification:", "Verification");
    // An empty presetUser means the user came of their own accord; a name both fills the User ID
    // field and selects the text that demands the change.
    return Page(adminText, 200, presetUser.empty() ? kChangeAskedText : kMustChangeText,
                Form("/changepassword", fields, url, "Continue"));
}

std::string BypassForm(const std::string& url) {
    std::string fields = TextField("User ID:", "UserID", "") + PasswordField("Password:", "Password", 15);
    return Form("/bypassbanned", fields, url, "Go There");
}

bool OffersBypass(const CWWWProxy& service) {
    // The default rule's last switch: "allow administrator bypass".
    return service.m_filterSites.m_default.m_furtherFlag != 0;
}

// Goes out with status 403, with or without the bypass form; without it the extra text stays
// empty.
std::string BannedPage(const std::string& adminText, const std::string& url, bool offerBypass) {
    GeneratedPage page;
    page.adminText = adminText;
    page.status = 403;
    page.messageText = kBannedText;
    if (offerBypass) page.extraText = BypassForm(url);
    return BuildGeneratedPage(page);
}

std::string FileMissingPage(const std::string& adminText) {
    GeneratedPage page;
    page.adminText = adminText;
    page.status = 404;
    page.messageText = kFileMissingText;
    return BuildGeneratedPage(page);
}

// The target is written into the header as it stands, so it must hold no line break, which would
// start another header line. The blank line ends the answer, and no body follows.
std::string RedirectAnswer(const std::string& target) {
    return Format("HTTP/1.0 %d %s\r\nServer: %s\r\nLocation: %s\r\n\r\n", 302, "Moved Temporarily",
                  ServerName().c_str(), target.c_str());
}

// Ends with the blank line, so exactly `length` bytes of the file must follow. The cast matches
// %lld on platforms where int64_t is a plain long, and nosniff makes the browser keep to the given
// type.
std::string LocalFileHeader(const char* type, int64_t length) {
    return Format("HTTP/1.0 %d %s\r\nServer: %s\r\nContent-type: %s\r\nContent-length: %lld\r\n", 200, "OK",
                  ServerName().c_str(), type, static_cast<long long>(length)) +
           "X-Content-Type-Options: nosniff\r\n\r\n";
}

}  // namespace www
