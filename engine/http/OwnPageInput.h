// What the proxy's own pages take from a request, made safe before use: form fields, the target of
// a redirect, the name of a file to serve, and text put into a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace www {

// A form field longer than this is refused as a whole.
inline constexpr size_t kMaxFormField = 1023;

// %XX escapes (and, in a form, '+' for a blank) decoded; a broken escape stays as it stands.
std::string PercentDecode(std::string_view text, bool plusIsBlank);
// The field `name` (exact) of an application/x-www-form-urlencoded body, decoded; empty when absent;
// none when its value is longer than kMaxFormField.
std::optional<std::string> ReadFormField(std::string_view body, std::string_view name);
// An absolute http, https or ftp URL without control bytes or blanks, else `fallback`.
std::string SafeRedirectTarget(const std::string& url, const std::string& fallback);
// The plain file name that an encoded path step gives, its query dropped; none when, decoded, it
// is empty, climbs (".."), names a folder ('/', '\\') or holds a NUL or control byte.
std::optional<std::string> PlainFileName(std::string_view encoded);
// & < > " ' as character references.
std::string EscapeHtml(std::string_view text);
// The type a local file is served as, by its extension.
const char* ContentTypeOf(std::string_view name);

}  // namespace www
