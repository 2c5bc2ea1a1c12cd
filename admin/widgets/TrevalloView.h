// The base of the right pane's views, and itself the empty view of a node that has no view of its
// own. A view shows one item of one engine and hears the document's hints; the frame asks it which
// commands it takes and hands it those, and lets it finish (a form saves) before it goes. A view
// may outlive its item and its connection (a logout, a reconnect, the engine's restart): from the
// moment the connection says the item goes, Item() is null, and Connection() once it is deleted.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "admin/core/UpdateHints.h"

class CCoolMenuManager;
class CDVMachineItem;
class CServerConnection;
class CTrevalloDoc;

struct ViewContext {
    CDVMachineItem* item = nullptr;
    CServerConnection* connection = nullptr;
    CTrevalloDoc* document = nullptr;
    const CCoolMenuManager* menus = nullptr;
    bool master = false;  // the program runs as the ad database's master
};

class CDVTrevalloView : public QWidget {
    Q_OBJECT
  public:
    explicit CDVTrevalloView(const ViewContext& context = {}, QWidget* parent = nullptr);

    // A command this view does not take does nothing.
    virtual void OnCommand(int32_t command) {}
    virtual bool TakesCommand(int32_t command) const { return false; }
    virtual bool IsCommandChecked(int32_t command) const { return false; }
    // The context menu of the focused row (Shift+F10, the menu key).
    virtual void ShowContextMenu() {}
    // Runs before the view goes, while the item and the connection are still there.
    virtual void Leave() {}
    // 0: no help of its own.
    virtual int32_t HelpId() const { return 0; }

    CDVMachineItem* Item() const { return m_item; }
    CServerConnection* Connection() const;
    CTrevalloDoc* Document() const { return m_context.document; }
    const CCoolMenuManager* Menus() const { return m_context.menus; }
    bool Master() const { return m_context.master; }

  signals:
    // What TakesCommand answers may have changed (the selection did).
    void commandsChanged();
    // Internet shortcuts were dropped on the view: the frame hands them to its item.
    void sitesDropped(const std::vector<std::string>& names, const std::vector<std::string>& urls);

  protected:
    // Every hint of the document while the view lives.
    virtual void OnUpdate(int32_t hint, const CUpdateHint& data) {}
    // The item is about to go (Item() is already null): let go of whatever came from it.
    virtual void OnItemGoing() {}

  private:
    ViewContext m_context;
    CDVMachineItem* m_item;
    QPointer<CServerConnection> m_connection;
};
