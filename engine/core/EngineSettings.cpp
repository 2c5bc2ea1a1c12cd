/*
 * Keeps the engine's settings in the registry and mirrors groups of them in memory as structs.
 * Load refreshes one struct from its section and then tells its hook what changed; the getters by
 * name go to the registry directly. SetByName takes a change as text and the dial setters take
 * single values, and both write the registry first and touch the copies only if that worked.
 * m_lock guards the values in the copies, while registry access, hooks and follow-ups run outside
 * it.
 */
#include "engine/core/EngineSettings.h"

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/core/BrowserProxySetup.h"
#include "platform/Format.h"
#include "platform/Registry.h"

namespace {

// Both Read and SetByName go through this table, so a new numeric prefetch setting needs only its
// field and a line here to be loaded and changed. A prefetch value missing from the table is
// stored in the registry but has no copy.
constexpr std::pair<const char*, int32_t PrefetchSettings::*> kPrefetchNumbers[] = {
    {"OkayToPrefetchAfter", &PrefetchSettings::okayToPrefetchAfter},
    {"PrecacheDepth", &PrefetchSettings::precacheDepth},
    {"FilterIgnoreCase", &PrefetchSettings::filterIgnoreCase},
    {"MaxThreads", &PrefetchSettings::maxThreads},
    {"MaxSocketsPerThread", &PrefetchSettings::maxSocketsPerThread},
};

// The integer a text stands for, as the class library's atoi reads it (wrapping like a DWORD).
int32_t DecimalValue(std::string_view text) {
    // Reading stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0.
    // The value is cut to 32 bits, so "4294967295" gives -1. The text is copied into a string
    // because strtoll needs a terminating zero, which a string_view does not promise.
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(std::string(text).c_str(), nullptr, 10)));
}

template <class T>
using IntFields = std::initializer_list<std::pair<const char*, int32_t T::*>>;
template <class T>
using TextFields = std::initializer_list<std::pair<const char*, std::string T::*>>;

// Integers default to their current copy, texts to empty.
template <class T>
void ReadFields(const CRegistrySection& s, T& v, IntFields<T> numbers, TextFields<T> texts = {}) {
    for (auto [name, member] : numbers)
        v.*member = s.GetInt(name, v.*member);
    for (auto [name, member] : texts)
        v.*member = s.GetText(name, "");
}

}  // namespace

// The folder goes into the copy before any load, since Read uses the current copy as the default
// when the registry has no "Folder" value.
CEngineSettings::CEngineSettings(std::string cacheFolder) {
    std::get<Mirror<HttpCacheSettings>>(m_mirrors).values.folder = std::move(cacheFolder);
}

// Makes a new section object for each call, under the common root in the users' hive. The getters
// and setters below build on it and bypass the copies in memory, so a value written through SetInt
// or SetText alone does not show in them.
CRegistrySection CEngineSettings::Section(std::string_view section) const {
    return CRegistrySection(Hive::Users, std::string(kRoot) + std::string(section));
}

int32_t CEngineSettings::GetInt(std::string_view section, std::string_view name, int32_t defaultValue) const {
    return Section(section).GetInt(name, defaultValue);
}

bool CEngineSettings::SetInt(std::string_view section, std::string_view name, int32_t value) const {
    return Section(section).SetInt(name, value);
}

std::string CEngineSettings::GetText(std::string_view section, std::string_view name,
                                     std::string_view defaultValue) const {
    return Section(section).GetText(name, defaultValue);
}

bool CEngineSettings::SetText(std::string_view section, std::string_view name, std::string_view value) const {
    return Section(section).SetText(name, value);
}

// The key has to be the one the password was stored with, which is why each kind of password uses
// the same constant for reading and writing.
std::string CEngineSettings::GetPassword(std::string_view section, std::string_view name,
                                         std::string_view key) const {
    return Section(section).GetPassword(name, key);
}

bool CEngineSettings::SetPassword(std::string_view section, std::string_view name, std::string_view key,
                                  std::string_view text) const {
    return Section(section).SetPassword(name, key, text);
}

