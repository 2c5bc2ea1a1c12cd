// Reports and scheduled tasks against a running engine: a user's web traffic through the HTTP proxy
// (from the origin and from the cache) built into per-site and per-user rows over the protocol, SOCKS traffic
// counted for the user only, scheduled maintenance tasks that run when due and report what really happened,
// and the scheduler restarted from its file by the protocol and by the monitor's menu.
//
// Usage: ReportsLiveCheck CONFIG-PORT PROXY-PORT ORIGIN-PORT DATA-FOLDER SOCKS-PORT MENU-PORT. One
// line per failed check; exits 1 on any.
// For scripts: ReportsLiveCheck user CONFIG-PORT MACHINE adds the user pat, assumed for MACHINE;
// ReportsLiveCheck build CONFIG-PORT CLASS builds the listed report of CLASS and prints its rows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/records/LogFile.h"
#include "shared/records/SafeSave.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/SchedulerTasks.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/shared/LiveChecks.h"

namespace {

// What curl moved: the answer's header and body bytes, and the request's bytes.
struct Fetched {
    uint64_t received = 0;
    uint64_t sent = 0;
};

// `proxy` is curl's proxy URL: http://... or socks5://...
Fetched Curl(const std::string& proxy, const std::string& url) {
    std::string command = "curl -s -o /dev/null -w '%{size_header} %{size_download} %{size_request}' -x " +
                          proxy + " '" + url + "'";
    Fetched fetched;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        unsigned long long header = 0, body = 0, request = 0;
        if (fscanf(pipe, "%llu %llu %llu", &header, &body, &request) == 3) fetched = {header + body, request};
        pclose(pipe);
    }
    Check(fetched.received > 0, "curl fetched " + url);
    return fetched;
}

Fetched Curl(int proxyPort, const std::string& url) {
    return Curl("http://127.0.0.1:" + std::to_string(proxyPort), url);
}

// The next frame whose text starts with `prefix`, others passed over.
void AddUser(CConfigProgram& admin, const std::string& machine = "127.0.0.1") {
    CUser user;
    user.m_userId = "pat";
    user.m_audit = 1;
    for (int32_t& on : user.m_auditSwitches)
        on = 1;
    auto assume = std::make_unique<CUserAssume>();
    assume->m_machine = machine;
    user.m_assumes.push_back(std::move(assume));
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
    Check(admin.NextStarting("99 ", 3000).has_value(), "user added");
}

std::unique_ptr<CReport> ListedReport(CConfigProgram& admin, const char* cls) {
    admin.Text("136");
    std::optional<std::string> frame = admin.NextStarting(std::string("33 "), 3000);
    for (; frame; frame = admin.Next(500)) {
        if (CConfigProgram::TextOf(frame).ends_with(std::string(" + ") + cls + " "))
            return CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls));
    }
    return nullptr;
}

// Starts the build of a listed report and waits for the 12 that brings its rows.
std::unique_ptr<CReport> Build(CConfigProgram& admin, const char* cls) {
    std::unique_ptr<CReport> report = ListedReport(admin, cls);
    Check(report != nullptr, std::string("listed: ") + cls);
    if (!report) return nullptr;
    uint32_t id = report->GetId();
    admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, id, *report));
    Check(admin.NextStarting("135 " + std::to_string(id) + " + ", 3000).has_value(), "135 answers 140");
    for (int n = 0; n < 50; ++n) {
        auto frame = admin.NextStarting("12 " + std::to_string(id) + " + ", 5000);
        auto state = CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls));
        if (!state) break;
        if (!state->m_building && !state->m_rows.empty()) return state;
    }
    Check(false, std::string("the build of ") + cls + " ends with rows");
    return nullptr;
}

std::string Row(const CReportCell& r) {
    return r.m_label + " " + std::to_string(r.m_sessions) + " " + std::to_string(r.m_bytesOutToClient) + " " +
           std::to_string(r.m_bytesInFromClient);
}

std::vector<std::string> Rows(const CReport& report) {
    std::vector<std::string> rows;
    for (const auto& row : report.m_rows)
        rows.push_back(Row(*row));
    return rows;
}

std::string Listed(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += (text.empty() ? "" : " | ") + row;
    return "[" + text + "]";
}

// What the first builds showed, for the SOCKS check to compare with.
struct WebRows {
    std::vector<std::string> perSite;
    std::vector<std::string> perUser;
};

// How often the user's audit names `address` as a request, and whether any request names its
// host apart from the scheme.
struct AuditedRequests {
    int naming = 0;
    bool blank = false;
};

