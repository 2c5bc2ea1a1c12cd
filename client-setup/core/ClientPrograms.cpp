/*
 * Takes the proxy settings the desktop and Firefox already have, points those programs and lftp at
 * the engine, and puts the earlier settings back at uninstall. LoadCurrentSettings must run first:
 * it fills the state that TakeUpstreamProxy and the Configure functions read, and saves the
 * desktop's proxy before any of them can change it. What the restores need is kept outside the
 * process, in the engine's "IE" and "Netscape" sections, in a registry key for lftp and in a copy
 * beside prefs.js, because the uninstall starts without the state object. File changes are made
 * only where own_place::MayWrite allows them, and the larger questions go through CSetupPrompts.
 */
#include "client-setup/core/ClientPrograms.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "client-setup/core/DesktopLaunchers.h"
#include "client-setup/core/DesktopProxy.h"
#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/FirefoxPrefs.h"
#include "client-setup/core/LftpRc.h"
#include "client-setup/core/OwnPlace.h"
#include "client-setup/core/PrefsJs.h"
#include "client-setup/core/ProxyText.h"
#include "client-setup/core/ServerRole.h"
#include "client-setup/core/SetupStrings.h"
#include "client-setup/core/TextFile.h"
#include "client-setup/core/ToolRun.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/link/SnmpMibReader.h"

