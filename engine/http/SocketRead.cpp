#include "engine/http/SocketRead.h"

#include <algorithm>

#include "engine/services/ProxySocket.h"

namespace {
constexpr size_t kBlock = 65536;
}  // namespace

ReadResult ReadSome(CProxySocket& socket, std::string& into, size_t most, int& error) {
    // Read into one block per thread first, so that a short read does not zero a large tail.
    thread_local char block[kBlock];
    int got = socket.Receive(block, static_cast<int>(std::min(most, kBlock)));
    if (got > 0) {
        into.append(block, static_cast<size_t>(got));
        socket.OnBytesReceived(got);
        return ReadResult::data;
    }
    if (got == 0) return ReadResult::end;
    error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? ReadResult::wouldBlock : ReadResult::error;
}