AuditedRequests RequestsInAudit(const std::string& dataFolder, const std::string& address) {
    std::ifstream file(dataFolder + "/Audit/" + CLogFile::FileNameOf("pat"));
    AuditedRequests seen;
    for (std::string line; std::getline(file, line);) {
        size_t event = line.find("\tRequest\t");
        if (event == std::string::npos) continue;
        std::string detail = line.substr(event + 9);
        if (detail == address) ++seen.naming;
        if (detail.find(":// ") != std::string::npos || detail.starts_with(" ")) seen.blank = true;
    }
    return seen;
}

// The page of /cache/ comes from the origin once, then from the proxy's cache: both are requests of
// one site, as its pages from the origin are.
WebRows WebReports(CConfigProgram& admin, int proxyPort, int originPort, const std::string& dataFolder) {
    WebRows seen;
    std::string origin = std::to_string(originPort);
    std::string cached = "http://127.0.0.1:" + origin + "/cache/page.html";
    Curl(proxyPort, cached);  // the history's first: not counted
    Fetched a = Curl(proxyPort, "http://127.0.0.1:" + origin + "/nocache/page.html");
    Fetched hit = Curl(proxyPort, cached);
    Fetched b = Curl(proxyPort, "http://localhost:" + origin + "/nocache/page.html?x=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the connections' last events

    // Both fetches of the cached page and the one of /nocache/ from that host.
    AuditedRequests audited = RequestsInAudit(dataFolder, "http://127.0.0.1");
    Check(audited.naming == 3, "requests audited as http://127.0.0.1: " + std::to_string(audited.naming));
    Check(!audited.blank, "no audited request has a blank before its host");
    auto perSite = Build(admin, "CReportWWWUserDataPerSite");
    if (perSite) {
        seen.perSite = Rows(*perSite);
        std::vector<std::string> expected{
            "127.0.0.1 1 " + std::to_string(a.received + hit.received) + " " +
                std::to_string(a.sent + hit.sent),
            "localhost 1 " + std::to_string(b.received) + " " + std::to_string(b.sent)};
        if (b.received + b.sent > a.received + a.sent + hit.received + hit.sent)
            std::swap(expected[0], expected[1]);
        for (const std::string& row : seen.perSite)
            std::cout << "per-site row (site sessions out-to-client in-from-client): " << row << std::endl;
        Check(seen.perSite == expected,
              "per-site rows: got " + Listed(seen.perSite) + ", expected " + Listed(expected));
    }
    auto perUser = Build(admin, "CReportWWWUserDataPerUser");
    if (perUser) {
        seen.perUser = Rows(*perUser);
        Check(perUser->m_rows.size() == 1 && perUser->m_rows[0]->m_label == "pat", "one row for pat");
        if (!perUser->m_rows.empty())
            Check(perUser->m_rows[0]->m_sessions == 2,
                  "pat's sessions: " + std::to_string(perUser->m_rows[0]->m_sessions));
    }
    return seen;
}

// A client using only the SOCKS proxy: its bytes count for the user, and it makes no site and no
// session.
void SocksTraffic(CConfigProgram& admin, int socksPort, int originPort, const WebRows& before) {
    if (before.perUser.size() != 1) return;
    Fetched socks = Curl("socks5://127.0.0.1:" + std::to_string(socksPort),
                         "http://127.0.0.1:" + std::to_string(originPort) + "/nocache/page.html?socks=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto perSite = Build(admin, "CReportWWWUserDataPerSite");
    if (perSite)
        Check(Rows(*perSite) == before.perSite, "per-site rows after SOCKS traffic: got " +
                                                    Listed(Rows(*perSite)) + ", expected " +
                                                    Listed(before.perSite));
    auto perUser = Build(admin, "CReportWWWUserDataPerUser");
    if (!perUser || perUser->m_rows.size() != 1) {
        Check(false, "one per-user row after SOCKS traffic");
        return;
    }
    unsigned sessions = 0, nowSessions = 0;
    unsigned long long out = 0, in = 0, nowOut = 0, nowIn = 0;
    std::sscanf(before.perUser[0].c_str(), "pat %u %llu %llu", &sessions, &out, &in);
    std::string row = Row(*perUser->m_rows[0]);
    std::sscanf(row.c_str(), "pat %u %llu %llu", &nowSessions, &nowOut, &nowIn);
    std::cout << "per-user row after SOCKS traffic: " << row << std::endl;
    // The SOCKS handshake counts too: the method choice and the IPv4 reply (2 + 10 bytes) out; the
    // greeting (3 to 257 bytes, by the methods curl offers) and the IPv4 request (10) in.
    Check(nowSessions == sessions && nowOut == out + socks.received + 12 && nowIn >= in + socks.sent + 13 &&
              nowIn <= in + socks.sent + 267,
          "per-user row after SOCKS traffic: got " + row + ", before " + before.perUser[0] + ", curl moved " +
              std::to_string(socks.received) + " " + std::to_string(socks.sent));
}

void ScheduledTask(CConfigProgram& admin, const std::string& dataFolder) {
    std::string logs = dataFolder + "/Logs";
    bool hadLogs = std::filesystem::exists(logs) && !std::filesystem::is_empty(logs);
    Check(hadLogs, "the proxy wrote server logs");
    CSchMaintenanceItem task;
    task.m_name = "clean logs";
    task.m_action = CSchMaintenanceItem::kDeleteServerLogs;
    task.m_schedule = CSchedulerItem::kOnce;
    task.m_start = CTime::GetCurrentTime() + CTimeSpan(2);
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    auto added = admin.NextStarting("15 ", 3000);
    Check(added.has_value(), "task added");
    auto done = admin.NextStarting("16 ", 8000);
    auto ran = CConfigProgram::Record<CSchedulerItem>(done, RUNTIME_CLASS(CSchMaintenanceItem));
    Check(ran && ran->m_lastResultText == "Completed" && ran->m_lastResultCode == 200,
          "the task reports Completed 200");
    bool empty = true;
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        if (entry.path().extension() == ".log") empty = false;
    Check(empty, "the server logs are gone");

    admin.Text(std::to_string(CFG_CANCEL_SCHEDULED_REQUESTS));  // 33: restart the scheduler
    admin.Text(std::to_string(CFG_LIST_SCHEDULER_ITEMS));
    auto listed = admin.NextStarting("15 ", 3000);
    auto back = CConfigProgram::Record<CSchedulerItem>(listed, RUNTIME_CLASS(CSchMaintenanceItem));
    Check(back && back->m_name == "clean logs" && back->m_lastResultText == "Completed",
          "the restarted scheduler has the task");
}

// A loopback listener, as the monitor program or a port's other holder would be; -1 on failure.
int ListenOn(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As any server: the port's earlier connections may wait in TIME-WAIT.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
    return -1;
}

bool Accepts(int port) {
    int fd = test::ConnectLoopback(port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// A frame of the monitor's menu link: the text's length with its NUL, little-endian, then both.
void SendMenuFrame(int fd, const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size() + 1);
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i)
        frame[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    frame += text;
    frame += '\0';
    send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// The engine's link that greeted; a link it gave up on before (on a loaded machine) is passed over
// for its next one. -1 when none comes.
int AcceptGreeted(int listener) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, 15000) != 1) return -1;
        int link = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (link < 0) continue;
        pollfd greeting{link, POLLIN, 0};
        char byte;
        if (poll(&greeting, 1, 10000) == 1 && recv(link, &byte, 1, MSG_PEEK) == 1) return link;
        close(link);
    }
    return -1;
}

