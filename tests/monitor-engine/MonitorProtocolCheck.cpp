// The monitor protocol against a running Spindrel, as monitor programs speak it. One mode a run:
//   main ADDRESS PORT NEWPORT  every command and notice from loopback; moves the port to NEWPORT last
//   hostile ADDRESS PORT       broken frames and records; the engine drops the sender and serves on
//   refused ADDRESS PORT       this peer is closed without a word
//   admit ADDRESS PORT RANGE   adds the one-address range RANGE (from loopback)
//   remote ADDRESS PORT LANTEST  an admitted peer other than loopback with the Allow switches off,
//                              except AllowLanTest when LANTEST is 1
// Prints one line per failed check; exits 1 on any.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "monitor-engine/MonitorSettings.h"
#include "platform/Registry.h"
#include "shared/records/DialerState.h"
#include "shared/records/DodEntry.h"
#include "shared/records/DunPerf.h"
#include "shared/records/DvInformation.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IpRange.h"
#include "shared/records/RecordClasses.h"
#include "tests/monitor-engine/MonitorClient.h"
#include "tests/shared/LiveChecks.h"

namespace {

std::string g_address;
int g_port = 0;

std::unique_ptr<CMonitorClient> Connect(int port = g_port) {
    auto client = std::make_unique<CMonitorClient>(g_address, port);
    Check(client->Connected(), "connect to " + g_address + ":" + std::to_string(port));
    return client;
}

// The switches every new monitor is told, in their order.
void CheckFirstBatch(CMonitorClient& client, const std::string& switches, const std::string& what) {
    const char* codes[] = {"2002", "2003", "2007", "2008", "2010", "2015", "2011", "2014"};
    for (size_t i = 0; i < 8; ++i)
        CheckEqual(client.NextText(), std::string(codes[i]) + " 1 + " + switches[i],
                   what + ": first batch " + codes[i]);
}

std::string RangeMessage(int32_t code, uint32_t id, const char* first, const char* last) {
    CIpRange range(first, last);
    return CMonitorClient::ObjectRequest(code, id, range);
}

std::string DialValue(const char* name) {
    return registry::GetString(Hive::Users, std::string(CMonitorSettings::kKey) + "DialOnDemand", name)
        .value_or("(none)");
}

void SettingsByName(CMonitorClient& a, CMonitorClient& b) {
    // A switch written by one monitor is told to every monitor.
    a.Text("35 AllowAdvanced 10");
    CheckEqual(a.NextText(), "2010 1 + 0", "switch written: writer told");
    CheckEqual(b.NextText(), "2010 1 + 0", "switch written: other monitor told");
    a.Text("34 1AllowAdvanced");
    CheckEqual(a.NextText(), "6 1 + AllowAdvanced 0", "switch read back");
    a.Text("35 AllowAdvanced 11");
    CheckEqual(a.NextText(), "2010 1 + 1", "switch restored");
    b.NextText();
    // A value never set is read with its default and stored.
    a.Text("17 1NeverSet");
    CheckEqual(a.NextText(), "21 1 + NeverSet 0", "missing integer read");
    CheckEqual(DialValue("NeverSet"), "(none)", "an integer default is stored as an integer");
    a.Text("18 UserID 0alice smith");
    a.Text("17 0UserID");
    CheckEqual(a.NextText(), "21 1 + UserID alice smith", "text written and read back");
    // A password written by name is stored scrambled, as every reader takes it.
    a.Text("18 Password 0secret");
    a.Text("17 0Password");
    std::string stored = a.NextText();
    Check(stored.starts_with("21 1 + Password ") && stored.find("secret") == std::string::npos,
          "password by name stored scrambled: " + stored);
    a.Text("15");
    auto entry = CMonitorClient::Record<CDodEntry>(a.Next(), RUNTIME_CLASS(CDodEntry));
    Check(entry && entry->m_password == "secret" && entry->m_userName == "alice smith",
          "entry carries the password in plain");
}

void DialOnDemand(CMonitorClient& a, CMonitorClient& b) {
    // Connect without an entry: every monitor hears that none is selected.
    a.Text("1002");
    for (CMonitorClient* client : {&a, &b}) {
        auto notice = CMonitorClient::Record<CDialerState>(client->Next(), RUNTIME_CLASS(CDialerState));
        Check(notice && notice->m_state == 4095 && notice->m_error == 4095 &&
                  notice->m_stateText == "No dial up phonebook entry has been selected.",
              "connect without an entry gives the 4095 notice");
    }
    CDodEntry office("Office", "bob", "pw", "WORK", "555");
    a.Send(CMonitorClient::ObjectRequest(16, 0, office));
    auto stored = CMonitorClient::Record<CDodEntry>(a.Next(), RUNTIME_CLASS(CDodEntry));
    Check(stored && stored->m_entryName == "Office" && stored->m_userName == "bob" &&
              stored->m_password == "pw" && stored->m_domain == "WORK" && stored->m_callbackNumber == "555",
          "entry stored and answered");
    CheckEqual(DialValue("Name"), "Office", "entry name in the registry");
    Check(DialValue("Password") != "pw", "entry password scrambled in the registry");
    // Without a dial-up library there is no phone book and nothing to dial.
    a.Text("14");
    a.Text("1002");
    a.Text("1005");
    CheckEqual(a.NextText(), "2006 0 + ", "no phone book, no connection name");
}

void IpRanges(CMonitorClient& a, CMonitorClient& b) {
    a.Text("44");
    std::vector<std::string> listed;
    while (auto frame = a.Next(500)) {
        if (!frame->starts_with("39 ")) {
            CheckEqual(CMonitorClient::TextOf(frame), "39 ...", "range listing");
            break;
        }
        listed.push_back(*frame);
    }
    Check(!listed.empty(), "a fresh engine lists its default ranges");

    a.Send(RangeMessage(45, 0, "10.9.8.1", "10.9.8.7"));
    auto added = CMonitorClient::Record<CIpRange>(a.Next(), RUNTIME_CLASS(CIpRange));
    auto told = CMonitorClient::Record<CIpRange>(b.Next(), RUNTIME_CLASS(CIpRange));
    Check(added && added->m_firstAddress == "10.9.8.1" && added->m_lastAddress == "10.9.8.7" &&
              added->GetId() != 0,
          "added range answered with its identity");
    Check(told && added && told->GetId() == added->GetId(), "other monitor told of the added range");
    if (!added) return;
    uint32_t id = added->GetId();

    // Ranges that are not two dotted addresses are refused.
    a.Send(RangeMessage(45, 0, "10.9.8.1", "999.1.1.1"));
    a.Send(RangeMessage(46, id, "", "10.9.8.9"));
    a.Text("1001");
    CheckEqual(a.NextText(), "2001 1 + 2", "bad ranges answered by nothing");

    a.Send(RangeMessage(46, id, "10.9.8.1", "10.9.8.9"));
    auto changed = CMonitorClient::Record<CIpRange>(a.Next(), RUNTIME_CLASS(CIpRange));
    Check(changed && changed->GetId() == id && changed->m_lastAddress == "10.9.8.9", "range changed");
    b.Next();
    a.Send(RangeMessage(46, id + 100000, "10.9.8.1", "10.9.8.9"));
    a.Send(RangeMessage(47, id, "10.9.8.1", "10.9.8.9"));
    std::string removal = "41 " + std::to_string(id) + " - CIpRange ";
    CheckEqual(a.NextText(), removal, "range deleted (an unknown identity changes nothing)");
    CheckEqual(b.NextText(), removal, "other monitor told of the deletion");
    a.Text("44");
    size_t count = 0;
    while (a.Next(500))
        ++count;
    Check(count == listed.size(), "the list is as before");
}

void LanTest(CMonitorClient& a) {
    for (size_t length : {size_t(5), size_t(9), size_t(200), size_t(10240)}) {
        std::string request = "2009";
        request.resize(length, '\0');
        a.Send(request);
        auto answer = a.Next();
        size_t expected = std::max<size_t>(length, 9);
        Check(answer && answer->size() == expected,
              "LAN test answer of " + std::to_string(length) + " bytes: length");
        if (!answer) continue;
        Check(answer->compare(0, 9, std::string("1007 1 +\0", 9)) == 0 &&
                  answer->find_first_not_of('\0', 9) == std::string::npos,
              "LAN test answer of " + std::to_string(length) + " bytes: header and zeros");
    }
}

void Facts(CMonitorClient& a) {
    a.Text("1004");
    auto sample = CMonitorClient::Record<CDunPerf>(a.Next(), RUNTIME_CLASS(CDunPerf));
    Check(sample && sample->m_bytesReceived == 0 && sample->m_bytesSent == 0 &&
              sample->m_connectionName.empty(),
          "traffic sample without counters");
    a.Text("1008");
    auto conf = CMonitorClient::Record<CIcsConf>(a.Next(), RUNTIME_CLASS(CIcsConf));
    Check(conf && conf->m_words[0] == 0 && conf->m_allAdapters.empty(),
          "sharing settings without sharing control");
    CIcsConf apply;
    apply.m_words[0] = 1;
    apply.m_externalAdapter = std::string(1000, 'x');
    a.Send(CMonitorClient::ObjectRequest(2012, 0, apply));
    a.Text("2013");
    auto facts = CMonitorClient::Record<CDvInformation>(a.Next(), RUNTIME_CLASS(CDvInformation));
    char host[261] = {};
    gethostname(host, sizeof host - 1);
    Check(facts && facts->m_hostName == host && facts->m_proxyPort == 80, "computer facts");
}

void MovePort(CMonitorClient& a, CMonitorClient& b, int newPort) {
    // The writer's own listener goes: only after the command has returned.
    a.Text("35 Port 1" + std::to_string(newPort));
    Check(a.Closed(), "moving the port closes the writer's connection");
    Check(b.Closed(), "moving the port closes the other connections");
    // The old connections close just before the new listener opens: a monitor retries.
    std::unique_ptr<CMonitorClient> moved;
    for (int attempt = 0; attempt < 100; ++attempt) {
        moved = std::make_unique<CMonitorClient>(g_address, newPort);
        if (moved->Connected()) break;
        usleep(20 * 1000);
    }
    Check(moved->Connected(), "connect to the moved port");
    CheckFirstBatch(*moved, "11111100", "after the move");
    moved->Text("34 1Port");
    CheckEqual(moved->NextText(), "6 1 + Port " + std::to_string(newPort), "port stored");
    // The same value again leaves the listeners alone.
    moved->Text("35 Port 1" + std::to_string(newPort));
    moved->Text("1001");
    CheckEqual(moved->NextText(), "2001 1 + 2", "the same port keeps the connection");
}

void MainChecks(int newPort) {
    auto a = Connect();
    CheckFirstBatch(*a, "11111100", "first monitor");
    a->Text("1001");
    CheckEqual(a->NextText(), "2001 1 + 2", "state");
    a->Text("1005");
    CheckEqual(a->NextText(), "2006 0 + ", "connection name");
    auto b = Connect();
    CheckFirstBatch(*b, "11111100", "second monitor");
    SettingsByName(*a, *b);
    DialOnDemand(*a, *b);
    IpRanges(*a, *b);
    LanTest(*a);
    Facts(*a);
    Check(b->Quiet(), "the second monitor got nothing meant for the first: " + b->NextText(10));
    MovePort(*a, *b, newPort);
}

// The engine drops a peer whose input cannot be read on and serves the others.
void HostileChecks() {
    auto watcher = Connect();
    CheckFirstBatch(*watcher, "11111100", "watcher");
    auto stillServes = [&](const std::string& what) {
        watcher->Text("1001");
        CheckEqual(watcher->NextText(), "2001 1 + 2", what + ": others are served on");
    };
    const int32_t lengths[] = {0, -1, 64 * 1024 + 1, 16 * 1024 * 1024};
    for (int32_t length : lengths) {
        auto peer = Connect();
        std::string header(4, '\0');
        for (int i = 0; i < 4; ++i)
            header[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
        peer->SendRaw(header + "1001");
        Check(peer->Closed(), "frame length " + std::to_string(length) + " closes the connection");
        stillServes("frame length " + std::to_string(length));
    }

    auto peer = Connect();
    CheckFirstBatch(*peer, "11111100", "hostile peer");
    // A class name inside the record's bytes is never taken for the header's.
    std::string disguised = RangeMessage(45, 0, "10.7.7.1", "10.7.7.2");
    size_t nul = disguised.find('\0');
    disguised.replace(disguised.find("CIpRange"), 8, "CIpRangX");
    disguised += "CIpRange ";
    peer->Send(disguised);
    // Images cut short, or of another class under this one's name.
    std::string range = RangeMessage(45, 0, "10.7.7.1", "10.7.7.2");
    peer->Send(range.substr(0, nul + 6));
    CDodEntry other("a", "b", "c", "d", "e");
    std::string wrong = CMonitorClient::ObjectRequest(45, 0, other);
    wrong.replace(wrong.find("CDodEntry"), 9, "CIpRange");
    peer->Send(wrong);
    // Texts that are no commands, settings without values, unknown codes and the engine's own codes.
    for (const char* text :
         {"", "abc", "-1001", "99999999999", "35", "35 Port", "35 Port 1abc", "35 Port 170000",
          "35 IpAddr 0not.an.address", "18 ", "17 ", "34 1", "2001 1 + 8", "41 5 - CIpRange "})
        peer->Text(text);
    peer->Send(std::string("1001", 4));  // no NUL
    auto state = peer->NextText();
    CheckEqual(state, "2001 1 + 2", "a command without its NUL is read to the frame's end");
    peer->Text("1001");
    CheckEqual(peer->NextText(), "2001 1 + 2", "bad input answered by nothing, then served");
    peer->Text("44");
    while (auto frame = peer->Next(500)) {
        auto listed = CMonitorClient::Record<CIpRange>(frame, RUNTIME_CLASS(CIpRange));
        Check(listed && listed->m_firstAddress != "10.7.7.1", "no range added from a broken record");
    }
    peer->Text("34 1Port");
    CheckEqual(peer->NextText(), "6 1 + Port " + std::to_string(g_port), "bad ports are not stored");
    peer->Text("34 0IpAddr");
    CheckEqual(peer->NextText(), "6 1 + IpAddr ", "a bad address is not stored");

    // A monitor that asks and never reads is dropped; the others are served.
    auto greedy = Connect();
    std::string request = "2009";
    request.resize(60000, '\0');
    std::string frame = CFrameReader::Frame(request);
    for (int i = 0; i < 600; ++i)
        greedy->SendRaw(frame);
    stillServes("a monitor that does not read");
    Check(greedy->Closed(10000), "a monitor that does not read is dropped");
}

void RemoteChecks(bool lanTest) {
    auto peer = Connect();
    CheckFirstBatch(*peer, lanTest ? "00010000" : "00000000", "remote monitor");
    // Every guarded command is answered by nothing, and shutting down is for loopback only.
    for (const char* text : {"34 1Port", "35 Port 1999", "44", "17 1AutoDial", "18 AutoDial 11", "14", "15",
                             "1008", "1003", "1006"})
        peer->Text(text);
    // Records from a peer without the switches change nothing: no range is told, no entry stored.
    peer->Send(RangeMessage(45, 0, "10.6.6.6", "10.6.6.6"));
    CDodEntry entry("Remote", "intruder", "x", "", "");
    peer->Send(CMonitorClient::ObjectRequest(16, 0, entry));
    CIcsConf sharing;
    peer->Send(CMonitorClient::ObjectRequest(2012, 0, sharing));
    std::string request = "2009";
    request.resize(100, '\0');
    peer->Send(request);
    if (lanTest) {
        auto answer = peer->Next();
        Check(answer && answer->size() == 100 && answer->starts_with("1007 1 +"), "LAN test allowed");
    }
    peer->Text("1001");
    CheckEqual(peer->NextText(), "2001 1 + 2", "remote monitor: only the unguarded command answered");
    peer->Text("1006");
    peer->Text("1001");
    CheckEqual(peer->NextText(), "2001 1 + 2", "remote monitor cannot stop the engine");
    CheckEqual(DialValue("UserID"), "", "the remote entry is not stored");
}

void Admit(const std::string& range) {
    auto local = Connect();
    // Whatever the switches say (the batch tells them), loopback may change the list.
    for (int i = 0; i < 8; ++i)
        Check(local->Next().has_value(), "loopback monitor: first batch");
    local->Send(RangeMessage(45, 0, range.c_str(), range.c_str()));
    auto added = CMonitorClient::Record<CIpRange>(local->Next(), RUNTIME_CLASS(CIpRange));
    Check(added && added->m_firstAddress == range, "range for the remote monitor added");
}

// A sharing setting applied as a monitor's 2012 applies it ("1 EXT INT"; "-" only reads), then
// what the engine reads back: "usable enabled external internal", usable as 2011 told it.
void Share(const std::string& setting) {
    auto client = Connect();
    std::string usable = "?";
    for (int i = 0; i < 8; ++i) {
        std::string text = client->NextText();
        if (text.rfind("2011 ", 0) == 0) usable = text.substr(text.size() - 1);
    }
    std::istringstream words(setting);
    std::string on;
    CIcsConf apply;
    words >> on >> apply.m_externalAdapter >> apply.m_internalAdapter;
    if (on != "-") {
        apply.m_words[CIcsConf::kSharingEnabled] = std::atoi(on.c_str());
        client->Send(CMonitorClient::ObjectRequest(2012, 0, apply));
    }
    client->Text("1008");
    auto conf = CMonitorClient::Record<CIcsConf>(client->Next(20000), RUNTIME_CLASS(CIcsConf));
    Check(conf != nullptr, "sharing settings read back");
    if (conf)
        std::cout << usable << " " << conf->m_words[CIcsConf::kSharingEnabled] << " "
                  << (conf->m_externalAdapter.empty() ? "-" : conf->m_externalAdapter) << " "
                  << (conf->m_internalAdapter.empty() ? "-" : conf->m_internalAdapter) << "\n";
}

// A traffic sample (1004): "received sent speed", the counts as unsigned 32-bit numbers.
void Performance() {
    auto client = Connect();
    for (int i = 0; i < 8; ++i)
        client->Next();
    client->Text("1004");
    auto sample = CMonitorClient::Record<CDunPerf>(client->Next(), RUNTIME_CLASS(CDunPerf));
    Check(sample != nullptr, "traffic sample");
    if (sample)
        std::cout << static_cast<uint32_t>(sample->m_bytesReceived) << " "
                  << static_cast<uint32_t>(sample->m_bytesSent) << " " << sample->m_connectSpeed << "\n";
}

}  // namespace

// The registry turns read-only (the command `lock` sees to it): a Setup switch and a dial value
// written after it read back as stored, and no monitor is told of the switch that did not take.
// `expected` when a frame with that text comes among the next few (notices are passed over), else
// the last text that came.
std::string Awaited(CMonitorClient& client, const std::string& expected) {
    std::string text;
    for (int i = 0; i < 10 && text != expected && text != "(nothing)"; ++i)
        text = client.NextText();
    return text;
}

void ReadOnlyState(const std::string& lock) {
    auto a = Connect();
    auto b = Connect();
    a->Text("35 AllowAdvanced 10");
    CheckEqual(Awaited(*a, "2010 1 + 0"), "2010 1 + 0", "switch written before the lock");
    a->Text("18 UserID 0stored");
    a->Text("17 0UserID");
    CheckEqual(Awaited(*a, "21 1 + UserID stored"), "21 1 + UserID stored",
               "dial value written before the lock");
    while (!b->Quiet())  // the notices of the writes before
        b->Next();
    Check(std::system(lock.c_str()) == 0, "the registry made read-only");
    a->Text("35 AllowAdvanced 11");
    a->Text("34 1AllowAdvanced");
    CheckEqual(Awaited(*a, "6 1 + AllowAdvanced 0"), "6 1 + AllowAdvanced 0",
               "a switch not stored reads as stored");
    Check(b->Quiet(), "no monitor is told of a switch that was not stored: " + b->NextText(10));
    a->Text("18 UserID 0never stored");
    a->Text("17 0UserID");
    CheckEqual(Awaited(*a, "21 1 + UserID stored"), "21 1 + UserID stored",
               "a dial value not stored reads as stored");
}

int main(int argc, char** argv) {
    RegisterRecordClasses();
    if (argc < 4) {
        std::cerr << "usage: MonitorProtocolCheck main|hostile|refused|admit|remote|share|readonly|perf "
                     "ADDRESS PORT "
                     "[ARG]\n";
        return 2;
    }
    std::string mode = argv[1];
    g_address = argv[2];
    g_port = std::atoi(argv[3]);
    std::string arg = argc > 4 ? argv[4] : "";
    if (mode == "main") {
        MainChecks(std::atoi(arg.c_str()));
    } else if (mode == "hostile") {
        HostileChecks();
    } else if (mode == "refused") {
        CMonitorClient peer(g_address, g_port);
        Check(peer.Connected(), "connect");
        peer.Text("1001");
        Check(!peer.Next(), "a refused peer gets nothing");
        Check(peer.Closed(), "a refused peer is closed");
    } else if (mode == "admit") {
        Admit(arg);
    } else if (mode == "remote") {
        RemoteChecks(arg == "1");
    } else if (mode == "share") {
        Share(arg);
    } else if (mode == "readonly") {
        ReadOnlyState(arg);
    } else if (mode == "perf") {
        Performance();
    } else {
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    }
    return g_failures == 0 ? 0 : 1;
}
