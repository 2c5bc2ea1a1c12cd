// Adds a port mapping, a SOCKS proxy or an FTP proxy to a running engine as a configuration program
// does, for script tests.
//
// Usage: AddMapping CONFIGPORT tcp|udp|socks|ftp LOCALPORT REMOTEHOST REMOTEPORT (a SOCKS or FTP proxy
// takes no remote end: give "-" "-"). Exits 0 once the engine announced the new service, 1 otherwise.
#include <iostream>
#include <memory>
#include <string>

#include "shared/records/ConfigCodes.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: AddMapping CONFIGPORT tcp|udp|socks|ftp LOCALPORT REMOTEHOST REMOTEPORT"
                  << std::endl;
        return 2;
    }
    RegisterEngineRecords();

    CConfigProgram program(std::stoi(argv[1]));
    if (!program.Login("test", "test").starts_with("36 1 + 1 ")) {
        std::cerr << "AddMapping: no login" << std::endl;
        return 1;
    }
    auto added = [&program](int32_t code) {
        for (std::string text = program.NextText(); text != "(nothing)"; text = program.NextText())
            if (text.starts_with(std::to_string(code) + " ")) return 0;
        std::cerr << "AddMapping: the engine did not announce the service" << std::endl;
        return 1;
    };
    if (std::string(argv[2]) == "socks") {
        CSocksProxy socks;
        socks.m_name = std::string("socks ") + argv[3];
        socks.m_port = std::stoi(argv[3]);
        program.Send(CConfigProgram::ObjectRequest(CFG_ADD_SOCKS_PROXY, 0, socks));
        return added(CFG_SOCKS_PROXY_ADDED);
    }
    if (std::string(argv[2]) == "ftp") {
        CFTPProxy ftp;
        ftp.m_name = std::string("ftp ") + argv[3];
        ftp.m_port = std::stoi(argv[3]);
        program.Send(CConfigProgram::ObjectRequest(CFG_ADD_FTP_PROXY, 0, ftp));
        return added(CFG_FTP_PROXY_ADDED);
    }
    bool udp = std::string(argv[2]) == "udp";
    std::unique_ptr<CMapProxy> mapping;
    if (udp)
        mapping = std::make_unique<CUDPMapProxy>();
    else
        mapping = std::make_unique<CTCPMapProxy>();
    mapping->m_name = std::string("mapping ") + argv[3];
    mapping->m_port = std::stoi(argv[3]);
    mapping->m_remoteHost = argv[4];
    mapping->m_remotePort = std::stoi(argv[5]);
    program.Send(
        CConfigProgram::ObjectRequest(udp ? CFG_ADD_UDP_MAP_PROXY : CFG_ADD_TCP_MAP_PROXY, 0, *mapping));
    return added(udp ? CFG_UDP_MAP_PROXY_ADDED : CFG_TCP_MAP_PROXY_ADDED);
}
