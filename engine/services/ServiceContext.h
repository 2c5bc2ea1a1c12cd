// What a running service may ask of the engine, handed to it when it is made: the machine's
// addresses and the access decision, the client list, the accounting, the logs and reports, and the
// dial-on-demand seam. The engine's application implements it; services know nothing above it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Types.h"

class CDalvantoSocket;
class CHttpHeader;
class CIPMaskList;
class CTrafficTotals;

// What a connection out hears when it asks for the Internet link.
enum class LinkAnswer { up, refused, pending };

// The engine settings a service reads, as they are at the moment of asking: a copy that the
// configuration program's later changes leave alone.
struct ServiceSettings {
    std::string acceptIp;     // the engine-wide listen address
    bool forceLogin = false;  // clients must log in before they are served
};

class IServiceContext {
  public:
    virtual ~IServiceContext() = default;

    virtual ServiceSettings GetServiceSettings() const = 0;
    // The engine's own folder (beside its data), where its TLS certificate and key live.
    virtual const std::string& HostFolder() const = 0;
    virtual bool IsStopping() const = 0;
    // One line to the host: a status text when `code` is 0, an error otherwise.
    virtual void ReportError(int32_t code, int32_t detail, const std::string& text) = 0;

    // The machine and the access decision.
    virtual bool IsLocalAddress(std::string_view address) const = 0;
    virtual bool IsOwnService(std::string_view address, UINT port) const = 0;
    virtual bool IsRequestAllowed(CDalvantoSocket* client, const std::string& host) = 0;
    // The DNS proxy a DHCP client (dotted address and mask) is told of: a running one that admits it,
    // at its listen address or at `ownAddress` when it listens on every address; empty when none.
    virtual std::string FindDNSServerFor(const std::string& client, const std::string& mask,
                                         const std::string& ownAddress) const = 0;
    // Writes the services file: for a service whose record changed by itself (a DHCP lease).
    virtual void SaveServices() = 0;
    // The engine-wide IP masks; null while there are none.
    virtual CIPMaskList* IPMasks() const = 0;

    // The client list.
    virtual void AddClientConnection(CDalvantoSocket* client, CDalvantoSocket* server) = 0;
    virtual void ReleaseClient(CDalvantoSocket* client) = 0;
    virtual void NoteClientServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) = 0;
    // Logs the client in as the engine's user when the password is the user's; a failure goes to the
    // audit file and, with `logFailure`, to the service's log.
    virtual bool AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                                    const std::string& password, bool logFailure) = 0;

    // Accounting.
    virtual uint32_t NextConnectionNumber() = 0;
    virtual CTrafficTotals& Traffic() = 0;
    // Bytes to client, from client, to server and from server.
    virtual void AddUserBytes(std::string_view user, const std::array<uint32_t, 4>& counts) = 0;

    // Logs: the user's audit file, the service's own log, the requests shown to configuration programs.
    virtual void WriteAuditEvent(const std::string& user, const std::string& client, uint32_t number,
                                 uint32_t event, const std::string& text) = 0;
    virtual void WriteServiceLog(const std::string& service, const std::string& client, uint32_t number,
                                 uint32_t event, const std::string& text) = 0;
    virtual bool RequestsWatched() const = 0;
    virtual void AnnounceActiveConnection(uint32_t connectionId, CHttpHeader& record,
                                          const std::string& clientPeer, const std::string& serverPeer) = 0;
    virtual void UpdateActiveConnection(uint32_t connectionId, CHttpHeader& record) = 0;
    virtual void RemoveActiveConnection(uint32_t connectionId) = 0;

    // Dial on demand. A connection out asks for the link without waiting: pending means `done`
    // runs later on the asking thread's loop (never inside this call).
    virtual bool IsConnected() const = 0;
    // The same, with the Internet side's address for listeners that must be reached from there.
    virtual bool IsConnected(std::string& internetAddress) const = 0;
    virtual LinkAnswer RequestConnection(std::function<void(bool up)> done) = 0;
    virtual void TouchDialer() = 0;
};
