/*
 * Switches sharing through two kernel settings: a nat table, loaded and deleted by running nft,
 * and the IPv4 forwarding file under /proc. Nothing is remembered between calls, so each answer
 * comes from the system as it is then. A failed nft command is turned into one line of text for
 * the caller.
 */
#include "platform/link/SharingRunner.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/link/LinkCommand.h"

namespace {

constexpr const char* kForwarding = "/proc/sys/net/ipv4/ip_forward";
constexpr int kNftLimitMs = 15000;

// The arguments become part of a shell command, so they are fixed texts only; an interface name
// travels in the input instead. With exec, nft takes the shell's place as the process being run.
LinkCommandResult Nft(const std::string& arguments, const std::string& input = "") {
    return LinkCommand::Run("exec nft " + arguments, {}, input, kNftLimitMs);
}

std::string Reason(const LinkCommandResult& result) {
    std::string line = result.LastLine();
    if (!line.empty()) return line;
    if (!result.started) return "nft could not be started";
    return "nft exited with status " + std::to_string(result.ShellStatus());
}

// The device's hardware type (ARPHRD_*), or -1 when it cannot be read.
int HardwareType(const std::string& name) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ifreq request{};
    strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    int type = ioctl(fd, SIOCGIFHWADDR, &request) == 0 ? request.ifr_hwaddr.sa_family : -1;
    close(fd);
    return type;
}

}  // namespace

// The name must pass IsInterfaceName first, as it is put between the quotes unchanged. The add
// keeps the delete from failing when there is no table yet. Without the delete, loading for ppp0
// after eth0 would leave both rules in the chain.
std::string SharingTableScript(const std::string& internetInterface) {
    std::string table = std::string("ip ") + ISharingRunner::kTable;
    return "add table " + table + "\ndelete table " + table + "\ntable " + table +
           " {\n\tchain postrouting {\n\t\ttype nat hook postrouting priority srcnat; policy accept;\n"
           "\t\toifname \"" +
           internetInterface + "\" counter masquerade\n\t}\n}\n";
}

bool IsInterfaceName(const std::string& name) {
    // IFNAMSIZ is 16 and counts the closing zero, so 15 characters are the most. "ppp0" passes,
    // while "eth0:1" fails on its colon.
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '"' || c == '\\' || c == ':' || static_cast<unsigned char>(c) <= ' ' ||
               static_cast<unsigned char>(c) >= 0x7f;
    });
}

bool NftSharingRunner::IsUsable() {
    // Listing changes nothing, yet makes nft talk to the kernel.
    return Nft("list tables").Succeeded() && access(kForwarding, W_OK) == 0;
}

bool NftSharingRunner::LoadTable(const std::string& internetInterface, std::string& error) {
    LinkCommandResult result = Nft("-f -", SharingTableScript(internetInterface));
    if (!result.Succeeded()) error = Reason(result);
    return result.Succeeded();
}

bool NftSharingRunner::DeleteTable(std::string& error) {
    std::string table = std::string("ip ") + kTable;
    // nft reports an error for deleting a table that does not exist, so its presence is asked
    // first.
    if (!Nft("list table " + table).Succeeded()) return true;
    LinkCommandResult result = Nft("delete table " + table);
    if (!result.Succeeded()) error = Reason(result);
    return result.Succeeded();
}

std::optional<bool> NftSharingRunner::ReadForwarding() {
    std::ifstream in(kForwarding);
    char value = 0;
    // Reads the first character that is not blank: "0" gives false, "1" true. A file that cannot
    // be opened or is empty gives no value.
    if (!(in >> value)) return std::nullopt;
    return value != '0';
}

bool NftSharingRunner::WriteForwarding(bool on) {
    std::ofstream out(kForwarding);
    out << (on ? "1\n" : "0\n");
    // The text is buffered until the close, so a refusal by the kernel shows only afterwards.
    out.close();
    return !out.fail();
}

std::vector<SharingInterface> NftSharingRunner::ListInterfaces() {
    std::vector<SharingInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return interfaces;
    for (ifaddrs* each = list; each; each = each->ifa_next) {
        std::string name = each->ifa_name;
        // getifaddrs gives an entry for each address, so eth0 with an IPv4 and an IPv6 address
        // comes more than once; the first entry is kept.
        if ((each->ifa_flags & IFF_LOOPBACK) ||
            std::any_of(interfaces.begin(), interfaces.end(),
                        [&](const auto& known) { return known.name == name; }))
            continue;
        int type = HardwareType(name);
        // The hardware type catches PPP devices and those without a link layer even if the flag is
        // missing. A type of -1 leaves the decision to the flag.
        bool pointToPoint = (each->ifa_flags & IFF_POINTOPOINT) || type == ARPHRD_PPP || type == ARPHRD_NONE;
        interfaces.push_back({name, pointToPoint});
    }
    freeifaddrs(list);
    return interfaces;
}