// Load calls the Read that fits its settings type. These specialisations must stay above the
// explicit instantiations of Load further down, as the language wants a specialisation declared
// before its first use.
template <>
void CEngineSettings::Read(const CRegistrySection& s, UserSettings& v) const {
    ReadFields<UserSettings>(s, v,
                             {{"ForceLogin", &UserSettings::forceLogin},
                              {"IdleAutoLogoutTime", &UserSettings::idleAutoLogoutTime}});
}

template <>
void CEngineSettings::Read(const CRegistrySection& s, PrefetchSettings& v) const {
    // A number missing from the registry keeps the value already in the copy.
    for (auto [name, member] : kPrefetchNumbers)
        v.*member = s.GetInt(name, v.*member);
    s.GetInt("LoadTextOnly", 0);  // not kept, but written back when missing
}

template <>
void CEngineSettings::Read(const CRegistrySection& s, HttpCacheSettings& v) const {
    using C = HttpCacheSettings;
    ReadFields<C>(s, v,
                  {{"AlwaysCheckIgnoreCase", &C::alwaysCheckIgnoreCase},
                   {"MemorySize", &C::memorySize},
                   {"DiskSize", &C::diskSize},
                   {"Compare", &C::compare},
                   {"StoreIndexAfter", &C::storeIndexAfter},
                   {"CompMinutes", &C::compMinutes}});
    // Unlike other texts, which turn empty when missing, the folder falls back to its current
    // value, so the cache is not left without a path.
    v.folder = s.GetText("Folder", v.folder);
    // The error code version does not throw for a file system error. A folder that cannot be made
    // therefore does not stop the rest of the settings from loading.
    std::error_code ignored;
    std::filesystem::create_directories(v.folder, ignored);
}

template <>
void CEngineSettings::Read(const CRegistrySection& s, DialOnDemandSettings& v) const {
    using D = DialOnDemandSettings;
    ReadFields<D>(s, v,
                  {{"AutoDial", &D::autoDial},
                   {"DialTries", &D::dialTries},
                   {"IdleDisconnect", &D::idleDisconnect},
                   {"DialSchedulerOnly", &D::dialSchedulerOnly}},
                  {{"Name", &D::name},
                   {"UserID", &D::userId},
                   {"Domain", &D::domain},
                   {"CallbackNumber", &D::callbackNumber}});
    // The password is read apart from the other texts because it needs the key, which ReadFields
    // has no place for.
    v.password = s.GetPassword("Password", kDialPasswordKey);
}

template <>
void CEngineSettings::Read(const CRegistrySection& s, LoginSettings& v) const {
    // The empty first list says that this section has no numbers.
    ReadFields<LoginSettings>(s, v, {}, {{"UserID", &LoginSettings::userId}});
    v.password = s.GetPassword("Password", kLoginPasswordKey);
}

template <>
void CEngineSettings::Read(const CRegistrySection& s, SetupSettings& v) const {
    using S = SetupSettings;
    ReadFields<S>(s, v,
                  {{"Port", &S::port},
                   {"AllowRemoteConfig", &S::allowRemoteConfig},
                   {"DisplaySplash", &S::displaySplash},
                   {"WarnOnExit", &S::warnOnExit},
                   {"AskPasswordAtShutDown", &S::askPasswordAtShutDown},
                   {"ForceIeProxy", &S::forceIeProxy},
                   {"ShowSystemTrayIcon", &S::showSystemTrayIcon},
                   {"SpindrelMenuIntegration", &S::spindrelMenuIntegration},
                   {"UseHttpTimeout", &S::useHttpTimeout},
                   {"HttpTimeout", &S::httpTimeout}},
                  {{"SysAdminLine1", &S::sysAdminLine1},
                   {"SysAdminLine2", &S::sysAdminLine2},
                   {"SysAdminLine3", &S::sysAdminLine3},
                   {"AcceptIP", &S::acceptIp},
                   {"SpindrelMenuUsers", &S::spindrelMenuUsers}});
}

