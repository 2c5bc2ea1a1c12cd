// The configuration protocol against a running engine, as configuration programs use it: logins,
// settings by name, records listed, added, changed and deleted (with the notices every program gets
// and the data files they change), and bad input from one program while another is served.
//
// Usage: ConfigProtocolCheck PORT DATAFOLDER RESTARTMAPPINGPORT. Prints one line per failed check;
// exits 1 on any. It leaves a mapping on the last port and three users for the script's restarts.
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/EngineSettings.h"
#include "platform/Registry.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DodEntry.h"
#include "shared/records/FilterSite.h"
#include "shared/records/IPMask.h"
#include "shared/records/Performance.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/shared/LiveChecks.h"

namespace {

int g_port = 0;
std::string g_dataFolder;

std::string FileText(const char* extension) {
    std::ifstream in(g_dataFolder + "/Brackenfold" + extension, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileHas(const char* extension, const std::string& text) {
    return FileText(extension).find(text) != std::string::npos;
}

std::unique_ptr<CConfigProgram> Connect() {
    return std::make_unique<CConfigProgram>(g_port);
}

std::string LoginReply(int flag) {
    return "36 1 + " + std::to_string(flag) + " ";
}

uint32_t IdOf(const std::string& header) {
    size_t blank = header.find(' ');
    return blank == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(header.substr(blank + 1)));
}

// A request that always gets an answer: proof that a program is still served.
void CheckServed(CConfigProgram& program, const std::string& when) {
    program.Text("34 1Port");
    CheckEqual(program.NextText(), "6 1 + Port 80", "served " + when);
}

// What the requests sent so far brought the program (CConfigProgram::UntilServed).
std::vector<std::string> UntilServed(CConfigProgram& program) {
    std::optional<std::vector<std::string>> before = program.UntilServed();
    Check(before.has_value(), "a request is answered");
    return before.value_or(std::vector<std::string>{});
}

void Settings(CConfigProgram& admin) {
    struct Pair {
        int read, write, reply;
    };
    const Pair pairs[] = {{5, 6, 11}, {17, 18, 21}, {21, 22, 19}, {34, 35, 6}, {40, 41, 35}, {116, 117, 114}};
    for (const Pair& p : pairs) {
        std::string r = std::to_string(p.read), w = std::to_string(p.write), reply = std::to_string(p.reply);
        admin.Text(w + " E2ENumber 1" + std::to_string(p.read * 1000));
        admin.Text(w + " E2EText 0text of " + r);
        admin.Text(r + " 1E2ENumber");
        CheckEqual(admin.NextText(), reply + " 1 + E2ENumber " + std::to_string(p.read * 1000),
                   "integer " + r);
        admin.Text(r + " 0E2EText");
        CheckEqual(admin.NextText(), reply + " 1 + E2EText text of " + r, "text " + r);
        admin.Text(r + " 1E2EMissing");
        CheckEqual(admin.NextText(), reply + " 1 + E2EMissing 0", "missing value " + r);
    }
    admin.Text("116 1IdleAutoLogoutTime");
    CheckEqual(admin.NextText(), "114 1 + IdleAutoLogoutTime 300000", "user setting default");
    admin.Text("117 ForceLogin 11");
    Check(UntilServed(admin).empty(), "a write gets no answer");
    admin.Text("116 1ForceLogin");
    CheckEqual(admin.NextText(), "114 1 + ForceLogin 1", "written user setting");
    admin.Text("117 ForceLogin 10");
}

// The dial commands run as the engine's user: a program cannot set them. The dial entry travels
// as a record and is listed from the configured name when no list command is set.
void DialEntries(CConfigProgram& admin) {
    for (const char* name : {"DialCommand", "dialcommand", "HangUpCommand", "StatusCommand", "ListCommand"})
        admin.Text(std::string("18 ") + name + " 0touch /tmp/never");
    admin.Text("17 0DialCommand");
    CheckEqual(admin.NextText(), "21 1 + DialCommand ", "a dial command written by a program");
    admin.Text("17 0ListCommand");
    CheckEqual(admin.NextText(), "21 1 + ListCommand ", "a list command written by a program");

    CDodEntry entry("isp; $(reboot)", "me", "pw", "dom", "555");
    admin.Send(CConfigProgram::ObjectRequest(16, 0, entry));
    for (int code : {0, 15, 14}) {
        if (code) admin.Text(std::to_string(code));
        std::optional<std::string> frame = admin.Next();
        std::string want = code == 14 ? "22 " : "24 ";
        Check(CConfigProgram::TextOf(frame).starts_with(want), "dial entry reply to " + std::to_string(code));
        auto got = CConfigProgram::Record<CDodEntry>(frame, RUNTIME_CLASS(CDodEntry));
        Check(got && got->m_entryName == entry.m_entryName && got->m_userName == "me" &&
                  got->m_password == "pw" && got->m_domain == "dom" && got->m_callbackNumber == "555",
              "the dial entry as set, reply to " + std::to_string(code));
    }
    Check(UntilServed(admin).empty(), "one entry listed");
}

// A list command that takes its time holds up no program: b is served while it runs, and a gets
// the entries once it ends. The machine's administrator sets the command, here in the registry.
void SlowEntryList(CConfigProgram& a, CConfigProgram& b) {
    std::string go = g_dataFolder + "/list-may-end";
    std::string section = std::string(CEngineSettings::kRoot) + "DialOnDemand";
    registry::SetString(
        Hive::Users, section, "ListCommand",
        "while [ ! -e '" + go + "' ]; do sleep 0.05; done; echo other; echo 'isp; $(reboot)'");
    a.Text("14");
    CheckServed(b, "while a list command runs");
    std::ofstream(go).close();
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        std::optional<std::string> frame = a.Next(10000);
        Check(CConfigProgram::TextOf(frame).starts_with("22 "), "an entry listed by the command");
        auto entry = CConfigProgram::Record<CDodEntry>(frame, RUNTIME_CLASS(CDodEntry));
        names.push_back(entry ? entry->m_entryName + (entry->m_userName.empty() ? "" : " with its user")
                              : "");
    }
    Check(names == std::vector<std::string>{"other", "isp; $(reboot) with its user"},
          "the listed entries, the configured one with its credentials");
    registry::DeleteValue(Hive::Users, section, "ListCommand");
}

void Logins(CConfigProgram& admin) {
    std::string scrambled = ScramblePassword(CConfigProgram::kLoginKey, "secret");
    admin.Text("41 UserID 0admin");
    admin.Text("41 Password 0" + scrambled);
    admin.Text("40 0Password");
    CheckEqual(admin.NextText(), "35 1 + Password " + scrambled, "stored password reads scrambled");

    auto program = Connect();
    Check(program->Login("admin", "wrong").starts_with(LoginReply(0)), "wrong password refused");
    program->Text("44");
    Check(program->Drain(300).empty(), "nothing served after a refused login");
    Check(program->Login("Admin", "secret").starts_with(LoginReply(0)), "the name's case counts");
    Check(program->Login("admin", "secret").starts_with(LoginReply(1)), "right password accepted");
    program->Text("44");
    Check(CConfigProgram::TextOf(program->Next()).starts_with("39 "), "served after the login");

    // Before any login nothing but 42 and 43 is looked at.
    auto early = Connect();
    early->Text("44");
    early->Text("101");
    early->Text("43 " + scrambled);
    Check(early->Drain(300).empty(), "codes before the login, and a password alone, get nothing");
    early->Text("42 admin");
    Check(early->NextText().starts_with(LoginReply(1)), "name after password completes the login");
}

// Program b adds a record; both programs hear of it under a fresh identity, which is returned.
uint32_t Add(CConfigProgram& a, CConfigProgram& b, int32_t code, CDVObject& record,
             const std::string& notice) {
    b.Send(CConfigProgram::ObjectRequest(code, 0, record));
    std::string added = CConfigProgram::TextOf(b.Next());
    uint32_t id = IdOf(added);
    Check(added.starts_with(notice + " ") && id != 0, "added with a fresh identity: " + added);
    CheckEqual(CConfigProgram::TextOf(a.Next()), added, "every program hears of " + added);
    return id;
}

// Program b deletes the record with this identity; both programs hear of it.
void Delete(CConfigProgram& a, CConfigProgram& b, int32_t code, uint32_t id, CDVObject& record,
            const std::string& removal) {
    b.Send(CConfigProgram::ObjectRequest(code, id, record));
    CheckEqual(CConfigProgram::TextOf(b.Next()), removal, "deleted");
    CheckEqual(CConfigProgram::TextOf(a.Next()), removal, "every program hears of the deletion");
}

void Users(CConfigProgram& a, CConfigProgram& b) {
    CUser user;
    user.m_userId = "e2euser";
    user.m_password = "pw";
    user.m_fullName = "End To End";
    uint32_t id = Add(a, b, 102, user, "99");
    Check(FileHas(".Users", "End To End"), "users file written");

    a.Text("118 e2euser");
    CheckEqual(CConfigProgram::TextOf(a.Next()), "120 " + std::to_string(id) + " + CUser ",
               "watched user sent");

    user.m_fullName = "Changed Name";
    b.Send(CConfigProgram::ObjectRequest(103, id, user));
    auto changed = CConfigProgram::Record<CUser>(b.Next(), RUNTIME_CLASS(CUser));
    Check(changed && changed->GetId() == id && changed->m_fullName == "Changed Name", "user changed");
    CheckEqual(CConfigProgram::TextOf(a.Next()), "100 " + std::to_string(id) + " + CUser ",
               "every program hears of the change");
    Check(FileHas(".Users", "Changed Name"), "users file rewritten");

    b.Text("101");
    auto listed = CConfigProgram::Record<CUser>(b.Next(), RUNTIME_CLASS(CUser));
    Check(listed && listed->m_userId == "e2euser" && listed->GetId() == id, "user listed");
    Check(UntilServed(a).empty(), "a list goes to the asking program only");

    b.Send(CConfigProgram::ObjectRequest(104, id + 100000, user));
    Check(UntilServed(b).empty() && UntilServed(a).empty(), "deleting an unknown identity does nothing");
    Delete(a, b, 104, id, user, "101 " + std::to_string(id) + " - CUser ");
    Check(!FileHas(".Users", "Changed Name"), "user gone from the file");

    // A batch writes the file once, at its end.
    b.Text("125");
    CUser batch;
    batch.m_userId = "batchuser";
    batch.m_fullName = "Batch Person";
    uint32_t batchId = Add(a, b, 102, batch, "99");
    Check(!FileHas(".Users", "Batch Person"), "no save inside a batch");
    b.Text("126");
    UntilServed(b);
    Check(FileHas(".Users", "Batch Person"), "saved at the batch's end");
    Delete(a, b, 104, batchId, batch, "101 " + std::to_string(batchId) + " - CUser ");
}

void IPMasks(CConfigProgram& a, CConfigProgram& b) {
    CIPMask mask("10.1.2.3", "10.1.2.9");
    uint32_t id = Add(a, b, 45, mask, "39");
    Check(FileHas(".IPMasks", "10.1.2.9"), "masks file written");

    mask.m_secondAddress = "10.1.2.99";
    b.Send(CConfigProgram::ObjectRequest(46, id, mask));
    auto changed = CConfigProgram::Record<CIPMask>(a.Next(), RUNTIME_CLASS(CIPMask));
    Check(changed && changed->GetId() == id && changed->m_secondAddress == "10.1.2.99", "mask changed");
    b.Next();
    Check(FileHas(".IPMasks", "10.1.2.99"), "masks file rewritten");

    b.Text("44");
    bool found = false;
    for (const std::string& frame : UntilServed(b))
        found = found || IdOf(frame) == id;
    Check(found, "mask listed");

    Delete(a, b, 47, id, mask, "41 " + std::to_string(id) + " - CIPMask ");
    Check(!FileHas(".IPMasks", "10.1.2.99"), "mask gone from the file");
}

// The ad database (its sites, header and date) and the content-filter rules of single sites.
void ContentRules(CConfigProgram& a, CConfigProgram& b) {
    CAdSite site;
    site.m_site = "ads.e2e.test";
    site.m_fragments = {"/e2e-banner/"};
    uint32_t id = Add(a, b, 62, site, "59");
    Check(FileHas(".AdSites", "/e2e-banner/"), "ad database written");
    site.m_fragments = {"/e2e-changed/"};
    b.Send(CConfigProgram::ObjectRequest(63, id, site));
    auto changed = CConfigProgram::Record<CAdSite>(b.Next(), RUNTIME_CLASS(CAdSite));
    Check(changed && changed->GetId() == id && changed->m_fragments[0] == "/e2e-changed/", "ad site changed");
    CheckEqual(CConfigProgram::TextOf(a.Next()), "60 " + std::to_string(id) + " + CAdSite ",
               "every program hears of the ad site's change");
    b.Text("61");
    auto listed = CConfigProgram::Record<CAdSite>(b.Next(), RUNTIME_CLASS(CAdSite));
    Check(listed && listed->GetId() == id, "ad site listed");
    Delete(a, b, 64, id, site, "61 " + std::to_string(id) + " - CAdSite ");
    Check(!FileHas(".AdSites", "/e2e-changed/"), "ad site gone from the file");

    CAdSite header;
    header.m_fragments = {"/e2e-everywhere/"};
    b.Send(CConfigProgram::ObjectRequest(66, 0, header));
    for (CConfigProgram* program : {&a, &b}) {
        auto sent = CConfigProgram::Record<CAdSite>(program->Next(), RUNTIME_CLASS(CAdSite));
        Check(sent && sent->m_fragments == header.m_fragments, "the new header goes to every program");
    }
    b.Text("65");
    auto asked = CConfigProgram::Record<CAdSite>(b.Next(), RUNTIME_CLASS(CAdSite));
    Check(asked && asked->m_fragments == header.m_fragments, "the header is read back");
    Check(UntilServed(a).empty(), "the header goes to the asking program only");
    b.Text("68 1234567890");
    b.Text("67");
    CheckEqual(CConfigProgram::TextOf(b.Next()), "66 1234567890", "the database's date");

    CFilterSite rule;
    rule.m_site = "e2e-filter.test";
    uint32_t ruleId = Add(a, b, 56, rule, "54");
    Check(FileHas(".FilterSites", "e2e-filter.test"), "content-filter rules written");
    Delete(a, b, 58, ruleId, rule, "56 " + std::to_string(ruleId) + " - CFilterSite ");
}

std::string LengthBytes(uint32_t length) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return bytes;
}

