/*
 * Builds one option object per table row and pairs archived options with those objects by number.
 * The constructor fixes the set: a load fills the existing objects and neither adds nor removes
 * one, so a pointer from Find stays good across it. Storing puts each option's number ahead of its
 * body, which lets the load choose the target before it reads the body.
 */
#include "shared/records/DHCPOptions.h"

IMPLEMENT_SERIAL(CDHCPOptions, CDVObject, 1)

namespace {

struct OptionRow {
    uint8_t number;
    const char* name;
    const char* type;
};

// The names are shown to the administrator as they stand.
constexpr OptionRow kOptionTable[] = {
    {2, "Time Offset", "l"},
    {3, "Router", "IA"},
    {4, "Time Server", "IA"},
    {5, "IEN 116 Name Server", "IA"},
    {6, "DNS Server", "IA"},
    {7, "Log Server", "IA"},
    {8, "Cookie Server", "IA"},
    {9, "LPR Server", "IA"},
    {10, "Impress Server", "IA"},
    {11, "Resource Location Server", "IA"},
    {12, "Host Name", "t"},
    {13, "Boot Size", "S"},
    {14, "Merit Dump File", "t"},
    {15, "Domain Name", "t"},
    {16, "Swap Server", "I"},
    {17, "Root Path", "t"},
    {18, "Extensions Path", "t"},
    {19, "IP Forwarding", "f"},
    {20, "Non-Local Source Routing", "f"},
    {21, "Policy Filter", "IIA"},
    {22, "Maximum Datagram Reassembly Size", "S"},
    {23, "Default IP Time-to-live", "B"},
    {24, "Path MTU Aging Timeout", "L"},
    {26, "Interface MTU", "S"},
    {27, "All Subnets are Local", "f"},
    {28, "Broadcast Address", "I"},
    {29, "Perform Mask Discovery", "f"},
    {30, "Mask Supplier", "f"},
    {31, "Router Discovery", "f"},
    {32, "Router Solicitation Address", "I"},
    {33, "Static Routes", "IIA"},
    {34, "Trailer Encapsulation", "f"},
    {35, "ARP Cache Timeout", "L"},
    {36, "Ethernet Encapsulatoin", "f"},
    {37, "TCP Default TTL", "B"},
    {38, "TCP Keepalive Interval", "L"},
    {39, "TCP Keepalive Garbage", "f"},
    {40, "NIS Domaion", "t"},
    {41, "NIS Servers", "IA"},
    {42, "NTP Servers", "IA"},
    {44, "NetBIOS over TCP/IP Name Server", "IA"},
    {45, "NetBIOS over TCP/IP DD Server", "IA"},
    {46, "NetBIOS Note Type", "B"},
    {47, "NetBIOS over TCP/IP Scope", "t"},
    {48, "X Windows Font Servers", "IA"},
    {49, "X Windows System Display Manager", "IA"},
    {64, "Network Information Service+ Domain", "t"},
    {65, "Network Information Service+ Servers", "IA"},
    {68, "Mobile IP Home Agent", "IA"},
    {69, "SMTP Server", "IA"},
    {70, "POP3 Server", "IA"},
    {71, "NNTP Server", "IA"},
    {72, "Default World Wide Web (WWW) Server", "IA"},
    {73, "Default Finger Server Option", "IA"},
    {74, "Default Internet Relay Chat (IRC) Server", "IA"},
    {75, "StreetTalk Server", "IA"},
    {76, "StreetTalk Directory Assistance (STDA) Server", "IA"},
};

}  // namespace

// The objects take their order from the table, and storing follows that order; loading does not
// depend on it, because it looks each number up.
CDHCPOptions::CDHCPOptions() {
    for (const OptionRow& row : kOptionTable)
        m_options.push_back(std::make_unique<CDHCPOption>(row.number, row.name, row.type));
}

// Scans from the front; the table has no number twice, so the first match is the only one. The set
// keeps ownership of the result. Find(43), for example, gives null, since the table goes from 42
// to 44.
CDHCPOption* CDHCPOptions::Find(uint8_t number) {
    for (auto& option : m_options)
        if (option->m_number == number) return option.get();
    return nullptr;
}

void CDHCPOptions::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << static_cast<int32_t>(m_options.size());
        for (auto& option : m_options) {
            ar << option->m_number;
            option->Serialize(ar);
        }
        return;
    }
    uint32_t schema;
    ar >> schema;
    // An option that the image does not mention keeps the value it had before the load.
    for (uint32_t count = ar.ReadSignedCount(); count > 0; --count) {
        uint8_t number;
        ar >> number;
        // A body must be consumed even when its number is unknown, or the next number would be
        // read from the middle of it. With options 3, 25 and 6 in the image, 25 has no row: its
        // body goes into scratch, and 6 is then read from the right place.
        CDHCPOption scratch;
        CDHCPOption* option = Find(number);
        ar.LoadObject(option ? *option : scratch);
    }
}
