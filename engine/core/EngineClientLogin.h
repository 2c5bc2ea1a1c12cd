// The client machines' logins that the HTTP proxy's own pages make, checked against the client list,
// the users and the engine's own login; and where the pages find the audit files and the logs.
#pragma once

#include <memory>
#include <string>

#include "engine/services/ClientLogin.h"

class CClientConnectionList;
class CEngineSettings;
class CUsers;

class CEngineClientLogin : public IClientLogin {
  public:
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        const std::unique_ptr<CClientConnectionList>& clients;
        const std::unique_ptr<CUsers>& users;
        const std::unique_ptr<CEngineSettings>& settings;
        const std::string& dataFolder;
    };

    explicit CEngineClientLogin(const Parts& parts) : m_parts(parts) {}

    LoginOutcome LoginClient(const LoginConnection& from, const std::string& user,
                             const std::string& password) override;
    void LogoutClient(IProxiedClient& client) override;
    PasswordChange ChangeClientPassword(const LoginConnection& from, const std::string& user,
                                        const std::string& oldPassword,
                                        const std::string& newPassword) override;
    bool IsAdministrator(IProxiedClient& client, const std::string& user,
                         const std::string& password) const override;
    void GrantBannedBypass(IProxiedClient& client) override;
    std::string AuditFolder() const override { return m_parts.dataFolder + "/Audit"; }
    std::string LogsFolder() const override { return m_parts.dataFolder + "/Logs"; }

  private:
    Parts m_parts;
};
