/*
 * Reads and writes the desktop's proxy as one Settings value, whether it comes from GNOME's
 * gsettings or from environment variables. Read prefers GNOME and turns its listing into a proxy
 * text such as "http=host:port"; without GNOME it builds the same text from http_proxy and its
 * relatives. WriteGnome goes the other way, splitting the text into per-protocol keys, and
 * EnvironmentFileText turns it into variable assignments. PartOf is the shared step that finds one
 * protocol's host and port for both writers.
 */
#include "client-setup/core/DesktopProxy.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "client-setup/core/GVariantText.h"
#include "client-setup/core/ProxyText.h"
#include "client-setup/core/ToolRun.h"
#include "platform/Format.h"

namespace desktop_proxy {
namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";
constexpr const char* kProtocols[] = {"http", "https", "ftp", "socks"};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Spaces around an entry are cut and blank entries dropped: "a, ,b" gives "a" and "b".
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!Trim(part).empty()) parts.emplace_back(Trim(part));
    return parts;
}

// The host and port of a protocol in a proxy text: its marked part, else for http the unmarked one.
proxy_text::HostPort PartOf(const std::string& text, const std::string& protocol) {
    // A marked part wins. The unmarked proxy is given to http alone, so for "proxy:3128" the other
    // protocols can come back with an empty host, which callers read as not set.
    if (auto part = proxy_text::TakePart(text, protocol + "=", false)) return *part;
    if (protocol == "http")
        if (auto part = proxy_text::UnmarkedPart(text)) return *part;
    return {};
}

bool Set(const CSetupPlaces& places, const std::string& schema, const std::string& key,
         const std::string& value) {
    return tool_run::Run(places, "gsettings", {"set", schema, key, value}).has_value();
}

}  // namespace

// The tool may be installed without the proxy schema, so listing the schema's keys is tried as
// well.
bool HasGnomeSchema(const CSetupPlaces& places) {
    return tool_run::IsInstalled("gsettings") &&
           tool_run::Run(places, "gsettings", {"list-keys", kSchema}).has_value();
}

Settings ParseGnomeListing(const std::string& listing) {
    std::map<std::string, std::string> values;  // "schema key" -> value text
    std::stringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        // A line with fewer than two spaces has no value and is passed over.
        if (second == std::string::npos) continue;
        values[line.substr(0, second)] = line.substr(second + 1);
    }
    auto text = [&values](const std::string& key) {
        auto found = values.find(key);
        return found == values.end() ? std::string() : gvariant_text::ParseString(found->second).value_or("");
    };
    auto number = [&values](const std::string& key) {
        auto found = values.find(key);
        return found == values.end() ? 0 : std::atoi(found->second.c_str());
    };
    Settings settings;
    std::string prefix = std::string(kSchema);
    settings.mode = text(prefix + " mode");
    // A missing or unreadable mode counts as no proxy.
    if (settings.mode.empty()) settings.mode = "none";
    settings.autoConfigUrl = text(prefix + " autoconfig-url");
    auto ignored = values.find(prefix + " ignore-hosts");
    if (ignored != values.end())
        settings.noProxy = gvariant_text::ParseStrings(ignored->second).value_or(std::vector<std::string>());
    bool same = values[prefix + " use-same-proxy"] == "true";
    for (const char* protocol : kProtocols) {
        std::string schema = prefix + "." + protocol;
        std::string host = text(schema + " host");
        // A port without a host names no proxy, so GNOME's default port for http does not create
        // an entry.
        if (host.empty()) continue;
        int port = number(schema + " port");
        // With use-same-proxy on, host "proxy" and port 3128 give the unmarked "proxy:3128", the
        // form that stands for all protocols; otherwise the part is marked, as "http=".
        if (same && std::string(protocol) == "http")
            settings.proxyText = host + ":" + std::to_string(port);
        else
            proxy_text::SetProxyPart(settings.proxyText, std::string(protocol) + "=", host, port);
    }
    return settings;
}