namespace {

constexpr const char* kSavedApps = "Software\\Quobrel Software\\Brackenfold\\Apps Saved Settings";
// This key lies below kSavedApps, so saving lftp's state is also what makes the KeyExists test in
// RestoreOtherPrograms succeed.
constexpr const char* kSavedLftp = "Software\\Quobrel Software\\Brackenfold\\Apps Saved Settings\\lftp";
constexpr const char* kMailServer = "Software\\Quobrel Software\\Corvinet\\Options\\Brackenfold";
// Both suffixes are appended to the full path of prefs.js. Changing kOriginalSuffix would leave
// RestoreFirefox unable to find copies made earlier.
constexpr const char* kOriginalSuffix = ".BFOriginal";
constexpr const char* kPriorSuffix = ".PriorToBFUninstall";
constexpr int kSocksPort = 1080;

// The fallback covers empty text alone. Other text goes through strtol, so "3128" gives 3128,
// "31x" gives 31 and text without leading digits gives 0.
int ToInt(const std::string& text, int otherwise) {
    if (text.empty()) return otherwise;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Lets a rewritten file keep its permissions. The mask drops the file type bits, so a regular
// file's 0100644 becomes 0644; the fallback serves a path that cannot be examined, such as a file
// not made yet.
mode_t ModeOf(const std::string& path, mode_t otherwise) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : otherwise;
}

// Expects a path with a slash in it. "/home/u/.lftprc" gives "/home/u", but a bare name has no
// slash to cut at and comes back whole.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// A file written whole, where this user may write, its folders made; false when it was not.
bool WriteOwnFile(const std::string& path, const std::string& text, mode_t mode) {
    std::string error;
    // The order matters: the permission test comes before MakeDirs, so a refused path leaves no
    // new folders behind. The text in error is dropped, and callers learn just that the write did
    // not happen.
    return own_place::MayWrite(path) && paths::MakeDirs(FolderOf(path), error) &&
           text_file::Write(path, text, mode) == 0;
}

// ReadIEProxy on the desktop's proxy text: whether the whole text was taken.
bool ReadProxy(const CBrowserSetupState& state, const char* marker, std::string& host, int& port,
               bool useWhole) {
    // When the proxy is off, host and port stay as the caller had them, so the state's defaults
    // survive.
    if (!(state.ieProxyEnable & 1)) return false;
    // Looked up before the part is taken, since it decides the result: "proxy:3128" has no "http="
    // and can give true, while "http=proxy:3128" fills host and port but gives false.
    bool marked = state.ieProxyServer.find(marker) != std::string::npos;
    auto part = proxy_text::TakePart(state.ieProxyServer, marker, useWhole);
    if (!part) return false;
    host = part->host;
    port = part->port;
    return !marked;
}

// The desktop's proxy saved once in the engine's "IE" section, marked by "Saved": a second run would
// otherwise save the engine's own values over the earlier ones.
void SaveDesktopProxyOnce(const desktop_proxy::Settings& settings, int proxyEnable) {
    // Anything but 0 means an earlier run has saved the user's own values, and those must stay.
    if (engine_keys::GetInt("IE", "Saved", 0) != 0) return;
    std::string noProxy;
    for (const std::string& host : settings.noProxy)
        noProxy += (noProxy.empty() ? "" : ",") + host;
    // The values are stored in separate writes. "Saved" comes last, so a run broken off halfway
    // leaves no mark and the next one saves again.
    engine_keys::SetText("IE", "ProxyServer", settings.proxyText);
    engine_keys::SetInt("IE", "ProxyEnable", proxyEnable);
    engine_keys::SetText("IE", "Mode", settings.mode);
    engine_keys::SetText("IE", "AutoConfigURL", settings.autoConfigUrl);
    engine_keys::SetText("IE", "NoProxy", noProxy);
    engine_keys::SetInt("IE", "Saved", 1);
}

// Leaves the state untouched when no profile is found or its prefs.js cannot be read. The empty
// nsPrefsPath then makes ConfigureFirefox return false.
void LoadFirefox(CBrowserSetupState& state, const CSetupPlaces& places) {
    auto found = firefox_prefs::Find(places);
    if (!found) return;
    auto text = text_file::Read(found->prefsPath);
    if (!text) return;
    state.nsPrefsPath = found->prefsPath;
    state.nsMoreProfiles = found->moreProfiles;
    prefs_js::Values values = prefs_js::Read(*text);
    auto text_of = [&values](prefs_js::Pref pref) { return values[pref].value_or(""); };
    // A preference missing from prefs.js and one with empty text both give the fallback.
    auto number_of = [&values](prefs_js::Pref pref, int otherwise) {
        return values[pref] ? ToInt(*values[pref], otherwise) : otherwise;
    };
    state.nsOldHost = text_of(prefs_js::kHttp);
    state.nsOldPort = number_of(prefs_js::kHttpPort, 0);
    state.nsSslHost = text_of(prefs_js::kSsl);
    // -1 stands for a port that is not set, which keeps it apart from a stored 0. WriteUpstream
    // replaces negative ports with the main port, or with 1080 for SOCKS.
    state.nsSslPort = number_of(prefs_js::kSslPort, -1);
    state.nsFtpHost = text_of(prefs_js::kFtp);
    state.nsFtpPort = number_of(prefs_js::kFtpPort, -1);
    state.nsProxyType = number_of(prefs_js::kType, 0);
    state.nsSocksHost = text_of(prefs_js::kSocks);
    state.nsSocksPort = number_of(prefs_js::kSocksPort, -1);
}

// The engine's address for the no-proxy lists: the one the programs are given, and the server's.
std::vector<std::string> NoProxyList(const CBrowserSetupState& state) {
    std::vector<std::string> list = {"localhost", "127.0.0.0/8", "::1"};
    for (const std::string& host : {state.ieNewHost, state.serverAddress})
        if (!host.empty() && std::find(list.begin(), list.end(), host) == list.end()) list.push_back(host);
    return list;
}

// The numeric address is compared exactly and the two names without regard to case. Other
// addresses of this computer are caught by the list that IsExternal searches.
bool IsLocalHost(const CBrowserSetupState& state, const std::string& host) {
    return host == "127.0.0.1" || EqualsNoCase(host, "localhost") || EqualsNoCase(host, state.computerName);
}

// Tells whether an earlier proxy is something other than the engine itself, since forwarding to
// its own address would send requests round in a circle. With new port 8080, "localhost:8080" is
// not external, while "localhost:3128" passes as another proxy on this computer. A host found in
// addresses is never external, whatever its port.
bool IsExternal(const CBrowserSetupState& state, const std::string& host, int oldPort, int newPort,
                const std::vector<std::string>& addresses) {
    bool external = !IsLocalHost(state, host) || oldPort != newPort;
    return external && std::find(addresses.begin(), addresses.end(), host) == addresses.end();
}

// Stores one complete set of upstream values, so a second call replaces all that the first one
// wrote. A negative port means not given: with port 3128 and both securePort and ftpPort at -1,
// both are stored as 3128, and socksPort -1 becomes 1080. A port of 0 is stored as it is.
void WriteUpstream(const std::string& host, int port, bool same, const std::string& secureHost,
                   int securePort, const std::string& ftpHost, int ftpPort, const std::string& socksHost,
                   int socksPort) {
    engine_keys::SetInt("Proxy", "EnableProxy", 1);
    engine_keys::SetInt("Proxy", "UseSameProxy", same ? 1 : 0);
    engine_keys::SetText("Proxy", "ProxyName", host);
    engine_keys::SetInt("Proxy", "ProxyPort", port);
    engine_keys::SetText("Proxy", "SecureProxyName", secureHost);
    engine_keys::SetInt("Proxy", "SecureProxyPort", securePort < 0 ? port : securePort);
    engine_keys::SetText("Proxy", "FTPProxyName", ftpHost);
    engine_keys::SetInt("Proxy", "FTPProxyPort", ftpPort < 0 ? port : ftpPort);
    engine_keys::SetText("Proxy", "SOCKSProxyName", socksHost);
    engine_keys::SetInt("Proxy", "SOCKSProxyPort", socksPort < 0 ? kSocksPort : socksPort);
}

// A value of another type counts as absent, so callers can tell nothing saved from a saved empty
// string.
std::optional<std::string> SavedText(const char* key, const char* name) {
    auto value = registry::GetValue(Hive::CurrentUser, key, name);
    if (!value || value->type != RegType::String) return std::nullopt;
    return value->data;
}

// ~/.lftprc when it exists, else lftp's file in the configuration folder.
std::string LftpRcPath(const CSetupPlaces& places) {
    std::string legacy = places.home + "/.lftprc";
    return CFile::Exists(legacy) ? legacy : places.configHome + "/lftp/rc";
}

// The earlier state saved the first time only: a second run for another server keeps the first save.
void SaveLftp(const std::string& path, const lftp_rc::Change& change, bool newFile, const std::string& ours) {
    // "Ours" doubles as the mark that a save exists, which is why it is written after the other
    // values.
    if (!SavedText(kSavedLftp, "Ours")) {
        registry::SetString(Hive::CurrentUser, kSavedLftp, "File", path);
        // "Line" is left out when the file had no earlier setting. RestoreLftp passes that absence
        // on as nullopt, which differs from an empty line.
        if (change.earlier)
            registry::SetValue(Hive::CurrentUser, kSavedLftp, "Line", RegType::String, *change.earlier);
        registry::SetDword(Hive::CurrentUser, kSavedLftp, "AddedBreak", change.addedBreak ? 1 : 0);
        registry::SetDword(Hive::CurrentUser, kSavedLftp, "NewFile", newFile ? 1 : 0);
    }
    // Refreshed on each run, unlike the rest: the restore has to recognise the line now in the
    // file, which changes when the set-up is run for another server.
    registry::SetValue(Hive::CurrentUser, kSavedLftp, "Ours", RegType::String, ours);
}

void ConfigureLftp(const CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts) {
    // The server's address goes into a configuration line, so it must first pass as a plain host.
    if (!tool_run::IsInstalled("lftp") || !proxy_text::IsPlainHost(state.serverAddress)) return;
    std::string path = LftpRcPath(places);
    if (!own_place::MayWrite(path)) return;
    auto text = text_file::Read(path);
    // The wanted line is built before asking, so a file that already has it brings neither a
    // question nor a second save.
    std::string ours = lftp_rc::Line(state.serverAddress);
    if (text && lftp_rc::Current(*text) == ours) return;
    if (prompts.Ask(setup_text::kConfigureLftp, CSetupPrompts::kYesNo) != CSetupPrompts::kYes) return;
    // A missing file is treated as empty text. Whether it was missing is passed on as newFile, so
    // the uninstall can delete the file instead of leaving an empty one.
    lftp_rc::Change change = lftp_rc::Apply(text.value_or(""), ours);
    if (!WriteOwnFile(path, change.text, ModeOf(path, 0644))) return;
    // Saved after the write has succeeded, so a failed write records no change to undo.
    SaveLftp(path, change, !text, ours);
}

void RestoreLftp() {
    auto path = SavedText(kSavedLftp, "File");
    auto ours = SavedText(kSavedLftp, "Ours");
    // Without both the path and our line there is nothing to look for. The path comes from the
    // registry, so it is tested again before the file is touched.
    if (!path || !ours || !own_place::MayWrite(*path)) return;
    auto text = text_file::Read(*path);
    if (!text) return;
    bool addedBreak = registry::GetDword(Hive::CurrentUser, kSavedLftp, "AddedBreak").value_or(0) != 0;
    bool newFile = registry::GetDword(Hive::CurrentUser, kSavedLftp, "NewFile").value_or(0) != 0;
    std::string restored = lftp_rc::Restore(*text, *ours, SavedText(kSavedLftp, "Line"), addedBreak);
    // A file the set-up created is deleted only if nothing is left once our line is out; settings
    // the user added since then keep it alive. Otherwise the file is written only when the text
    // really changed.
    if (newFile && restored.empty())
        CFile::Remove(*path);
    else if (restored != *text)
        text_file::Write(*path, restored, ModeOf(*path, 0644));
}

void CreateLaunchers(const CSetupPlaces& places, CSetupPrompts& prompts) {
    using namespace desktop_launchers;
    auto folder = DesktopFolder(places);
    // The "/x" is a made-up name: the test is asked about a path inside the folder, as the
    // launchers will be, and no such file is created.
    if (!folder || !own_place::MayWrite(*folder + "/x")) return;
    auto create = [&](const Launcher& launcher) {
        WriteOwnFile(*folder + "/" + FileName(launcher), EntryText(launcher), 0755);
    };
    // The login launcher stands for the pair: when it is on the desktop, the question is skipped
    // and a missing logout launcher is not made again. The existence test comes first so that a
    // repeated set-up does not ask about what is already there.
    if (!CFile::Exists(*folder + "/" + FileName(kLogin)) &&
        prompts.Ask(setup_text::kCreateLoginShortcuts, CSetupPrompts::kYesNo) == CSetupPrompts::kYes) {
        create(kLogin);
        create(kLogout);
    }
    if (!CFile::Exists(*folder + "/" + FileName(kChangePassword)) &&
        prompts.Ask(setup_text::kCreatePasswordShortcut, CSetupPrompts::kYesNo) == CSetupPrompts::kYes)
        create(kChangePassword);
}

// prefs.js written whole under a new name and renamed over the old one, the first original kept
// beside it: a failure at any step leaves a whole prefs.js.
bool RewritePrefs(const std::string& path, const std::string& text, const std::string& rewritten) {
    // Read before anything is written, so the copy and the new prefs.js get the same mode; 0600
    // keeps the file private if the old mode cannot be read.
    mode_t mode = ModeOf(path, 0600);
    std::string original = path + kOriginalSuffix;
    // A copy that exists is kept, because on a second run prefs.js already holds the engine's
    // proxy. If the copy cannot be made, prefs.js is not touched.
    if (!CFile::Exists(original) && text_file::Write(original, text, mode) != 0) return false;
    return text_file::Write(path, rewritten, mode) == 0;
}

}  // namespace

