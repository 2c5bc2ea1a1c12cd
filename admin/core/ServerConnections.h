// The engines the program is logged in to, and the login flow: the first connect as "When Starting"
// says, File > Connect and Disconnect (hints 112, 111), the recent servers, a refused login or a
// version mismatch said and asked again, an engine whose connection ended dropped. Windows ask the
// administrator through the login prompt and show what the signals say.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "admin/core/ServerConnection.h"
#include "admin/core/UpdateHints.h"

class CTrevalloApp;
class CTrevalloDoc;

class CServerConnections : public QObject {
    Q_OBJECT
  public:
    // Asks for a login (the chosen server becomes the newest saved one); false on Cancel. `added`:
    // whether the server was not on the saved list before.
    using LoginPrompt = std::function<bool(bool& added)>;

    CServerConnections(CTrevalloApp& app, CTrevalloDoc& document, LoginPrompt prompt,
                       QObject* parent = nullptr);
    ~CServerConnections() override;

    // The first connect, from the event loop.
    void Start();
    // Connects to a saved server (File's recent servers); false when the list does not have it.
    bool ConnectToRecentServer(const std::string& name);
    // Disconnects and drops the connection.
    void Close(CServerConnection* connection);

    const std::vector<CServerConnection*>& Connections() const { return m_connections; }
    bool IsConnected() const;
    // While a login is awaited.
    bool IsFilling() const;

    // The engine of the selected node (null: none); the document's title follows it.
    CServerConnection* Current() const { return m_current; }
    void SetCurrent(CServerConnection* connection);

  signals:
    // A connection was made and its login is awaited.
    void opened(CServerConnection* connection);
    // Its login was accepted: its items are there.
    void loggedIn(CServerConnection* connection);
    // It goes (deleted later): nothing may keep a pointer to it or to its items.
    void aboutToRemove(CServerConnection* connection);
    // A refused login or a version mismatch (`mismatch`): shown before the login is asked again.
    void loginRefused(const QString& text, bool mismatch);
    // The engine closed the connection or could not be reached.
    void connectionLost(const QString& text);
    // 58 of an engine, and 49.
    void engineMessage(CServerConnection* connection, const QString& text, uint32_t style);
    void activateWindow();
    void currentChanged(CServerConnection* connection);
    void connectionsChanged();
    void recentServersChanged();

  private:
    void OnHint(int32_t hint, const CUpdateHint& data);
    void ScheduleConnect();
    void Connect();
    bool Prompt();
    void Open(bool addedToList);
    void OnLoginFinished(CServerConnection* connection, CServerConnection::State state);
    void Remove(CServerConnection* connection);

    CTrevalloApp& m_app;
    CTrevalloDoc& m_document;
    LoginPrompt m_prompt;
    std::vector<CServerConnection*> m_connections;
    // Whether the login prompt of each attempt added its server to the saved list.
    std::vector<std::pair<CServerConnection*, bool>> m_added;
    bool m_pending = false;
    bool m_startup = true;
    bool m_forceLogin = false;
    bool m_lastChoiceAdded = false;
    CServerConnection* m_current = nullptr;
};
