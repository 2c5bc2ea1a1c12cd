// ICMP echo: the reply parser, and real echoes in network namespaces this test makes (a child
// process each, owning a user and network namespace of its own; the machine is left alone).
#include "platform/link/IcmpEcho.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

namespace {

std::vector<uint8_t> Reply(uint16_t id, uint16_t sequence, std::string_view data,
                           uint8_t type = ICMP_ECHOREPLY) {
    std::vector<uint8_t> packet = {type,
                                   0,
                                   0,
                                   0,
                                   static_cast<uint8_t>(id >> 8),
                                   static_cast<uint8_t>(id),
                                   static_cast<uint8_t>(sequence >> 8),
                                   static_cast<uint8_t>(sequence)};
    for (char c : data)
        packet.push_back(static_cast<uint8_t>(c));
    return packet;
}

TEST(IcmpEchoReply, OnlyThisPingsReplyCounts) {
    struct Case {
        std::vector<uint8_t> packet;
        bool withIp;
        int id;
        bool counts;
    } cases[] = {
        {Reply(7, 3, kIcmpEchoData), false, -1, true},
        {Reply(7, 3, kIcmpEchoData), false, 7, true},
        {Reply(8, 3, kIcmpEchoData), false, 7, false},             // someone else's ping
        {Reply(7, 4, kIcmpEchoData), false, 7, false},             // an older ping
        {Reply(7, 3, "Brackenfoo"), false, 7, false},              // other data
        {Reply(7, 3, "Brackenfol!"), false, 7, false},             // more data
        {Reply(7, 3, "Brackenfo"), false, 7, false},               // less data
        {Reply(7, 3, kIcmpEchoData, ICMP_ECHO), false, 7, false},  // a request
        {Reply(7, 3, ""), false, 7, false},
        {{}, false, 7, false},
        {{0x45, 0, 0, 0}, true, 7, false},  // an IP header cut short
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CIcmpEcho::IsReply(c.packet.data(), c.packet.size(), c.withIp, c.id, 3), c.counts) << i;
    }
    // Behind an IP header (raw sockets), of any stated length the packet holds.
    std::vector<uint8_t> withIp(24, 0);
    withIp[0] = 0x46;
    std::vector<uint8_t> icmp = Reply(7, 3, kIcmpEchoData);
    withIp.insert(withIp.end(), icmp.begin(), icmp.end());
    EXPECT_TRUE(CIcmpEcho::IsReply(withIp.data(), withIp.size(), true, 7, 3));
    withIp[0] = 0x4F;  // 60 bytes of header: more than there is before the reply's end
    EXPECT_FALSE(CIcmpEcho::IsReply(withIp.data(), withIp.size(), true, 7, 3));
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs `body` in a child inside fresh user and network namespaces with loopback up and the given
// ping group range; the child's exit status: 0 true, 1 false, 77 when namespaces are not allowed.
int InNamespace(const std::string& pingRange, const std::function<bool()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(77);
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        ifr.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) _exit(77);
        close(fd);
        WriteFile("/proc/sys/net/ipv4/ping_group_range", pingRange);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DropAllCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capset, &header, data);
}

TEST(IcmpEcho, LoopbackAnswersThroughADatagramSocket) {
    int status = InNamespace("0 0", [] {
        DropAllCapabilities();  // no raw right: the datagram socket must do it
        CIcmpEcho echo;
        return echo.Ping(inet_addr("127.0.0.1"), 2000) && echo.Ping(inet_addr("127.0.0.1"), 2000);
    });
    if (status == 77) GTEST_SKIP() << "user and network namespaces are not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(IcmpEcho, ClosedRangeAndNoRawRightIsFalseAtOnce) {
    int status = InNamespace("1 0", [] {
        DropAllCapabilities();
        CIcmpEcho echo;
        auto started = std::chrono::steady_clock::now();
        bool answered = echo.Ping(inet_addr("127.0.0.1"), 5000);
        bool quick = std::chrono::steady_clock::now() - started < std::chrono::seconds(1);
        return !answered && quick && !echo.IsUsable();
    });
    if (status == 77) GTEST_SKIP() << "user and network namespaces are not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(IcmpEcho, RawSocketWhereDatagramsAreClosed) {
    int status = InNamespace("1 0", [] {
        CIcmpEcho echo;  // the namespace's own root may open raw sockets
        return echo.Ping(inet_addr("127.0.0.1"), 2000);
    });
    if (status == 77) GTEST_SKIP() << "user and network namespaces are not allowed here";
    EXPECT_EQ(status, 0);
}

TEST(IcmpEcho, AReplyWithOtherDataIsNoAnswer) {
    int status = InNamespace("0 0", [] {
        // The kernel stays silent; a responder answers every echo with the data changed.
        WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
        int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (raw < 0) return false;
        std::atomic<int> answered{0};
        std::thread responder([&] {
            for (;;) {
                pollfd p{raw, POLLIN, 0};
                if (poll(&p, 1, 3000) <= 0) return;
                uint8_t packet[1500];
                sockaddr_in from{};
                socklen_t length = sizeof from;
                ssize_t n =
                    recvfrom(raw, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
                size_t ip = static_cast<size_t>(packet[0] & 0x0f) * 4;
                if (n < static_cast<ssize_t>(ip + 8) || packet[ip] != ICMP_ECHO) continue;
                uint8_t* icmp = packet + ip;
                size_t size = static_cast<size_t>(n) - ip;
                icmp[0] = ICMP_ECHOREPLY;
                icmp[size - 1] ^= 0x20;  // "Brackenfol" -> "BrackenfoL"
                icmp[2] = icmp[3] = 0;
                uint32_t sum = 0;
                for (size_t i = 0; i + 1 < size; i += 2)
                    sum += static_cast<uint32_t>(icmp[i] << 8 | icmp[i + 1]);
                if (size & 1) sum += static_cast<uint32_t>(icmp[size - 1] << 8);
                while (sum >> 16)
                    sum = (sum & 0xffff) + (sum >> 16);
                uint16_t check = htons(static_cast<uint16_t>(~sum));
                std::memcpy(icmp + 2, &check, 2);
                sendto(raw, icmp, size, 0, reinterpret_cast<sockaddr*>(&from), length);
                ++answered;
                return;
            }
        });
        CIcmpEcho echo;
        bool counted = echo.Ping(inet_addr("127.0.0.1"), 1000);
        responder.join();
        close(raw);
        return !counted && answered == 1;
    });
    if (status == 77) GTEST_SKIP() << "user and network namespaces are not allowed here";
    EXPECT_EQ(status, 0);
}

}  // namespace
