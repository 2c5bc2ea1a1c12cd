// What the server role finds out about this computer: its addresses, LAN first, and free ports.
#pragma once

#include <string>
#include <vector>

class CSnmpMibReader;

namespace server_role {

// The computer's IPv4 addresses without loopback: those not on a default route's interface (the LAN)
// first, in the interface table's order, then those that are.
std::vector<std::string> LocalAddresses(CSnmpMibReader& reader);
// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
bool IsPrivateAddress(const std::string& address);
// Whether a listening socket can be made on the port on every address (any address for none).
bool IsPortFree(int port, const std::vector<std::string>& addresses);
// The first of `count` ports from `first` that is free; `first` when none is.
int ProbePort(int first, int count, const std::vector<std::string>& addresses);
// This computer's whole host name.
std::string HostName();

}  // namespace server_role
