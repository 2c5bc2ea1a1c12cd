// One non-blocking read of an HTTP proxy socket into a growing buffer, booking what came.
#pragma once

#include <cstddef>
#include <string>

class CProxySocket;

enum class ReadResult { data, wouldBlock, end, error };

// Appends at most `most` bytes to `into`; on error `error` gets the socket error.
ReadResult ReadSome(CProxySocket& socket, std::string& into, size_t most, int& error);