// The request for a user whose assume list holds one entry, that entry replaced by the null tag.
std::string NullAssumeRequest(const std::string& fullName) {
    CUser user;
    user.m_userId = "nullassume";
    user.m_fullName = fullName;
    user.m_assumes.push_back(std::make_unique<CUserAssume>());
    std::string request = CConfigProgram::ObjectRequest(102, 0, user);
    // The entry is the image's last field: its class tag (0xFFFF, schema, name length) and the rest.
    size_t entry = request.rfind("CUserAssume") - 6;
    return request.substr(0, entry) + std::string(2, '\0');
}

// Records whose image loads but whose lists or values do not hold: each is refused as a broken
// image is, so no program hears of it and no data file holds it.
void RefusedRecords(CConfigProgram& sender, CConfigProgram& steady) {
    auto mapping = [](const std::function<void(CTCPMapProxy&)>& change) {
        return [change](const std::string& name) {
            CTCPMapProxy proxy;
            proxy.m_name = name;
            proxy.m_port = FreePort();
            proxy.m_remoteHost = "127.0.0.1";
            proxy.m_remotePort = 7;
            change(proxy);
            return CConfigProgram::ObjectRequest(81, 0, proxy);
        };
    };
    struct Case {
        const char* name;  // also the text the data file must not hold
        const char* file;
        std::function<std::string(const std::string& name)> request;
    };
    const Case cases[] = {
        {"Null Assume Entry", ".Users", NullAssumeRequest},
        {"Port 65536", ".Proxies", mapping([](CTCPMapProxy& p) { p.m_port = 65536; })},
        {"Negative port", ".Proxies", mapping([](CTCPMapProxy& p) { p.m_port = -80; })},
        {"Remote port 70000", ".Proxies", mapping([](CTCPMapProxy& p) { p.m_remotePort = 70000; })},
        {"Remote host with a line break", ".Proxies",
         mapping([](CTCPMapProxy& p) { p.m_remoteHost = "example.org\r\nHost: x"; })},
        {"Bind address not an address", ".Proxies",
         mapping([](CTCPMapProxy& p) { p.m_bindAddress = "10.1.2"; })},
        {"Negative idle time-out", ".Proxies", mapping([](CTCPMapProxy& p) { p.m_idleTimeOut = -1; })},
        {"Range past the last port", ".Proxies",
         [](const std::string& name) {
             CTCPRangeMapProxy range;
             range.m_name = name;
             range.m_port = 65000;
             range.m_lastPort = 65536;
             range.m_remoteHost = "127.0.0.1";
             range.m_remotePort = 65000;
             return CConfigProgram::ObjectRequest(127, 0, range);
         }},
        {"Socks method 7", ".Proxies",
         [](const std::string& name) {
             CSocksProxy socks;
             socks.m_name = name;
             socks.m_authMethod = 7;
             return CConfigProgram::ObjectRequest(77, 0, socks);
         }},
        {"10.250.250", ".IPMasks",
         [](const std::string& name) {
             CIPMask mask("10.250.250.1", name);
             return CConfigProgram::ObjectRequest(45, 0, mask);
         }},
    };
    for (const Case& c : cases) {
        sender.Send(c.request(c.name));
        Check(UntilServed(sender).empty() && UntilServed(steady).empty(),
              std::string("no notice for: ") + c.name);
        Check(!FileHas(c.file, c.name), std::string("not stored: ") + c.name);
    }
    sender.Text("101");
    Check(UntilServed(sender).empty(), "no user was added by a refused record");
    CheckServed(sender, "after refused records");
}