// Works on a private copy: the registry is read without the lock, and readers see either the old
// struct or the complete new one. The hook is called once the lock is released, so it may use code
// that takes the lock. It gets both states and can compare them to find what changed; it is called
// even when they are equal.
template <class T>
void CEngineSettings::Load() {
    T before = Get<T>();
    T after = before;
    Read(Section(T::kSection), after);
    {
        std::lock_guard lock(m_lock);
        std::get<Mirror<T>>(m_mirrors).values = after;
    }
    if (const auto& hook = std::get<Mirror<T>>(m_mirrors).onLoaded) hook(before, after);
}

// The body of Load is visible only here, so other sources can link only to the types listed. A new
// settings type needs a line here and a Read of its own, and one in ReloadSection if SetByName is
// to refresh its copy.
template void CEngineSettings::Load<UserSettings>();
template void CEngineSettings::Load<PrefetchSettings>();
template void CEngineSettings::Load<HttpCacheSettings>();
template void CEngineSettings::Load<DialOnDemandSettings>();
template void CEngineSettings::Load<LoginSettings>();
template void CEngineSettings::Load<SetupSettings>();

// Read from the registry at each call because the prefetch copy has no field for it. A change
// therefore counts at once, without a load.
bool CEngineSettings::LoadTextOnly() const {
    return GetInt(PrefetchSettings::kSection, "LoadTextOnly", 0) != 0;
}

int32_t CEngineSettings::ConfigPort() const {
    return GetInt(kConfigSection, "Port", 913);
}

// A missing value counts as on; only a stored 0 switches the step off.
bool CEngineSettings::AutoSetup(std::string_view name) const {
    return GetInt(kSettingsSection, name, 1) != 0;
}

// The break goes in front of each later line that has text, so "A", "" and "C" give "A<br>C" with
// no blank row for the empty one.
std::string CEngineSettings::GetSysAdminText() const {
    SetupSettings s = Get<SetupSettings>();
    std::string text = s.sysAdminLine1;
    for (const std::string* line : {&s.sysAdminLine2, &s.sysAdminLine3}) {
        if (!line->empty()) text += "<br>";
        text += *line;
    }
    return text;
}

// The first character of the request is the type and the rest is the name: "1Port" reads Port as a
// number and returns it as decimal text, while any other first character reads a text. A missing
// number gives "0", a missing text an empty string.
std::string CEngineSettings::GetByName(std::string_view section, std::string_view request) const {
    char type = request.empty() ? '\0' : request[0];
    std::string_view name = request.empty() ? request : request.substr(1);
    if (type == '1') return Format("%d", GetInt(section, name, 0));
    return GetText(section, name, "");
}

// The request is the name, a blank, one type character and the value. "Port 1913" is thus Port,
// type 1, value 913, not 1913. The order matters: the registry comes first, then the prefetch
// copy, the follow-up and the reload, which reads back what was just stored.
bool CEngineSettings::SetByName(std::string_view section, std::string_view request) {
    size_t blank = request.find(' ');
    // A request without a blank has no value part. It is refused before anything is written, and
    // no write failure is reported.
    if (blank == std::string_view::npos) return false;
    std::string_view name = request.substr(0, blank);
    std::string_view rest = request.substr(blank + 1);
    char type = rest.empty() ? '\0' : rest[0];
    std::string_view text = rest.empty() ? rest : rest.substr(1);
    // Type 1 stores a number, and any other type, or none, a text. "Name " with nothing after the
    // blank stores an empty text.
    bool stored = type == '1' ? SetInt(section, name, DecimalValue(text)) : SetText(section, name, text);
    if (!stored) {
        // Nothing changed: the copies, the follow-up and the readers keep the stored value.
        ReportWriteFailure(section, name);
        return false;
    }

    // Only the field named in the request is changed, and the hook of the prefetch settings is not
    // called. A name outside the table, such as LoadTextOnly, changes no copy.
    if (section == PrefetchSettings::kSection) {
        std::lock_guard lock(m_lock);
        PrefetchSettings& prefetch = std::get<Mirror<PrefetchSettings>>(m_mirrors).values;
        for (auto [field, member] : kPrefetchNumbers)
            if (name == field) prefetch.*member = DecimalValue(text);
    }
    // The follow-up gets the whole request, value included. It runs before the reload, so a
    // follow-up for one of the reloaded sections still finds the earlier values in the copy,
    // though the registry has the new one.
    if (auto it = m_followUps.find(section); it != m_followUps.end() && it->second) it->second(request);
    ReloadSection(section);
    return true;
}