void LoadCurrentSettings(CBrowserSetupState& state, const CSetupPlaces& places) {
    desktop_proxy::Settings desktop = desktop_proxy::Read(places);
    state.ieProxyServer = desktop.proxyText;
    // Only manual mode counts as on. With "auto" or "none" this is 0 and the ReadProxy calls below
    // return at once, leaving the earlier hosts unset.
    state.ieProxyEnable = desktop.mode == "manual" ? 1 : 0;
    // Needs ieProxyServer and ieProxyEnable from the two lines above. The result is true for one
    // unmarked proxy, and TakeUpstreamProxy hands it to the engine as "UseSameProxy".
    state.ieSingleProxy = ReadProxy(state, "http=", state.ieOldHost, state.ieOldPort, true);
    SaveDesktopProxyOnce(desktop, state.ieProxyEnable);
    ReadProxy(state, "https=", state.ieSecureHost, state.ieSecurePort, false);
    ReadProxy(state, "ftp=", state.ieFtpHost, state.ieFtpPort, false);
    ReadProxy(state, "socks=", state.ieSocksHost, state.ieSocksPort, false);
    LoadFirefox(state, places);
}

// Chooses between the desktop's and Firefox's earlier proxy. If both are in use with different
// hosts and both are external, the user decides: yes keeps the desktop's, no keeps Firefox's,
// cancel returns false with nothing written. If just one is external, it is taken without a
// question.
bool TakeUpstreamProxy(const CBrowserSetupState& state, CSetupPrompts& prompts) {
    // When no program being changed had a proxy, the engine's stored proxy settings are left as
    // they are.
    if (!((state.ieChange && !state.ieOldHost.empty()) || (state.nsChange && !state.nsOldHost.empty())))
        return true;
    // The state can hold a host that is switched off, so bit 0 of the enable value or proxy type
    // must be set as well.
    bool useIE = (state.ieProxyEnable & 1) && !state.ieOldHost.empty();
    bool useNS = (state.nsProxyType & 1) && !state.nsOldHost.empty();
    CSnmpMibReader reader;
    std::vector<std::string> addresses = server_role::LocalAddresses(reader);
    bool ieExternal = IsExternal(state, state.ieOldHost, state.ieOldPort, state.ieNewPort, addresses);
    bool nsExternal = IsExternal(state, state.nsOldHost, state.nsOldPort, state.nsNewPort, addresses);
    bool written = false;
    if (useIE) {
        bool skipIE = false;
        // Hosts that match apart from case bring no question. Both blocks may then write, and
        // Firefox's values, written second, are the ones that stand.
        if (useNS && !EqualsNoCase(state.ieOldHost, state.nsOldHost)) {
            if (!ieExternal) {
                skipIE = true;
            } else if (nsExternal) {
                auto answer = prompts.Ask(setup_text::kBothProxies, CSetupPrompts::kYesNoCancel);
                if (answer == CSetupPrompts::kCancel) return false;
                if (answer == CSetupPrompts::kYes)
                    useNS = false;
                else
                    skipIE = true;
            }
        }
        if (!skipIE && ieExternal) {
            WriteUpstream(state.ieOldHost, state.ieOldPort, state.ieSingleProxy, state.ieSecureHost,
                          state.ieSecurePort, state.ieFtpHost, state.ieFtpPort, state.ieSocksHost,
                          state.ieSocksPort);
            written = true;
        }
    }
    if (useNS && nsExternal) {
        WriteUpstream(state.nsOldHost, state.nsOldPort, false, state.nsSslHost, state.nsSslPort,
                      state.nsFtpHost, state.nsFtpPort, state.nsSocksHost, state.nsSocksPort);
        written = true;
    }
    // Neither proxy was external, so only the switch is turned off; names and ports stored earlier
    // stay in place.
    if (!written) engine_keys::SetInt("Proxy", "EnableProxy", 0);
    return true;
}