void BadInput(CConfigProgram& steady) {
    // A login in single bytes, with pauses between them.
    auto slow = Connect();
    std::string bytes =
        CFrameReader::Frame(std::string("42 admin\0", 9)) +
        CFrameReader::Frame("43 " + ScramblePassword(CConfigProgram::kLoginKey, "secret") + '\0');
    for (char c : bytes) {
        slow->SendRaw(std::string(1, c));
        PumpFor(1);
    }
    Check(slow->NextText().starts_with(LoginReply(1)), "login sent byte by byte");
    CheckServed(steady, "while a login trickled in");

    // Several requests in one write.
    std::string merged;
    for (int i = 0; i < 3; ++i)
        merged += CFrameReader::Frame(std::string("34 1Port\0", 9));
    slow->SendRaw(merged);
    for (int i = 0; i < 3; ++i)
        CheckEqual(slow->NextText(), "6 1 + Port 80", "merged request " + std::to_string(i));

    // A truncated image and an unknown class change nothing and answer nothing.
    CUser user;
    user.m_userId = "truncated";
    std::string whole = CConfigProgram::ObjectRequest(102, 0, user);
    slow->Send(whole.substr(0, whole.size() - 6));
    std::string unknown = whole;
    unknown.replace(unknown.find("CUser"), 5, "CNoSuchClass");
    slow->Send(unknown);
    Check(UntilServed(*slow).empty() && UntilServed(steady).empty(), "no notice for a broken record");
    slow->Text("101");
    Check(UntilServed(*slow).empty(), "no user was added");
    CheckServed(*slow, "after broken records");

    RefusedRecords(*slow, steady);

    // Lengths that can never be framed close that program only.
    const uint32_t lengths[] = {0, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t length : lengths) {
        auto bad = Connect();
        bad->Login("admin", "secret");
        bad->SendRaw(LengthBytes(length) + "and more");
        Check(bad->Closed(), "length " + std::to_string(length) + " closes the connection");
        CheckServed(steady, "after length " + std::to_string(length));
    }
}