std::string ProxyFromUrl(const std::string& url) {
    std::string rest = url;
    if (size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    // The path goes before the user part is looked for, so an "@" in the path cannot be mistaken
    // for its end.
    rest = rest.substr(0, rest.find('/'));
    if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    if (rest.empty()) return "";
    return rest.find(':') == std::string::npos ? rest + ":80" : rest;
}

// The environment is used when GNOME's schema is absent and also when its listing fails. A GNOME
// listing is final, even if it names no proxy.
Settings Read(const CSetupPlaces& places) {
    if (HasGnomeSchema(places)) {
        auto listing = tool_run::Run(places, "gsettings", {"list-recursively", kSchema});
        if (listing) return ParseGnomeListing(*listing);
    }
    Settings settings;
    for (const char* protocol : {"http", "https", "ftp"}) {
        std::string name = std::string(protocol) + "_proxy";
        std::string value = Env(name.c_str());
        // The lower-case name wins; the upper-case one is tried only when the first is unset or
        // empty.
        if (value.empty()) value = Env(ToUpper(name).c_str());
        std::string proxy = ProxyFromUrl(value);
        size_t colon = proxy.find(':');
        // ProxyFromUrl adds a port to any host that has none, so a text without a colon means the
        // variable was empty.
        if (colon == std::string::npos) continue;
        proxy_text::SetProxyPart(settings.proxyText, std::string(protocol) + "=", proxy.substr(0, colon),
                                 std::atoi(proxy.c_str() + colon + 1));
    }
    if (!settings.proxyText.empty()) settings.mode = "manual";
    std::string noProxy = Env("no_proxy");
    settings.noProxy = SplitCommas(noProxy.empty() ? Env("NO_PROXY") : noProxy);
    return settings;
}

// Each call stands before "&& ok", so all keys are tried even after one has failed, and the result
// is true only if every one succeeded.
bool WriteGnome(const CSetupPlaces& places, const Settings& settings) {
    bool ok = true;
    for (const char* protocol : kProtocols) {
        proxy_text::HostPort part = PartOf(settings.proxyText, protocol);
        std::string schema = std::string(kSchema) + "." + protocol;
        // A protocol the text does not name goes back to GNOME's defaults (port 8080 for http).
        if (part.host.empty()) {
            ok = tool_run::Run(places, "gsettings", {"reset", schema, "host"}) && ok;
            ok = tool_run::Run(places, "gsettings", {"reset", schema, "port"}) && ok;
            continue;
        }
        ok = Set(places, schema, "host", gvariant_text::QuoteString(part.host)) && ok;
        ok = Set(places, schema, "port", std::to_string(part.port)) && ok;
    }
    ok = Set(places, kSchema, "ignore-hosts", gvariant_text::QuoteStrings(settings.noProxy)) && ok;
    ok = Set(places, kSchema, "autoconfig-url", gvariant_text::QuoteString(settings.autoConfigUrl)) && ok;
    // The mode last: the hosts are in place when programs start to use them.
    ok = Set(places, kSchema, "mode", gvariant_text::QuoteString(settings.mode)) && ok;
    return ok;
}

std::string EnvironmentFilePath(const CSetupPlaces& places) {
    return places.configHome + "/environment.d/" + kEnvironmentFile;
}

std::string EnvironmentFileText(const std::string& proxyText, const std::vector<std::string>& noProxy) {
    std::string text = "# Brackenfold's proxy for this session's programs; its uninstall removes the file.\n";
    bool any = false;
    for (const char* protocol : {"http", "https", "ftp"}) {
        proxy_text::HostPort part = PartOf(proxyText, protocol);
        if (part.host.empty()) continue;
        any = true;
        std::string name = std::string(protocol) + "_proxy";
        // The scheme names how the proxy itself is spoken to, so it is http for https and ftp
        // traffic too.
        std::string url = "http://" + part.host + ":" + std::to_string(part.port) + "/";
        text += name + "=" + url + "\n" + ToUpper(name) + "=" + url + "\n";
    }
    // Without any proxy there is nothing to exempt, so the heading and the no_proxy lines are
    // dropped too.
    if (!any) return "";
    std::string list;
    for (const std::string& host : noProxy)
        list += (list.empty() ? "" : ",") + host;
    return text + "no_proxy=" + list + "\nNO_PROXY=" + list + "\n";
}

}  // namespace desktop_proxy