// Edits a copy of the earlier text, so parts for other protocols can survive and
// state.ieProxyServer keeps the old value. A host that is not plain ends the function before
// anything is written.
void ConfigureDesktopProxy(CBrowserSetupState& state, const CSetupPlaces& places) {
    if (!proxy_text::IsPlainHost(state.ieNewHost)) return;
    std::string text = state.ieProxyServer;
    // An unmarked text such as "old:3128" applies to all protocols, so it is spelled out as
    // "gopher=old:3128;socks=old:3128" before marked parts are set. Without this, protocols not
    // set below would lose their proxy.
    if ((state.ieProxyEnable & 1) && !text.empty() && text.find('=') == std::string::npos)
        text = "gopher=" + text + ";socks=" + text;
    for (const char* marker : {"http=", "https=", "ftp="})
        proxy_text::SetProxyPart(text, marker, state.ieNewHost, state.ieNewPort);
    proxy_text::SetProxyPart(text, "socks=", state.ieNewHost, kSocksPort);

    desktop_proxy::Settings settings;
    settings.mode = "manual";
    settings.proxyText = text;
    settings.noProxy = NoProxyList(state);
    // GNOME keeps its settings below the configuration folder too.
    if (own_place::MayWrite(places.configHome) && desktop_proxy::HasGnomeSchema(places)) {
        // WriteGnome writes every field of the settings, so the present automatic configuration
        // address is read back first; otherwise it would be replaced by an empty one.
        desktop_proxy::Settings current = desktop_proxy::Read(places);
        settings.autoConfigUrl = current.autoConfigUrl;
        desktop_proxy::WriteGnome(places, settings);
    }
    // Written whether or not GNOME's settings exist, for programs that take their proxy from
    // environment variables.
    WriteOwnFile(desktop_proxy::EnvironmentFilePath(places),
                 desktop_proxy::EnvironmentFileText(text, settings.noProxy), 0644);
}

