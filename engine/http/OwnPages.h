// The proxy's own pages: the reserved hosts they live on, and the whole answers they send (the
// login, message and change-password pages, the bypass form of the banned page, the redirect of
// a posted form and the header of a local file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/OwnPageHosts.h"

class CWWWProxy;

namespace www {

enum class OwnHost { none, page, audit, log };
OwnHost OwnHostOf(std::string_view host);
// An absolute URL on the page host.
std::string PageHostUrl(std::string_view path);

inline constexpr const char* kLoggedOutText = "You have been logged out.";
inline constexpr const char* kPasswordChangedText = "Your password has been changed.";
inline constexpr const char* kMustChangeText = "You must change your password before continuing.";
inline constexpr const char* kLoggedInText = "You have been successfully logged in.";
inline constexpr const char* kLoginAskedText = "Please enter your User ID and Password to login.";
inline constexpr const char* kChangeAskedText =
    "Please enter your User ID and existing password followed by your new password.";
inline constexpr const char* kChangeRefusedText =
    "You are not allowed to change your password.  Please contact your system administrator.";
inline constexpr const char* kFileMissingText = "File not found.";
inline constexpr const char* kTooManyLoginsText =
    "Too many failed logins from this computer.  Please wait a few minutes before trying again.";

// `adminText` is the service's administrator text; `url` the URL the browser asked for; every
// text is escaped where it goes into the page.
std::string LoginPage(const std::string& adminText, const std::string& url, bool asked);
std::string MessagePage(const std::string& adminText, const std::string& message);
// `presetUser`: the user who must change the password (empty for the plain form).
std::string ChangePasswordPage(const std::string& adminText, const std::string& url,
                               const std::string& presetUser);
// The form that lets the administrator past a banned site, for the banned page's extra text.
std::string BypassForm(const std::string& url);
// The service's content-filter settings offer the bypass form on the banned page.
bool OffersBypass(const CWWWProxy& service);
// The banned page, with the bypass form when `offerBypass`.
std::string BannedPage(const std::string& adminText, const std::string& url, bool offerBypass);
std::string FileMissingPage(const std::string& adminText);
// The answer to a posted form: on to `target`, which the caller made safe.
std::string RedirectAnswer(const std::string& target);
std::string LocalFileHeader(const char* type, int64_t length);

}  // namespace www
