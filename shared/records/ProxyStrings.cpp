/*
 * Keeps the texts of the proxy services under fixed numbers and hands out one per request. The
 * table is not searched here: the first LoadProxyString call registers it with the platform's
 * string table, and that call and later ones look the number up there. Only the number is passed
 * on, so %s and %d are left for the caller to fill, in the order the text has them. A record's
 * constructor can fetch its default name this way with no setup call before it.
 */
#include "shared/records/ProxyStrings.h"

#include <mutex>

#include "platform/StringTable.h"

namespace {

// Numbers ascend with gaps and none appears twice. Callers ask by number, so renumbering an entry
// means changing its callers too. Changing a text's placeholders reaches just as far: 109 takes a
// text and then a number, 369 takes four texts. Entries 136, 277, 279 and 280 carry their own \r\n
// line ends, while 278 repeats the wording of 277 without them.
const StringTableEntry kProxyStrings[] = {
    {103, "Listen socket created on port %d."},
    {104, "Listening on port %d."},
    {105, "Unable to listen on port %d."},
    {106, "Unable to create listen socket on port %d."},
    {107, "Unable to accept socket connection from client."},
    {109, "Unable to connect server socket to %s, port %d."},
    {136,
     "\r\nType the name or IP address of the server to connect to at the prompt, with \":port\" when it\r\n"
     "listens on another port than 23, for example:\r\n\r\n    %s bbs.example.org\r\n\r\n"
     "Type \"exit\" to end the connection.\r\n\r\n"},
    {143, "Negotiating"},
    {235, "Error Connecting"},
    {268, "CONNECT"},
    {269, "BIND"},
    {270, "UDP Associate"},
    {271,
     "Unable to open proxy listen socket on %s port %d.\n\nAnother proxy server may be running on the "
     "same\nport or the port number may already be in use.\n\nPlease try a different port number."},
    {272, "TCP Mapping"},
    {273, "Mapping"},
    {274, "Telnet"},
    {275, "Not Connected"},
    {276, "Brackenfold>"},
    {277, "\r\nConnecting to %s...\r\n"},
    {278, "Connecting to %s"},
    {279, "Connection failed...\r\n"},
    {280, "Connected to %s\r\n"},
    {281, "POP3"},
    {282, "FTP Proxy"},
    {283, "Version"},
    {284, "FTP"},
    {285, "Telnet Proxy"},
    {286, "POP3 Proxy"},
    {287, "Unknown"},
    {288, "Connecting"},
    {289, "UDP Mapping"},
    {290, "DNS Proxy"},
    {291, "SMTP Proxy Server"},
    {292, "Forwards outgoing mail from the local network to your mail server."},
    {293, "Lets mail programs on the local network fetch mail from POP3 servers."},
    {294, "TCP Mapping Proxy Server"},
    {295, "POP3 Proxy Server"},
    {296, "FTP Proxy Server"},
    {297, "SOCKS Proxy Server"},
    {298, "Telnet Proxy Server"},
    {299, "UDP Mapping Proxy Server"},
    {300, "DNS Proxy Server"},
    {301, "Forwards news readers on the local network to your news server."},
    {302, "News Proxy Server"},
    {317, "Unable to send data to the server socket to %s, port %d."},
    {320, "RTSP (RealPlayer) Proxy Server"},
    {341, "Unable to start proxy server"},
    {342, "N/A"},
    {343, "SOCKS4: unable to connect to host"},
    {344, "SOCKS4: unable to bind"},
    {345, "SOCKS5: the requested address type is not supported"},
    {346, "SOCKS5: unable to connect to the host"},
    {347, "SOCKS5: unable to bind"},
    {348, "SOCKS5: unable to perform UDP associate"},
    {349, "unable to connect"},
    {361, "DHCP Server"},
    {362, "DHCP"},
    {364, "Discover"},
    {365, "Request"},
    {366, "Release"},
    {367, "Decline"},
    {368, "Inform"},
    {369, "%s: %s -- %s (%s)"},
    {370, "Can't send offer to client."},
    {371, "Can't respond to request."},
    {372, "TCP Port Mapping Proxy Server"},
    {373, "UDP Port Mapping Proxy Server"},
    {375, "Error completing handshake with SSL FTP server."},
    {377,
     "Unable to load SSL DLLs.  Make sure SSLEAY32.DLL and LIBEAY32.DLL are in the installation directory."},
    {378, "Unable to load SSL certificate file \"%s\"."},
    {379, "Unable to load SSL private key file \"%s\"."},
    {380, "Unable to load verify locations file \"%s\"."},
    {382, "Be sure your private key file password is correct."},
    {1503, "Service Unavailable"},
};

}  // namespace

std::string LoadProxyString(uint32_t id) {
    static std::once_flag registered;
    // Threads that arrive during the first call wait until registration has finished, so no lookup
    // made through here runs ahead of it. If RegisterStrings throws, the flag stays unset and the
    // next call tries again.
    std::call_once(registered, [] { RegisterStrings(kProxyStrings); });
    return LoadString(id);
}