bool ConfigureFirefox(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts) {
    const std::string& path = state.nsPrefsPath;
    if (path.empty() || !proxy_text::IsPlainHost(state.nsNewHost) || !own_place::MayWrite(path)) return false;
    if (state.nsMoreProfiles)
        prompts.Ask(Format(setup_text::kOtherProfiles, path.c_str()), CSetupPrompts::kOkOnly);
    std::string folder = FolderOf(path);
    // Firefox writes prefs.js from memory when it closes and would undo an edit made while it
    // runs, so this comes before the file is read.
    if (firefox_prefs::IsLockedByOther(folder)) {
        prompts.Ask(Format(setup_text::kCloseFirefox, folder.c_str()), CSetupPrompts::kOkOnly);
        return false;
    }
    auto text = text_file::Read(path);
    if (!text) return false;
    // The same host and port serve HTTP, SSL and FTP, while SOCKS gets the host with port 1080.
    // The "1" is Firefox's manual proxy type, the value TakeUpstreamProxy takes as in use.
    std::string host = state.nsNewHost, port = std::to_string(state.nsNewPort);
    std::string rewritten =
        prefs_js::Rewrite(*text, {host, port, host, port, host, port, "1", host, std::to_string(kSocksPort)});
    if (!RewritePrefs(path, *text, rewritten)) {
        prompts.Ask(std::string(std::strerror(errno)) + ": " + path, CSetupPrompts::kOkOnly);
        return false;
    }
    // Stored only after the rewrite succeeded. RestoreFirefox starts from "OrigFile", so the
    // uninstall finds this profile even if Firefox::Find would now pick another.
    engine_keys::SetText("Netscape", "ConfigFile", path + kOriginalSuffix);
    engine_keys::SetText("Netscape", "OrigFile", path);
    return true;
}