bool ListsTask(CConfigProgram& admin, const std::string& name) {
    admin.Text(std::to_string(CFG_LIST_SCHEDULER_ITEMS));
    for (auto frame = admin.NextStarting("15 ", 1000); frame; frame = admin.NextStarting("15 ", 300)) {
        auto task = CConfigProgram::Record<CSchedulerItem>(frame, RUNTIME_CLASS(CSchMaintenanceItem));
        if (task && task->m_name == name) return true;
    }
    return false;
}

// "Cancel Scheduled Requests" from the monitor's menu starts the scheduler anew from its file.
void CancelFromMenu(CConfigProgram& admin, int menuPort, const std::string& dataFolder) {
    int listener = ListenOn(menuPort);
    Check(listener >= 0, "listening for the menu link");
    if (listener < 0) return;
    int link = AcceptGreeted(listener);
    Check(link >= 0, "the engine links to the monitor");
    if (link >= 0) {
        // Changed behind the engine's back: only a scheduler started anew reads it.
        CSchedulerTasks file;
        auto task = std::make_unique<CSchMaintenanceItem>();
        task->m_name = "from the file";
        task->m_schedule = CSchedulerItem::kOnce;
        task->m_start = CTime::GetCurrentTime() + CTimeSpan(3600);
        file.m_tasks.push_back(std::move(task));
        Check(safesave::Save(file, dataFolder + "/Brackenfold.SCH"), "wrote the task file");
        Check(!ListsTask(admin, "from the file"), "the running scheduler keeps its own tasks");
        SendMenuFrame(link, "4 7");  // 1334 + 7: Cancel Scheduled Requests
        bool listed = false;
        for (int n = 0; n < 30 && !listed; ++n)
            listed = ListsTask(admin, "from the file");
        Check(listed, "the menu's cancel restarts the scheduler from its file");
        close(link);
    }
    close(listener);
}

