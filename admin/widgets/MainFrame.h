// The program's one main window: the server tree on the left of a splitter and, on the right, the
// view of the selected node; the toolbar, the status bar, the menus, the window's placement and
// its title.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "admin/widgets/RecordEditors.h"
#include "admin/widgets/TrevalloView.h"
#include "ui/CoolMenuManager.h"

class CDVMachineItem;
class CDVObject;
class CServerConnection;
class CServerConnections;
class CServerTreeModel;
class CServerTreeView;
class CTrevalloApp;
class CTrevalloDoc;
class QAction;
class QMenu;
class QSplitter;
class CFlatToolBar;

class CMainFrame : public QMainWindow {
  public:
    CMainFrame(CTrevalloApp& app, CTrevalloDoc& document);
    ~CMainFrame() override;

    // Shows the window where it was last (maximised when it was) and begins the first connect.
    void Start();
    void BringToFront();

    // Replaces the right pane with the view of the node's type; a type without a view of its own
    // shows an empty pane.
    void ShowItemView(int32_t typeCode, CDVMachineItem* item);
    using ViewMaker = std::function<CDVTrevalloView*(const ViewContext&)>;
    // The same with a view of the caller's making.
    void ShowItemView(CDVMachineItem* item, const ViewMaker& make);
    // The title for the engine of the selected node (null: none).
    void SetCurrentConnection(CServerConnection* connection);

    CServerConnections& Connections() const { return *m_connections; }
    CServerTreeView* Tree() const { return m_tree; }
    CDVTrevalloView* RightPane() const { return m_rightPane; }
    QAction* Action(int32_t command) const;
    CFlatToolBar* ToolBar() const { return m_toolBar; }

    // The editing dialog a dropped site's new record goes through before it is sent; false: Cancel.
    // The program's own dialogs (CRecordEditors::Program) unless replaced.
    using RecordEditor = std::function<bool(CDVMachineItem& item, CDVObject& record)>;
    // The same for every kind of item.
    void SetRecordEditor(RecordEditor editor);
    // Dropped Internet shortcuts for an item (null: the right pane's).
    void OnSitesDropped(CDVMachineItem* item, const std::vector<std::string>& names,
                        const std::vector<std::string>& urls);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab go between the tree and the pane, and from field to field inside a form.
    bool focusNextPrevChild(bool next) override;

  private:
    QAction* AddCommand(QMenu* menu, int32_t command, const QString& text, const QKeySequence& keys = {});
    // A command the right pane carries out and enables.
    QAction* AddPaneCommand(QMenu* menu, int32_t command, const QString& text, const QKeySequence& keys = {});
    // The keys of commands without a menu entry: the context menu and the pane switching.
    void AddKeyboardCommands();
    void SwitchPane();
    // The first field of the pane (Tab), or its last (Shift+Tab).
    void FocusPane(bool first);
    void BuildMenus();
    void BuildToolBar();
    void FillRecentServers();
    void UpdateCommands();
    void UpdateTitle();
    // View > Options: the sheet, then what its OK changed.
    void RunOptions();
    void PlaceWindow();
    void StorePosition();
    void SaveState();
    void SetAlwaysOnTop(bool on);
    // The login dialog; false on Cancel.
    bool AskLogin(bool& added);
    void WireConnections();
    void ShowEngineMessage(CServerConnection* connection, const QString& text, uint32_t style);
    bool IsLocalServer(const std::string& name) const;

    CTrevalloApp& m_app;
    CTrevalloDoc& m_document;
    CCoolMenuManager m_menus;
    std::map<int32_t, QAction*> m_actions;
    // The model goes before the connections it shows.
    std::unique_ptr<CServerConnections> m_connections;
    std::unique_ptr<CServerTreeModel> m_treeModel;
    QSplitter* m_splitter;
    CServerTreeView* m_tree;
    CDVTrevalloView* m_rightPane;
    CFlatToolBar* m_toolBar;
    QMenu* m_fileMenu = nullptr;
    QAction* m_exitAction = nullptr;
    std::vector<QAction*> m_recentActions;
    CServerConnection* m_connection = nullptr;
    bool m_created = false;
    CRecordEditors m_recordEditors = CRecordEditors::Program();
};