// Call it right after the failed write, since the reason is the registry's last error. The text
// reads: Could not store the setting "section\name", followed by a colon and the reason if there
// is one.
void CEngineSettings::ReportWriteFailure(std::string_view section, std::string_view name) const {
    std::string reason = registry::LastError();
    std::string text =
        "Could not store the setting \"" + std::string(section) + "\\" + std::string(name) + "\"";
    if (!reason.empty()) text += ": " + reason;
    if (m_writeFailed) m_writeFailed(text);
}

// Each load also calls the hook of its settings type. A section that matches none of these has no
// copy to refresh, and its change lives in the registry alone.
void CEngineSettings::ReloadSection(std::string_view section) {
    // Prefetch values were taken over one by one above.
    if (section == UserSettings::kSection) Load<UserSettings>();
    if (section == HttpCacheSettings::kSection) Load<HttpCacheSettings>();
    if (section == DialOnDemandSettings::kSection) Load<DialOnDemandSettings>();
    if (section == LoginSettings::kSection) Load<LoginSettings>();
    if (section == SetupSettings::kSection) Load<SetupSettings>();
}

// A section has one follow-up: a second call replaces the first, and an empty function switches it
// off, as SetByName tests for that.
void CEngineSettings::SetFollowUp(std::string section,
                                  std::function<void(std::string_view request)> followUp) {
    m_followUps[std::move(section)] = std::move(followUp);
}

// The member pointer decides both where the value goes in the copy and how it is stored: the
// password with its key, the rest as plain text. A failed write is reported and leaves the copy
// and the dial entry as they were.
void CEngineSettings::SetDialValue(const char* name, std::string DialOnDemandSettings::*member,
                                   std::string_view value) {
    bool stored = member == &DialOnDemandSettings::password
                      ? SetPassword(DialOnDemandSettings::kSection, name, kDialPasswordKey, value)
                      : SetText(DialOnDemandSettings::kSection, name, value);
    if (!stored) {
        ReportWriteFailure(DialOnDemandSettings::kSection, name);
        return;
    }
    // The whole struct is copied out under the lock and the hook gets that copy afterwards. It so
    // receives a consistent entry, and the lock is free while it works.
    DialOnDemandSettings entry;
    {
        std::lock_guard lock(m_lock);
        DialOnDemandSettings& dial = std::get<Mirror<DialOnDemandSettings>>(m_mirrors).values;
        dial.*member = value;
        entry = dial;
    }
    if (m_dialEntryHook) m_dialEntryHook(entry);
}

// The value names in these five setters must match those in the Read for the dial settings, or the
// next load would not find what was stored.
void CEngineSettings::SetDialName(std::string_view value) {
    SetDialValue("Name", &DialOnDemandSettings::name, value);
}
void CEngineSettings::SetDialUserId(std::string_view value) {
    SetDialValue("UserID", &DialOnDemandSettings::userId, value);
}
void CEngineSettings::SetDialPassword(std::string_view value) {
    SetDialValue("Password", &DialOnDemandSettings::password, value);
}
void CEngineSettings::SetDialDomain(std::string_view value) {
    SetDialValue("Domain", &DialOnDemandSettings::domain, value);
}
void CEngineSettings::SetDialCallbackNumber(std::string_view value) {
    SetDialValue("CallbackNumber", &DialOnDemandSettings::callbackNumber, value);
}

// False without touching the browser when the setting is off; otherwise the answer is that of
// PointBrowserAtEngine for the configured port.
bool CEngineSettings::UpdateBrowserProxySettings() const {
    SetupSettings setup = Get<SetupSettings>();
    if (!setup.forceIeProxy) return false;
    return PointBrowserAtEngine(setup.port);
}

// The commands have no copy in memory and are read afresh at each call. A command that is not
// stored comes back as an empty text.
DialCommands CEngineSettings::ReadDialCommands() const {
    CRegistrySection s = Section(DialOnDemandSettings::kSection);
    return DialCommands::Read([&](const char* name) { return s.GetText(name, ""); });
}