void ConfigureOtherPrograms(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts) {
    // All the steps here need a server; without one, not even the launchers are offered.
    if (state.serverAddress.empty()) return;
    ConfigureLftp(state, places, prompts);
    registry::SetString(Hive::CurrentUser, kMailServer, "Server", state.serverAddress);
    CreateLaunchers(places, prompts);
}

void RestoreDesktopProxy(const CSetupPlaces& places) {
    std::string file = desktop_proxy::EnvironmentFilePath(places);
    // Comes before the "Saved" test, so the environment file goes even when no earlier proxy was
    // saved or GNOME is absent.
    if (own_place::MayWrite(file)) CFile::Remove(file);
    if (engine_keys::GetInt("IE", "Saved", 0) == 0 || !own_place::MayWrite(places.configHome) ||
        !desktop_proxy::HasGnomeSchema(places))
        return;
    desktop_proxy::Settings saved;
    saved.proxyText = engine_keys::GetText("IE", "ProxyServer");
    saved.mode = engine_keys::GetText("IE", "Mode");
    // A save without a mode falls back on the enable flag: 1 gives "manual", 0 or no value gives
    // "none".
    if (saved.mode.empty()) saved.mode = engine_keys::GetInt("IE", "ProxyEnable", 0) & 1 ? "manual" : "none";
    saved.autoConfigUrl = engine_keys::GetText("IE", "AutoConfigURL");
    std::string noProxy = engine_keys::GetText("IE", "NoProxy");
    for (size_t at = 0; at < noProxy.size();) {
        // The min turns "no more commas" into the end of the text. For "a,,b" the pieces are "a",
        // an empty one that is skipped, and "b"; at then becomes 5, past the size of 4, and the
        // loop ends.
        size_t comma = std::min(noProxy.find(',', at), noProxy.size());
        if (comma > at) saved.noProxy.push_back(noProxy.substr(at, comma - at));
        at = comma + 1;
    }
    desktop_proxy::WriteGnome(places, saved);
}

