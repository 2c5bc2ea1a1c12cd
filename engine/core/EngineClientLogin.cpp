/*
 * Answers the login questions of the proxy's pages by asking the client list first and the user
 * database for what the list does not report. The parts are references to the engine's slots, so
 * each call sees what a slot holds at that moment; an empty client list means a refusal, or no
 * action for logout and bypass. A password change runs through the login before anything else.
 */
#include "engine/core/EngineClientLogin.h"

#include "engine/core/ClientConnectionList.h"
#include "engine/core/EngineSettings.h"
#include "engine/rules/Users.h"

LoginOutcome CEngineClientLogin::LoginClient(const LoginConnection& from, const std::string& user,
                                             const std::string& password) {
    const auto& clients = m_parts.clients;
    const auto& users = m_parts.users;
    bool tooMany = false;
    // With no client list, tooMany stays false and the answer is refused.
    if (!clients || !clients->LoginClient(from.client, from.serverAddress, user, password, &tooMany))
        return tooMany ? LoginOutcome::tooMany : LoginOutcome::refused;
    std::string fullName;
    int32_t mustChange = 0;
    // Reached only after the list accepted the login, so a failed lookup here still gives
    // loggedIn, without the must-change notice.
    bool known = users && users->Authenticate(user, password, fullName, &mustChange);
    return known && mustChange ? LoginOutcome::mustChange : LoginOutcome::loggedIn;
}

PasswordChange CEngineClientLogin::ChangeClientPassword(const LoginConnection& from, const std::string& user,
                                                        const std::string& oldPassword,
                                                        const std::string& newPassword) {
    LoginOutcome login = LoginClient(from, user, oldPassword);
    // mustChange passes on like loggedIn, so a user told to change the password can do it here.
    if (login == LoginOutcome::refused) return PasswordChange::refused;
    if (login == LoginOutcome::tooMany) return PasswordChange::tooMany;
    bool mayChange = false;
    if (const auto& users = m_parts.users) {
        // Held while the found record is read; only the flag leaves the block.
        CSingleLock lock(&users->GetLock(), TRUE);
        const CUser* found = users->Find(user);
        mayChange = found && found->m_mayChangePassword;
    }
    if (!mayChange) return PasswordChange::notAllowed;
    return m_parts.clients->ChangeClientPassword(from.client, from.serverAddress, user, oldPassword,
                                                 newPassword)
               ? PasswordChange::changed
               : PasswordChange::refused;
}

void CEngineClientLogin::LogoutClient(IProxiedClient& client) {
    if (m_parts.clients) m_parts.clients->Logout(client);
}

bool CEngineClientLogin::IsAdministrator(IProxiedClient& client, const std::string& user,
                                         const std::string& password) const {
    LoginSettings login = m_parts.settings->Get<LoginSettings>();
    // An unset userId matches nobody, not even an empty user name with an empty password.
    auto check = [&] { return !login.userId.empty() && user == login.userId && password == login.password; };
    return m_parts.clients && m_parts.clients->PasswordTry(client, user, check).passed;
}

void CEngineClientLogin::GrantBannedBypass(IProxiedClient& client) {
    if (m_parts.clients) m_parts.clients->SetBannedBypass(client, 1);
}
