// What both ends of a proxied connection share: the service and connection they serve, the flow
// control between them (a side reads no more while its peer still has bytes to send), the passing
// on of a clean close as the end of the peer's sending, and the relay that moves bytes from one
// side to the other through a kernel pipe when nothing needs to look at them.
#pragma once

#include <cstdint>

#include "platform/SplicePipe.h"
#include "shared/DalvantoSocket.h"

class CProxyService;
class CProxyConnection;

class CProxySocket : public CDalvantoSocket {
    DECLARE_DYNAMIC(CProxySocket)
  public:
    CProxySocket(CProxyService* service, CProxyConnection* connection)
        : m_service(service), m_connection(connection) {}

    CProxyService* GetService() const { return m_service; }
    CProxyConnection* GetConnection() const { return m_connection; }
    // The connection is deleting this socket.
    void DetachConnection() { m_connection = nullptr; }
    CProxySocket* GetPeer() const;

    // The connection closes both sides.
    void CloseAndDelete() override;
    // A clean close ends what this side sends; an error closes this side and ends the connection
    // a moment later.
    void OnClose(int error) override;
    void OnSend(int error) override;
    // No more reading while the peer has not sent what it holds.
    BOOL WantsMoreData() override;

    // Moves what this side receives to `to` through a kernel pipe, booking the bytes on both sides,
    // until nothing is left to read or `to` cannot take more.
    void RelayTo(CProxySocket& to);
    // RelayTo the peer; until the peer can carry bytes they wait in the kernel.
    void RelayToPeer();
    // A name this side's connection waited for has been resolved ahead.
    virtual void OnNameResolved() {}
    // Sends the queue, then the pipe; once both are empty passes on a pending end of sending and
    // lets the peer read on.
    void FlushOutgoing();
    bool HasPendingSend() const;
    // Reads on when reading stopped for the peer.
    void ResumeReading();
    // The peer's clean close: this side's sending ends once everything queued has gone.
    void ShutDownSendWhenDrained();
    // Closes this side now, dropping what it still holds, and ends the connection a moment later.
    void Abort(int error);
    // This side can carry bytes (connected and not closed).
    virtual bool IsOpen() const { return m_hSocket != INVALID_SOCKET && !m_aborted; }

    bool HasReachedEnd() const { return m_endSeen; }
    bool IsSendShutDown() const { return m_sendShutDown; }
    bool IsAborted() const { return m_aborted; }

    // Books bytes that went out through this side.
    virtual void BookSent(int count) {}
    // Sends or queues the data, booking what went out at once; the length when the socket died
    // meanwhile.
    int SendBooked(const void* data, int length, int flags);

  protected:
    // The peer closed cleanly: pass it on.
    virtual void OnEndOfStream();
    // Reading stopped because the peer cannot take more; ResumeReading reads on.
    void StallReading() { m_readStalled = true; }
    // A send error on this side.
    virtual void OnSendFailed(int error) { Abort(error); }

    CProxyService* m_service;
    CProxyConnection* m_connection;

  private:
    // Sends what the pipe holds, booking it; the count, or -1 with errno set.
    long DrainOutgoing();
    // A direction's first read, by copy; true when the read filled the buffer and the rest should
    // go through the pipe, false when this notice's work is done.
    bool CopyFirstTo(CProxySocket& to);

    // Bytes on their way out through this side, put there by the peer's relay.
    CSplicePipe m_outgoing;
    bool m_readStalled = false;
    bool m_shutdownPending = false;
    bool m_sendShutDown = false;
    bool m_endSeen = false;
    bool m_aborted = false;
};
