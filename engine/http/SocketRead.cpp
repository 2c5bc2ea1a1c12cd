#include "engine/http/SocketRead.h"

#include <algorithm>
#include <memory>

#include "engine/services/ProxySocket.h"

namespace {
constexpr size_t kBlock = 65536;
}  // namespace

ReadResult ReadSome(CProxySocket& socket, std::string& into, size_t most, int& error) {
    // Read into one block per thread first, so that a short read does not zero a large tail. The
    // block is on the heap: as thread-local storage of this library it would be set up and zeroed
    // in every thread of the process, including the many that never read HTTP.
    thread_local std::unique_ptr<char[]> block;
    if (!block) block = std::make_unique_for_overwrite<char[]>(kBlock);
    int got = socket.Receive(block.get(), static_cast<int>(std::min(most, kBlock)));
    if (got > 0) {
        into.append(block.get(), static_cast<size_t>(got));
        socket.OnBytesReceived(got);
        return ReadResult::data;
    }
    if (got == 0) return ReadResult::end;
    error = WSAGetLastError();
    return error == WSAEWOULDBLOCK ? ReadResult::wouldBlock : ReadResult::error;
}
