// The texts of the HTTP proxy's answers and error reports.
#pragma once

namespace www {

// Names ending in Text are complete sentences and take no arguments. Names ending in Format are
// printf patterns that take a C string for the host and then an int for the port, so a std::string
// must be passed through c_str().
inline constexpr const char* kBannedText =
    "The site you are trying to access has been banned by your system administrator.  If you know you "
    "must access this server, please contact your system administrator.";
inline constexpr const char* kLoginNeededText = "You are not logged in. You must login before continuing.";
inline constexpr const char* kUnableToConnectFormat =
    "Unable to connect to %s, port %d.  Connecting to the server failed.";
// Takes the same two arguments as the pattern above, but blames the name lookup: no address was
// found, so no connect could be tried.
inline constexpr const char* kHostNotFoundFormat =
    "Unable to connect to %s, port %d.  No address could be found for the server's name.";
inline constexpr const char* kUnableToCreateServerFormat = "Unable to create server socket to %s, port %d.";
inline constexpr const char* kUnableToConnectServerFormat = "Unable to connect server socket to %s, port %d.";
inline constexpr const char* kHeaderTooLargeText = "The request header is too large.";
inline constexpr const char* kNoHostText = "The request names no host.";
inline constexpr const char* kBodyTooLargeText = "The request's body is longer than this page takes.";
inline constexpr const char* kLengthRequiredText = "A request body must state its length (Content-Length).";
// If two readers can disagree on where a body ends, the tail of one request may be taken for the
// start of the next.
inline constexpr const char* kMalformedRequestText =
    "The request header is malformed: its lines, or the length of its body, can be read more than one way.";
inline constexpr const char* kMalformedAnswerFormat =
    "The server %s, port %d, sent a malformed answer header; it was not passed on.";
inline constexpr const char* kOwnMachineText =
    "This proxy server's own addresses and services cannot be reached from the local network.";
// The chunk sizes mark where a chunked body ends, so once they are malformed its end can't be
// told.
inline constexpr const char* kMalformedBodyFormat =
    "The server %s, port %d, sent a malformed chunked answer; it was not passed on.";
inline constexpr const char* kUnreadableCodingFormat =
    "The server %s, port %d, sent a page in a coding the content filter cannot read; it was not passed "
    "on.";
// An HTTP header ends with an empty line; this text is for a server that closes before sending it.
inline constexpr const char* kCutAnswerFormat =
    "The server %s, port %d, closed the connection in the middle of its answer header.";
inline constexpr const char* kLoopText = "The request names this proxy itself.";

}  // namespace www
