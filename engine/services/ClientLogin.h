// The logins of client machines that the HTTP proxy's own pages make: log in, log out, change a
// password, and the administrator's grant of a banned-site bypass; and where the engine keeps the
// files those pages may show.
#pragma once

#include <optional>
#include <string>

class IProxiedClient;

// The connection a login comes from: its client side, which takes the user, and the address of its
// server side that the machine's record shows; none when it has no server side.
struct LoginConnection {
    IProxiedClient& client;
    std::optional<std::string> serverAddress;
};

// tooMany: refused unchecked, the machine failed too often lately.
enum class LoginOutcome { refused, loggedIn, mustChange, tooMany };
enum class PasswordChange { refused, changed, notAllowed, tooMany };

class IClientLogin {
  public:
    virtual ~IClientLogin() = default;

    // Checks the password and logs the client machine in; a refusal goes to the audit file.
    virtual LoginOutcome LoginClient(const LoginConnection& from, const std::string& user,
                                     const std::string& password) = 0;
    virtual void LogoutClient(IProxiedClient& client) = 0;
    // The old password is checked by a login first.
    virtual PasswordChange ChangeClientPassword(const LoginConnection& from, const std::string& user,
                                                const std::string& oldPassword,
                                                const std::string& newPassword) = 0;
    // The engine's own administrator login, byte for byte, given by `client`.
    virtual bool IsAdministrator(IProxiedClient& client, const std::string& user,
                                 const std::string& password) const = 0;
    // The client machine passes banned sites for a while.
    virtual void GrantBannedBypass(IProxiedClient& client) = 0;
    // Where the audit files and the logs are written.
    virtual std::string AuditFolder() const = 0;
    virtual std::string LogsFolder() const = 0;
};