void RestoreFirefox(const CSetupPlaces& places, CSetupPrompts& prompts) {
    std::string path = engine_keys::GetText("Netscape", "OrigFile");
    // No recorded path means the profile is looked up afresh; the checks below still demand a
    // saved copy beside it.
    if (path.empty()) {
        auto found = firefox_prefs::Find(places);
        if (!found) return;
        path = found->prefsPath;
    }
    // Only the copy made beside a prefs.js goes back, and only from one that exists.
    std::string original = path + kOriginalSuffix;
    // The 9 is the length of "/prefs.js". The size test must come first, since substr with a start
    // beyond the text would throw.
    if (path.size() < 9 || path.substr(path.size() - 9) != "/prefs.js" || !CFile::Exists(original) ||
        !own_place::MayWrite(path) || !own_place::MayWrite(original))
        return;
    std::string folder = FolderOf(path);
    if (firefox_prefs::IsLockedByOther(folder)) {
        prompts.Ask(Format(setup_text::kCloseFirefox, folder.c_str()), CSetupPrompts::kOkOnly);
        return;
    }
    // The current file is set aside rather than deleted, so preferences changed since the set-up
    // can still be recovered. A leftover from an earlier uninstall makes way for it.
    std::string prior = path + kPriorSuffix;
    CFile::Remove(prior);
    bool moved = CFile::Exists(path) && CFile::Rename(path, prior) == 0;
    if (CFile::Rename(original, path) != 0) {
        // If the original cannot be moved back, the file just set aside returns to its place, so
        // the profile is not left without a prefs.js. Nothing is undone when there was no current
        // file.
        if (moved) CFile::Rename(prior, path);
        return;
    }
    prompts.Ask(Format(setup_text::kPrefsRestored, path.c_str(), prior.c_str()), CSetupPrompts::kOkOnly);
}

void RestoreOtherPrograms(const CSetupPlaces&) {
    if (!registry::KeyExists(Hive::CurrentUser, kSavedApps)) return;
    RestoreLftp();
    // The uninstall knows no server: the mail server's "Uninstall" value is emptied.
    registry::SetString(Hive::CurrentUser, kMailServer, "Uninstall", "");
    // Last, because RestoreLftp reads its saved values from the key below this one.
    registry::DeleteKey(Hive::CurrentUser, kSavedApps);
}

void RemoveDesktopShortcuts(const CSetupPlaces& places) {
    using namespace desktop_launchers;
    auto folder = DesktopFolder(places);
    if (!folder) return;
    for (const Launcher* launcher : {&kLogin, &kLogout, &kChangePassword}) {
        std::string path = *folder + "/" + FileName(*launcher);
        // Each path is tested by itself, and one that may not be written does not stop the others.
        if (own_place::MayWrite(path)) CFile::Remove(path);
    }
}