// Plain loopback sockets for the traffic through a port mapping.
int Listener(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// Connects once the mapping listens, trying for a few seconds.
int ConnectWhenListening(int port) {
    for (int i = 0; i < 100; ++i) {
        if (int fd = test::ConnectLoopback(port); fd >= 0) return fd;
        PumpFor(50);
    }
    return -1;
}

size_t Relay(int from, int to, size_t count) {
    std::string data(count, 'm');
    send(from, data.data(), data.size(), MSG_NOSIGNAL);
    size_t got = 0;
    char buffer[4096];
    while (got < count && Readable(to, 3000)) {
        ssize_t n = recv(to, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Collects the text parts of the frames that arrive until `done` holds or the time runs out.
std::vector<std::string> Collect(CConfigProgram& program,
                                 const std::function<bool(const std::vector<std::string>&)>& done,
                                 DWORD ms = 5000) {
    std::vector<std::string> texts;
    DWORD start = GetTickCount();
    while (!done(texts) && TicksSince(start) < ms)
        for (const std::string& frame : program.Drain(50))
            texts.emplace_back(frame.c_str());
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& prefix) {
    for (const std::string& text : texts)
        if (text.starts_with(prefix)) return true;
    return false;
}

// A port mapping added through the protocol carries traffic of a user that this machine is taken
// to be: the watching program sees the client, the active request and the user's counters move.
void Traffic(CConfigProgram& a, CConfigProgram& b) {
    CUser user;
    user.m_userId = "mapuser";
    auto assume = std::make_unique<CUserAssume>();
    assume->m_machine = "127.0.0.1";
    user.m_assumes.push_back(std::move(assume));
    uint32_t userId = Add(a, b, 102, user, "99");
    a.Text("118 mapuser");
    CheckEqual(CConfigProgram::TextOf(a.Next()), "120 " + std::to_string(userId) + " + CUser ",
               "mapping user watched");
    a.Text("1");
    a.Text("3");

    int farPort = 0;
    int far = Listener(farPort);
    int localPort = FreePort();
    CTCPMapProxy mapping;
    mapping.m_name = "e2e mapping";
    mapping.m_port = localPort;
    mapping.m_remoteHost = "127.0.0.1";
    mapping.m_remotePort = farPort;
    b.Send(CConfigProgram::ObjectRequest(81, 0, mapping));
    std::string added = CConfigProgram::TextOf(b.Next());
    uint32_t mappingId = IdOf(added);
    Check(added.starts_with("79 ") && added.ends_with(" + CTCPMapProxy "), "mapping added: " + added);

    int client = ConnectWhenListening(localPort);
    Check(client >= 0, "the mapping listens on " + std::to_string(localPort));
    int served = Readable(far, 3000) ? accept(far, nullptr, nullptr) : -1;
    Check(served >= 0, "the mapping connects to the far end");
    Check(Relay(client, served, 3000) == 3000, "bytes reach the far end");
    Check(Relay(served, client, 5000) == 5000, "bytes come back");
    auto texts = Collect(a, [](const auto& t) {
        return Has(t, "7 ") && Has(t, "1 ") && Has(t, "115 ") && Has(t, "116 ") && Has(t, "117 ") &&
               Has(t, "118 ");
    });
    Check(Has(texts, "7 "), "the watching program sees the client");
    Check(Has(texts, "1 "), "the watching program sees the active request");
    for (const char* code : {"115 ", "116 ", "117 ", "118 "})
        Check(Has(texts, std::string(code) + std::to_string(userId) + " + CUser "),
              std::string("the watched user's counters move: ") + code);

    close(client);
    close(served);
    texts = Collect(a, [](const auto& t) { return Has(t, "2 "); });
    Check(Has(texts, "2 "), "the ended request is removed");
    close(far);

    // A request of another class does not reach the mapping.
    CSocksProxy socks;
    b.Send(CConfigProgram::ObjectRequest(80, mappingId, socks));
    b.Send(CConfigProgram::ObjectRequest(79, mappingId, socks));
    Check(!Has(UntilServed(b), "76 "), "no other class's delete");
    b.Send(CConfigProgram::ObjectRequest(83, mappingId, mapping));
    std::string removal = "81 " + std::to_string(mappingId) + " - CTCPMapProxy ";
    texts = Collect(b, [&](const auto& t) { return Has(t, removal); });
    Check(Has(texts, removal), "mapping deleted");
    a.Text("2");
    a.Text("4");
    a.Text("118");
    b.Send(CConfigProgram::ObjectRequest(104, userId, user));
    // The deletion's notices, and any for the ended watches, are not left for the next checks.
    UntilServed(b);
    UntilServed(a);
}

// Code 36's record, or null when the reply is not one.
std::unique_ptr<CPerformance> Statistics(CConfigProgram& program) {
    program.Text("36");
    std::optional<std::string> frame = program.Next();
    Check(CConfigProgram::TextOf(frame).starts_with("4 ") &&
              CConfigProgram::TextOf(frame).ends_with(" + CPerformance "),
          "statistics reply: " + CConfigProgram::TextOf(frame));
    return CConfigProgram::Record<CPerformance>(frame, RUNTIME_CLASS(CPerformance));
}

// One GET through the HTTP proxy; the origin (when it is asked) answers a cacheable page. The
// body the client received.
std::string GetThroughProxy(int proxyPort, int origin, int originPort, const std::string& body) {
    int client = ConnectWhenListening(proxyPort);
    std::string url = "http://127.0.0.1:" + std::to_string(originPort) + "/statistics.html";
    std::string request =
        "GET " + url + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(originPort) + "\r\n\r\n";
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[8192];
    if (Readable(origin, 1000)) {
        int served = accept(origin, nullptr, nullptr);
        std::string asked;
        while (asked.find("\r\n\r\n") == std::string::npos && Readable(served, 3000)) {
            ssize_t n = recv(served, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            asked.append(buffer, static_cast<size_t>(n));
        }
        std::string answer =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
            "Cache-Control: max-age=3600\r\n\r\n" +
            body;
        send(served, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(served);
    }
    std::string received;
    while (Readable(client, 3000)) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    close(client);
    size_t end = received.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : received.substr(end + 4);
}

// Codes 36 and 37 around two fetches of one page through an HTTP proxy added for them: the first
// moves bytes to and from the origin and fills the cache, the second is answered from the cache.
void TrafficStatistics(CConfigProgram& a, CConfigProgram& b) {
    int originPort = 0;
    int origin = Listener(originPort);
    CWWWProxy proxy;
    proxy.m_name = "e2e statistics proxy";
    proxy.m_port = FreePort();
    proxy.m_bindMode = CProxy::kBindOwnAddress;
    proxy.m_bindAddress = "127.0.0.1";
    b.Send(CConfigProgram::ObjectRequest(133, 0, proxy));
    std::string added = CConfigProgram::TextOf(b.Next());
    uint32_t proxyId = IdOf(added);
    Check(added.starts_with("132 ") && added.ends_with(" + CWWWProxy "), "HTTP proxy added: " + added);
    a.Drain(100);

    const std::string body(4000, 's');
    a.Text("37");
    auto before = Statistics(a);
    Check(before != nullptr, "statistics record loads");
    for (size_t i = CPerformance::kBytesIn; before && i <= CPerformance::kOwnBytesSent; ++i)
        Check(before->m_values[i] == 0, "value " + std::to_string(i) + " is 0 after a reset");

    Check(GetThroughProxy(proxy.m_port, origin, originPort, body) == body, "page fetched through the proxy");
    auto fetched = Statistics(a);
    // The HTTP proxy books what it reads from a server as "out" and what it writes there as "in".
    Check(fetched && fetched->m_values[CPerformance::kBytesOut] >= body.size(),
          "bytes from the origin counted");
    Check(fetched && fetched->m_values[CPerformance::kBytesIn] > 0, "bytes to the origin counted");
    Check(fetched && fetched->m_values[CPerformance::kCacheSize] >= body.size(), "the page is in the cache");

    Check(GetThroughProxy(proxy.m_port, origin, originPort, body) == body, "page fetched again");
    auto cached = Statistics(a);
    Check(cached && cached->m_values[CPerformance::kCacheBytesSent] >= body.size(),
          "bytes answered from the cache counted");
    Check(cached && cached->m_values[CPerformance::kBytesOut] == fetched->m_values[CPerformance::kBytesOut],
          "the origin was not asked again");

    // Other programs write to the same disk meanwhile: the figure lies within what it was around the
    // request, give or take a little.
    std::error_code error;
    auto freeNow = [&] {
        return static_cast<int64_t>(std::filesystem::space(g_dataFolder, error).available >> 20);
    };
    int64_t low = freeNow();
    auto spaced = Statistics(a);
    int64_t high = freeNow();
    if (low > high) std::swap(low, high);
    int64_t reported = spaced ? spaced->m_values[CPerformance::kCacheFreeMegabytes] : 0;
    Check(!error && reported > 0 && reported >= low - 64 && reported <= high + 64,
          "free megabytes where the cache lies: " + std::to_string(reported) + " between " +
              std::to_string(low) + " and " + std::to_string(high));

    a.Text("37");
    auto reset = Statistics(a);
    for (size_t i = CPerformance::kBytesIn; reset && i <= CPerformance::kOwnBytesSent; ++i)
        Check(reset->m_values[i] == 0, "value " + std::to_string(i) + " is 0 after the second reset");
    Check(reset && reset->m_values[CPerformance::kCacheSize] == cached->m_values[CPerformance::kCacheSize],
          "a reset leaves the cache alone");

    // Both programs hear of the removal before the next step reads its own replies.
    b.Send(CConfigProgram::ObjectRequest(135, proxyId, proxy));
    std::string removal = "134 " + std::to_string(proxyId) + " - CWWWProxy ";
    Check(Has(Collect(b, [&](const auto& t) { return Has(t, removal); }), removal), "HTTP proxy deleted");
    Collect(a, [&](const auto& t) { return Has(t, removal); });
    close(origin);
}

// What the script's restarts load: a mapping that logs its start (a log line looks up the user the
// client machine is taken to be) and three users, the last one with an assume entry.
void LeaveForRestart(CConfigProgram& a, CConfigProgram& b, int mappingPort) {
    CTCPMapProxy mapping;
    mapping.m_name = "restart mapping";
    mapping.m_port = mappingPort;
    mapping.m_bindMode = CProxy::kBindOwnAddress;
    mapping.m_bindAddress = "127.0.0.1";
    mapping.m_remoteHost = "127.0.0.1";
    mapping.m_remotePort = 7;
    mapping.m_logEvents = 1;
    b.Send(CConfigProgram::ObjectRequest(81, 0, mapping));
    std::string added = b.NextText();
    Check(added.starts_with("79 "), "restart mapping added");
    CheckEqual(a.NextText(), added, "every program hears of the restart mapping");
    for (int i = 1; i <= 3; ++i) {
        CUser user;
        user.m_userId = "restart" + std::to_string(i);
        user.m_fullName = "Restart User " + std::to_string(i);
        if (i == 3) {
            user.m_assumes.push_back(std::make_unique<CUserAssume>());
            user.m_assumes.back()->m_machine = "10.9.9.9";
        }
        Add(a, b, 102, user, "99");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: ConfigProtocolCheck PORT DATAFOLDER RESTARTMAPPINGPORT" << std::endl;
        return 2;
    }
    g_port = std::stoi(argv[1]);
    RegisterEngineRecords();
    g_dataFolder = argv[2];

    // With no login configured, any name and password are accepted.
    auto a = Connect();
    Check(a->Connected(), "connected");
    Check(a->Login("anyone", "anything").starts_with(LoginReply(1)),
          "no login configured: anyone may log in");
    Settings(*a);
    DialEntries(*a);
    Logins(*a);
    auto b = Connect();
    Check(b->Login("admin", "secret").starts_with(LoginReply(1)), "second program logged in");
    Users(*a, *b);
    IPMasks(*a, *b);
    ContentRules(*a, *b);
    Traffic(*a, *b);
    TrafficStatistics(*a, *b);
    SlowEntryList(*a, *b);
    BadInput(*a);
    LeaveForRestart(*a, *b, std::stoi(argv[3]));
    std::cout << (g_failures ? "configuration protocol: failures"
                             : "configuration protocol: all checks passed")
              << std::endl;
    return g_failures ? 1 : 0;
}
