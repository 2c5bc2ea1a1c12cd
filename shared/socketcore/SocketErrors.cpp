/*
 * Gives the Linux side Winsock's error model: errno values become WSAE codes, the latest code is
 * remembered per thread, and codes are turned into text. A failed call's errno goes to
 * SetSocketErrorFromErrno, which translates it and stores it for WSAGetLastError on the same
 * thread. The two text functions don't read that stored code: they take a code as argument and
 * search one table, for a message that names the code or for a short phrase about a failed listen.
 */
#include "shared/socketcore/SocketErrors.h"

#include <unistd.h>

#include <cerrno>

namespace {

// One slot per thread, so a failure on one thread cannot overwrite the code another is about to
// read.
thread_local int t_lastError = 0;

struct ErrorText {
    int error;
    const char* name;
    const char* description;  // null: the name alone
};

// A code belongs in one row only: GetSocketErrorText stops at the first match, while
// ListenErrorReason runs on and would keep the last.
constexpr ErrorText kErrors[] = {
    {WSAEINTR, "WSAEINTR", "Interrupted function call."},
    {WSAEBADF, "WSAEBADF", nullptr},
    {WSAEACCES, "WSAEACCES", "Permission denied."},
    {WSAEFAULT, "WSAEFAULT", "Bad address."},
    {WSAEINVAL, "WSAEINVAL", "Invalid argument."},
    {WSAEMFILE, "WSAEMFILE", "Too many files open."},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK", "Resource temporarily unavailable."},
    {WSAEINPROGRESS, "WSAEINPROGRESS", "Operation now in progress."},
    {WSAEALREADY, "WSAEALREADY", nullptr},
    {WSAENOTSOCK, "WSAENOTSOCK", "Socket operation on non-socket."},
    {WSAEDESTADDRREQ, "WSAEDESTADDRREQ", "Destination address required."},
    {WSAEMSGSIZE, "WSAEMSGSIZE", "Message too long."},
    {WSAEPROTOTYPE, "WSAEPROTOTYPE", "Protocol wrong type for socket."},
    {WSAENOPROTOOPT, "WSAENOPROTOOPT", "Bad protocol option."},
    {WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "Protocol not supported."},
    {WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT", "Socket type not supported."},
    {WSAEOPNOTSUPP, "WSAEOPNOTSUPP", "Operation not supported."},
    {WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT", "Protocol family not supported. "},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT", "Address family not supported by protocol family."},
    {WSAEADDRINUSE, "WSAEADDRINUSE", "Address already in use."},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", "Cannot assign requested address."},
    {WSAENETDOWN, "WSAENETDOWN", "Network is down."},
    {WSAENETUNREACH, "WSAENETUNREACH", "Network is unreachable."},
    {WSAENETRESET, "WSAENETRESET", "Network dropped connection on reset."},
    {WSAECONNABORTED, "WSAECONNABORTED", "Connection aborted (by software)."},
    {WSAECONNRESET, "WSAECONNRESET", "Connection reset by peer."},
    {WSAENOBUFS, "WSAENOBUFS", "No buffer space available."},
    {WSAEISCONN, "WSAEISCONN", "Socket is already connected."},
    {WSAENOTCONN, "WSAENOTCONN", "Socket is not connected."},
    {WSAESHUTDOWN, "WSAESHUTDOWN", "Cannot send after socket shutdown."},
    {WSAETOOMANYREFS, "WSAETOOMANYREFS", nullptr},
    {WSAETIMEDOUT, "WSAETIMEDOUT", "Connection timed out."},
    {WSAECONNREFUSED, "WSAECONNREFUSED", "Connection refused."},
    {WSAELOOP, "WSAELOOP", nullptr},
    {WSAENAMETOOLONG, "WSAENAMETOOLONG", nullptr},
    {WSAEHOSTDOWN, "WSAEHOSTDOWN", "Destination host is down."},
    {WSAEHOSTUNREACH, "WSAEHOSTUNREACH", "No route to host."},
    {WSAENOTEMPTY, "WSAENOTEMPTY", nullptr},
    {WSAEPROCLIM, "WSAEPROCLIM", "Too many processes."},
    {WSAEUSERS, "WSAEUSERS", nullptr},
    {WSAEDQUOT, "WSAEDQUOT", nullptr},
    {WSAESTALE, "WSAESTALE", nullptr},
    {WSAEREMOTE, "WSAEREMOTE", nullptr},
    {WSASYSNOTREADY, "WSASYSNOTREADY", "Network subsystem is unavailable."},
    {WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED", "WINSOCK.DLL version out of range."},
    {WSANOTINITIALISED, "WSANOTINITIALISED", "Successful WSAStartup not yet performed."},
    {WSAEDISCON, "WSAEDISCON", "Graceful shutdown in progress."},
    {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND", "No such host is known."},
};

// Holds HTML markup, so a caller that shows plain text must pass `advice` as false to
// GetSocketErrorText.
constexpr const char kNoBufsAdvice[] =
    "<br><br>This error has been reported on servers that have Internet Connection Sharing installed. "
    "To correct it:<ol>"
    "<li>Uninstall Brackenfold.</li>"
    "<li>Uninstall Internet Connection Sharing and make sure that its protocols have been removed.</li>"
    "<li>Reinstall the normal IP protocols for the dial-up adapter and the network card, with the "
    "settings of a normal connection.</li>"
    "<li>Reboot the computer.</li>"
    "<li>Verify that the normal connection works.</li>"
    "<li>Shut the connection down and reinstall Brackenfold.</li>"
    "</ol>If the error persists, please contact Quobrel Software technical support.";

}  // namespace

int WSAGetLastError() {
    return t_lastError;
}

void WSASetLastError(int error) {
    t_lastError = error;
}

// Leaves the thread's stored code alone. Some errno values share a result and cannot be told apart
// afterwards: EMFILE and ENFILE both give WSAEMFILE.
int SocketErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case EINTR:
            return WSAEINTR;
        case EBADF:
            return WSAEBADF;
        case EACCES:
        case EPERM:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
        // A non-blocking connect under way sets EINPROGRESS where Winsock reports WSAEWOULDBLOCK,
        // so WSAEINPROGRESS is never returned here. EWOULDBLOCK needs no label: on Linux it equals
        // EAGAIN, and a duplicate case would not compile.
        case EAGAIN:
        case EINPROGRESS:
            return WSAEWOULDBLOCK;
        case EALREADY:
            return WSAEALREADY;
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EDESTADDRREQ:
            return WSAEDESTADDRREQ;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EPROTOTYPE:
            return WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP:
            return WSAEOPNOTSUPP;
        case EPFNOSUPPORT:
            return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ENETRESET:
            return WSAENETRESET;
        case ECONNABORTED:
            return WSAECONNABORTED;
        // A send to a peer that reset the connection fails with EPIPE once the reset was reported.
        case ECONNRESET:
        case EPIPE:
            return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
            return WSAESHUTDOWN;
        case ETOOMANYREFS:
            return WSAETOOMANYREFS;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case ELOOP:
            return WSAELOOP;
        case ENAMETOOLONG:
            return WSAENAMETOOLONG;
        case EHOSTDOWN:
            return WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return WSAEHOSTUNREACH;
        case ENOTEMPTY:
            return WSAENOTEMPTY;
        case EUSERS:
            return WSAEUSERS;
        case EDQUOT:
            return WSAEDQUOT;
        case ESTALE:
            return WSAESTALE;
        case EREMOTE:
            return WSAEREMOTE;
        // EINVAL itself lands here along with any errno not listed, so a nonzero errno never turns
        // into 0, which means no error.
        default:
            return WSAEINVAL;
    }
}

// The caller must read errno before a cleanup call such as close can change it. An `err` of 0
// resets the thread's code to 0.
int SetSocketErrorFromErrno(int err) {
    t_lastError = SocketErrorFromErrno(err);
    return t_lastError;
}

// Joins the name and, where there is one, the description: WSAECONNREFUSED gives "WSAECONNREFUSED
// - Connection refused.", while WSAEBADF, whose description is null, gives just "WSAEBADF".
std::string GetSocketErrorText(int error, bool advice) {
    for (const ErrorText& e : kErrors) {
        if (e.error != error) continue;
        std::string text = e.name;
        if (e.description) {
            text += " - ";
            text += e.description;
        }
        if (error == WSAENOBUFS && advice) text += kNoBufsAdvice;
        return text;
    }
    return "Unknown socket error";
}

// Gives a phrase without a final stop: WSAEADDRINUSE becomes "Address already in use". A code
// without a row keeps the numeric text set first, "socket error " and the number.
std::string ListenErrorReason(int error, int port) {
    std::string reason = "socket error " + std::to_string(error);
    for (const ErrorText& e : kErrors) {
        if (e.error != error) continue;
        reason = e.description ? e.description : e.name;
        // Strips spaces as well as stops because the text of WSAEPFNOSUPPORT ends in both; the
        // hint below can then follow with its semicolon.
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
            reason.pop_back();
    }
    // EACCES and EPERM both arrive as WSAEACCES, so the port and the effective user decide whether
    // the hint fits. Port 80 without root gets it; port 1024, port 0 (the system picks one) and
    // root do not.
    if (error == WSAEACCES && port > 0 && port < 1024 && geteuid() != 0)
        reason += "; ports below 1024 need root or the capability CAP_NET_BIND_SERVICE";
    return reason;
}