// Adds a maintenance task due in a second; its first result notice (16), if one comes.
std::unique_ptr<CSchedulerItem> RunTask(CConfigProgram& admin, int32_t action, const std::string& name) {
    CSchMaintenanceItem task;
    task.m_name = name;
    task.m_action = action;
    task.m_schedule = CSchedulerItem::kOnce;
    task.m_start = CTime::GetCurrentTime() + CTimeSpan(1);
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    auto added = CConfigProgram::Record<CSchedulerItem>(admin.NextStarting("15 ", 3000),
                                                        RUNTIME_CLASS(CSchMaintenanceItem));
    Check(added != nullptr, "task added: " + name);
    if (!added) return nullptr;
    auto done = admin.NextStarting("16 " + std::to_string(added->GetId()) + " ", 8000);
    Check(done.has_value(), "a result for " + name);
    return CConfigProgram::Record<CSchedulerItem>(done, RUNTIME_CLASS(CSchMaintenanceItem));
}

// The totals are added to the audit folder's Totals.log; a file that cannot be written is reported,
// not Completed.
void TotalsTasks(CConfigProgram& admin, const std::string& dataFolder) {
    std::string totals = dataFolder + "/Audit/Totals.log";
    auto stored = RunTask(admin, CSchMaintenanceItem::kStoreAccountingTotals, "totals");
    if (stored)
        Check(stored->m_lastResultText == "Completed" && stored->m_lastResultCode == 200,
              "store totals: " + stored->m_lastResultText);
    std::ifstream file(totals);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Check(text.find("User: pat\t") != std::string::npos, "Totals.log holds pat's totals");

    std::filesystem::remove(totals);
    std::filesystem::create_directory(totals);  // no file can be opened there
    auto refused = RunTask(admin, CSchMaintenanceItem::kStoreAccountingTotals, "totals refused");
    if (refused)
        Check(refused->m_lastResultText == "Unable to write the accounting totals" &&
                  refused->m_lastResultCode == 500,
              "store totals into a folder: " + refused->m_lastResultText);
    std::filesystem::remove(totals);
}

// The services start and stop on the engine's main thread: a task's result tells what happened
// there, a service that could not start included.
void ServerTasks(CConfigProgram& admin, int proxyPort, int socksPort) {
    auto stopped = RunTask(admin, CSchMaintenanceItem::kStopAllServers, "stop all");
    if (stopped)
        Check(stopped->m_lastResultText == "Completed" && stopped->m_lastResultCode == 200,
              "stop all: " + stopped->m_lastResultText);
    Check(!Accepts(proxyPort) && !Accepts(socksPort), "nothing listens once stop all has completed");
    int holder = ListenOn(socksPort);
    Check(holder >= 0, "stop all frees the services' ports");
    auto started = RunTask(admin, CSchMaintenanceItem::kStartAllServers, "start all");
    if (started)
        Check(started->m_lastResultCode == 500 &&
                  started->m_lastResultText.starts_with("Unable to start proxy server: socks"),
              "start all with the SOCKS port taken: " + started->m_lastResultText + " " +
                  std::to_string(started->m_lastResultCode));
    Check(Accepts(proxyPort), "the HTTP proxy listens once start all has ended");
    if (holder >= 0) close(holder);

    auto restarted = RunTask(admin, CSchMaintenanceItem::kRestartAllServers, "restart all");
    if (restarted)
        Check(restarted->m_lastResultText == "Completed" && restarted->m_lastResultCode == 200,
              "restart all: " + restarted->m_lastResultText);
    Check(Accepts(proxyPort) && Accepts(socksPort), "both listen once restart all has completed");
}

}  // namespace

// The two steps a script takes: a user, then a report's rows ("site sessions out-to-client
// in-from-client" a line).
int ScriptStep(const std::string& step, int configPort, const std::string& argument) {
    RegisterEngineRecords();
    CConfigProgram admin(configPort);
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    if (step == "user") {
        AddUser(admin, argument);
    } else if (auto report = Build(admin, argument.c_str())) {
        for (const std::string& row : Rows(*report))
            std::cout << row << std::endl;
    }
    return g_failures ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 4) return ScriptStep(argv[1], std::stoi(argv[2]), argv[3]);
    if (argc != 7) {
        std::cerr
            << "usage: ReportsLiveCheck CONFIG-PORT PROXY-PORT ORIGIN-PORT DATA-FOLDER SOCKS-PORT MENU-PORT"
            << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    AddUser(admin);
    int proxyPort = std::stoi(argv[2]), originPort = std::stoi(argv[3]), socksPort = std::stoi(argv[5]);
    WebRows seen = WebReports(admin, proxyPort, originPort, argv[4]);
    SocksTraffic(admin, socksPort, originPort, seen);
    ScheduledTask(admin, argv[4]);
    CancelFromMenu(admin, std::stoi(argv[6]), argv[4]);
    TotalsTasks(admin, argv[4]);
    ServerTasks(admin, proxyPort, socksPort);
    std::cout << (g_failures ? "reports live: failures" : "reports live: all checks passed") << std::endl;
    return g_failures ? 1 : 0;
}
