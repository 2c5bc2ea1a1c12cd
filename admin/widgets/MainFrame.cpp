/*
 * Builds the main window: the server tree on the left, one replaceable view on the right, and the
 * menus, keys and tool bar that drive them. Selecting a node in the tree leads through
 * ShowItemView to MakeItemView, and the new view takes the old one's place in m_rightPane.
 * Commands are sent to whichever view is there at that moment, and UpdateCommands asks the same
 * view what to enable and check. Signals from the connections keep the title, the recent servers
 * and the commands current. Layout settings are read in the constructor and in Start, and written
 * on moves, resizes and closing.
 */
#include "admin/widgets/MainFrame.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "admin/core/ColumnKinds.h"
#include "admin/core/DVMachineItem.h"
#include "admin/core/OptionsRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/AboutBox.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/FlatToolBar.h"
#include "admin/widgets/ItemViews.h"
#include "admin/widgets/MnemonicKeys.h"
#include "admin/widgets/OptionsDlg.h"
#include "admin/widgets/ServerTreeView.h"
#include "admin/widgets/TrevalloView.h"
#include "ui/DialogHelp.h"
#include "ui/MessageBoxIcon.h"
#include "ui/core/HelpSeam.h"
#include "ui/core/RecentServers.h"

namespace {

// Used when no width is stored, and when the splitter has no size to give in SaveState.
constexpr int kDefaultTreeWidth = 200;

// The fields of a pane that Tab stops at, in focus order.
std::vector<QWidget*> TabStops(QWidget& pane) {
    std::vector<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it returns to the
    // pane, and widgets outside the pane are skipped. isVisibleTo leaves out fields hidden within
    // the pane, such as those on a page not shown. The result may be empty.
    for (QWidget* w = pane.nextInFocusChain(); w && w != &pane; w = w->nextInFocusChain())
        if (pane.isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(&pane) &&
            (w->focusPolicy() & Qt::TabFocus))
            stops.push_back(w);
    return stops;
}

}  // namespace

// The order matters: the connections come before the tree model, both before the tree, and the
// tree and the pane before BuildMenus, whose closing UpdateCommands asks all of them.
CMainFrame::CMainFrame(CTrevalloApp& app, CTrevalloDoc& document) : m_app(app), m_document(document) {
    setWindowIcon(artwork::ProgramIcon());
    new CMnemonicKeys(this);
    // Loaded ahead of BuildMenus, because AddCommand takes each action's icon from m_menus as it
    // creates the action.
    m_menus.LoadToolbar(artwork::ToolbarStrip(), artwork::kToolbarImageSize, artwork::ToolbarCommands());
    m_menus.LoadToolbar(artwork::ListCommandStrip(), artwork::kToolbarImageSize, artwork::ListCommands());
    m_menus.SetShowImages(trevallo::ButtonsInMenu() != 0);

    m_connections =
        std::make_unique<CServerConnections>(app, document, [this](bool& added) { return AskLogin(added); });
    m_treeModel = std::make_unique<CServerTreeModel>(
        *m_connections, document, [](int32_t iconId) { return QVariant(artwork::TreeIcon(iconId)); });
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new CServerTreeView(*m_connections, *m_treeModel, m_menus, m_splitter);
    // An empty view stands in until a node is selected, so m_rightPane can be used without a null
    // check for as long as the window is in use.
    m_rightPane = new CDVTrevalloView(ViewContext{nullptr, nullptr, &m_document, &m_menus});
    m_splitter->addWidget(m_rightPane);
    m_splitter->setChildrenCollapsible(false);
    // Only the right pane grows when the window does; the tree keeps its width.
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);

    BuildMenus();
    // Comes after BuildMenus, since the buttons are tied to the menu actions that Action finds in
    // m_actions.
    BuildToolBar();
    statusBar()->showMessage("Ready");

    connect(m_tree, &CServerTreeView::itemSelected, this,
            [this](int32_t type, CDVMachineItem* item) { ShowItemView(type, item); });
    connect(m_tree, &CServerTreeView::sitesDropped, this, &CMainFrame::OnSitesDropped);
    // m_rightPane is read when the command arrives, not when this is connected, so the command
    // reaches the current view even after ShowItemView has replaced it.
    connect(m_tree, &CServerTreeView::paneCommand, this,
            [this](int32_t command) { m_rightPane->OnCommand(command); });
    WireConnections();
    connect(&m_document, &CTrevalloDoc::titleChanged, this, [this] { UpdateTitle(); });

    int treeWidth = trevallo::Section("View").GetInt("SplitterColumnWidth1", kDefaultTreeWidth);
    m_splitter->setSizes({treeWidth, 600});
    m_toolBar->setVisible(trevallo::Section("View").GetInt("ToolBarVisible", 1) != 0);
    statusBar()->setVisible(trevallo::Section("View").GetInt("StatusBarVisible", 1) != 0);
    // The window is not shown yet, so the flag can be set without the second show() that
    // SetAlwaysOnTop needs.
    if (trevallo::AlwaysOnTop()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_document.SetTitle(QString());
    SetCurrentConnection(nullptr);
    PlaceWindow();
    // Until this is set StorePosition does nothing, so placing the window cannot overwrite the
    // stored position.
    m_created = true;
}

CMainFrame::~CMainFrame() {
    // The pane and the tree go while the items they show are still there.
    m_rightPane->disconnect(this);
    // Cut off first, so that nothing the two emit while going calls into a window that is half
    // taken down.
    m_tree->disconnect(this);
    // Leave lets a form save while its item still exists, as in ShowItemView.
    m_rightPane->Leave();
    delete m_rightPane;
    m_rightPane = nullptr;
    // Left to the base class, the tree would be deleted only after the members it was built on,
    // m_treeModel and m_connections, were already destroyed.
    delete m_tree;
    m_tree = nullptr;
}

void CMainFrame::WireConnections() {
    CServerConnections* connections = m_connections.get();
    connect(connections, &CServerConnections::currentChanged, this,
            [this](CServerConnection* c) { SetCurrentConnection(c); });
    connect(connections, &CServerConnections::connectionsChanged, this, [this] { UpdateCommands(); });
    // A connection is wired when it opens, since none exists when the window is built. Qt drops
    // the inner link when the connection is deleted.
    connect(connections, &CServerConnections::opened, this, [this](CServerConnection* connection) {
        connect(connection, &CServerConnection::stateChanged, this, [this] { UpdateCommands(); });
    });
    connect(connections, &CServerConnections::recentServersChanged, this, [this] { FillRecentServers(); });
    connect(connections, &CServerConnections::loginRefused, this, [this](const QString& text, bool mismatch) {
        if (mismatch)
            QMessageBox::critical(this, windowTitle(), text);
        else
            QMessageBox::warning(this, windowTitle(), text);
    });
    connect(connections, &CServerConnections::connectionLost, this,
            [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); });
    connect(connections, &CServerConnections::engineMessage, this, &CMainFrame::ShowEngineMessage);
    connect(connections, &CServerConnections::activateWindow, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
}

// Given to CServerConnections in the constructor as its way to ask for a login. `added` is written
// only when the dialog is accepted; on a cancel it keeps the caller's value.
bool CMainFrame::AskLogin(bool& added) {
    CEngineLoginDlg dialog(m_app, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    added = dialog.AddedServer();
    return true;
}

void CMainFrame::ShowEngineMessage(CServerConnection* connection, const QString& text, uint32_t style) {
    // Not modal for the program: the engine link goes on while the box is open.
    auto* box = new QMessageBox(MessageBoxIconOf(style), "Brackenfold", text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The connection may be deleted while the box is open. The guard is then null and nobody is
    // told that the box closed.
    QPointer<CServerConnection> guard(connection);
    connect(box, &QMessageBox::finished, this, [guard] {
        if (guard) guard->EngineMessageClosed();
    });
    box->open();
}

QAction* CMainFrame::AddCommand(QMenu* menu, int32_t command, const QString& text, const QKeySequence& keys) {
    QAction* action = menu->addAction(text);
    action->setData(command);
    action->setShortcut(keys);
    action->setIcon(m_menus.Icon(command));
    // Registered here so that UpdateCommands and the tool bar can find the action by its command;
    // a second action for the same command would replace the first in the map.
    m_actions[command] = action;
    return action;
}

// Null for a command that was never added. UpdateCommands uses the result unchecked, so the
// commands it names must all be added in BuildMenus.
QAction* CMainFrame::Action(int32_t command) const {
    auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::BuildMenus() {
    m_fileMenu = menuBar()->addMenu("&File");
    connect(AddCommand(m_fileMenu, cmd::kConnect, "&Connect...", QKeySequence("Ctrl+N")), &QAction::triggered,
            this, [this] { m_document.UpdateAllViews(HINT_CONNECT); });
    connect(AddCommand(m_fileMenu, cmd::kDisconnect, "&Disconnect", QKeySequence("Ctrl+D")),
            &QAction::triggered, this, [this] { m_document.UpdateAllViews(HINT_DISCONNECT); });
    m_fileMenu->addSeparator();
    // Kept in a member because FillRecentServers inserts the server entries before it; it must
    // exist before the call further down.
    m_exitAction = AddCommand(m_fileMenu, cmd::kExit, "E&xit");
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    FillRecentServers();

    QMenu* edit = menuBar()->addMenu("&Edit");
    // New is sent to the pane like the other edit commands, but UpdateCommands enables it by the
    // tree's item and not by the pane.
    connect(AddCommand(edit, cmd::kNew, "&New..."), &QAction::triggered, this,
            [this] { m_rightPane->OnCommand(cmd::kNew); });
    AddPaneCommand(edit, cmd::kEdit, "&Edit...");
    AddPaneCommand(edit, cmd::kDelete, "&Delete");
    edit->addSeparator();
    AddPaneCommand(edit, cmd::kSelectAll, "Select &All", QKeySequence("Ctrl+A"));
    AddPaneCommand(edit, cmd::kInvertSelection, "&Invert Selection", QKeySequence("Ctrl+I"));
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    QMenu* view = menuBar()->addMenu("&View");
    QAction* toolBarShown = view->addAction("&Toolbar");
    QAction* statusShown = view->addAction("&Status Bar");
    toolBarShown->setCheckable(true);
    statusShown->setCheckable(true);
    // The check marks are taken from the bars just before the menu opens, so they are right even
    // if a bar was hidden in another way. The toggled signal this may cause only sets the
    // visibility a bar already has.
    connect(view, &QMenu::aboutToShow, this, [this, toolBarShown, statusShown] {
        toolBarShown->setChecked(m_toolBar->isVisible());
        statusShown->setChecked(statusBar()->isVisible());
        UpdateCommands();
    });
    connect(toolBarShown, &QAction::toggled, this, [this](bool on) { m_toolBar->setVisible(on); });
    connect(statusShown, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
    QMenu* arrange = view->addMenu("Arrange &Columns");
    for (const ColumnKindCommand& row : kColumnKindCommands)
        AddPaneCommand(arrange, row.command, row.text)->setCheckable(true);
    arrange->addSeparator();
    AddPaneCommand(arrange, cmd::kAutoArrange, "&Auto Arrange")->setCheckable(true);
    connect(arrange, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
    view->addSeparator();
    QAction* onTop = AddCommand(view, cmd::kAlwaysOnTop, "Al&ways on Top");
    onTop->setCheckable(true);
    // Checked before toggled is connected, so that showing the stored state does not run
    // SetAlwaysOnTop.
    onTop->setChecked(trevallo::AlwaysOnTop() != 0);
    connect(onTop, &QAction::toggled, this, [this](bool on) { SetAlwaysOnTop(on); });
    connect(AddCommand(view, cmd::kOptions, "&Options..."), &QAction::triggered, this,
            [this] { RunOptions(); });

    QMenu* help = menuBar()->addMenu("&Help");
    connect(AddCommand(help, cmd::kHelpTopics, "&Help Topics", QKeySequence("F1")), &QAction::triggered, this,
            [] {
                if (CHelpSeam* seam = CHelpSeam::Shown()) seam->ShowFinder();
            });
    connect(AddCommand(help, cmd::kOverview, "&Overview..."), &QAction::triggered, this, [] {
        if (CHelpSeam* seam = CHelpSeam::Shown()) seam->ShowContents();
    });
    // From the tree as from the pane: the right pane's topic.
    connect(AddCommand(help, cmd::kHelpSelected, "Help with &Selected Item", QKeySequence("Shift+F1")),
            &QAction::triggered, this, [this] {
                // The help id is asked for when the command runs, so the topic belongs to the view
                // shown then.
                if (CHelpSeam* seam = CHelpSeam::Shown()) seam->ShowTopic(m_rightPane->HelpId());
            });
    help->addSeparator();
    connect(AddCommand(help, cmd::kAbout, "&About Brackenfold Trevallo..."), &QAction::triggered, this,
            [this] {
                CServerConnection* c = m_tree->CurrentConnection();
                bool loggedIn = c && c->GetState() == CServerConnection::State::kLoggedIn;
                // The engine's version is passed on only while logged in; otherwise the box gets
                // an empty string.
                CAboutBox about(loggedIn ? c->EngineVersion() : std::string(), this);
                about.exec();
            });

    for (QMenu* menu : {m_fileMenu, edit, view, arrange, help})
        m_menus.Install(*menu);
    AddKeyboardCommands();
    // All commands are registered by now, which UpdateCommands depends on.
    UpdateCommands();
}

QAction* CMainFrame::AddPaneCommand(QMenu* menu, int32_t command, const QString& text,
                                    const QKeySequence& keys) {
    QAction* action = AddCommand(menu, command, text, keys);
    // The action holds the command and not a view, so it stays valid when ShowItemView replaces
    // the pane.
    connect(action, &QAction::triggered, this, [this, command] { m_rightPane->OnCommand(command); });
    return action;
}

void CMainFrame::AddKeyboardCommands() {
    // Adds an action that stands in no menu. Its shortcut works only because addAction attaches it
    // to the window, and the window context lets it fire wherever the focus is inside.
    auto add = [this](int32_t command, QList<QKeySequence> keys, std::function<void()> run) {
        auto* action = new QAction(this);
        action->setData(command);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
        m_actions[command] = action;
    };
    add(cmd::kContextMenu, {QKeySequence("Shift+F10"), QKeySequence(Qt::Key_Menu)}, [this] {
        // The tree opens its own menu when it has the focus; in any other case the request goes to
        // the pane.
        if (m_tree->hasFocus())
            m_tree->ShowContextMenuForSelection();
        else
            m_rightPane->OnCommand(cmd::kContextMenu);
    });
    add(cmd::kNextPane, {QKeySequence("Ctrl+F6")}, [this] { SwitchPane(); });
    add(cmd::kPreviousPane, {QKeySequence("Alt+F6")}, [this] { SwitchPane(); });
}

void CMainFrame::SwitchPane() {
    // Two panes: the next and the previous one are the same.
    if (m_tree->hasFocus())
        FocusPane(true);
    else
        m_tree->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::FocusPane(bool first) {
    std::vector<QWidget*> stops = TabStops(*m_rightPane);
    // A pane without fields takes the focus itself. Otherwise the tree is left forwards to the
    // first field and backwards to the last, so Tab and Shift+Tab run the same ring in opposite
    // directions.
    QWidget* to = stops.empty() ? m_rightPane : (first ? stops.front() : stops.back());
    to->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool CMainFrame::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    // Leaving the tree goes straight into the pane, whatever Qt's own focus chain has next, such
    // as the tool bar.
    if (focused && (focused == m_tree || m_tree->isAncestorOf(focused))) {
        FocusPane(next);
        return true;
    }
    if (focused && (focused == m_rightPane || m_rightPane->isAncestorOf(focused))) {
        // Inside a form Tab goes from field to field; past its last (or first) field it goes to the tree.
        std::vector<QWidget*> stops = TabStops(*m_rightPane);
        // Only the field at the end in the direction of travel leaves the pane. With fields A, B
        // and C, Tab on C and Shift+Tab on A go to the tree, while Tab on A falls through to Qt
        // and reaches the next field.
        if (stops.empty() || focused == (next ? stops.back() : stops.front())) {
            m_tree->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

void CMainFrame::BuildToolBar() {
    // Exit has an image for its menu item but no button.
    std::vector<int32_t> buttons;
    for (int32_t command : artwork::ToolbarCommands())
        if (command != cmd::kExit) buttons.push_back(command);
    m_toolBar = new CFlatToolBar(
        buttons, [this](int32_t command) { return Action(command); },
        [](int32_t command) { return command != cmd::kAbout; }, this);
    m_toolBar->setIconSize(artwork::kToolbarImageSize);
    m_toolBar->RestoreLayout();
    addToolBar(m_toolBar);
}

// Rebuilds the entries between the File menu's last fixed separator and Exit from the stored list.
// It can be called again at any time, since it first removes what the previous call put there.
void CMainFrame::FillRecentServers() {
    for (QAction* action : m_recentActions) {
        m_fileMenu->removeAction(action);
        // Deleted later and not at once, because this can run from the triggered handler of one of
        // these very actions, when its server could not be reached.
        action->deleteLater();
    }
    m_recentActions.clear();
    const std::vector<std::string> names = CRecentServers::Load().Names();
    int number = 1;
    for (const std::string& name : names) {
        auto* action = new QAction(
            QString("&%1 %2").arg(number).arg(QString::fromStdString(CRecentServers::MenuText(name))),
            m_fileMenu);
        // The menu number starts at 1 and the command offset at 0: the first server shows "1" and
        // has kFirstRecentServer, the second shows "2" and has kFirstRecentServer + 1.
        action->setData(cmd::kFirstRecentServer + number - 1);
        connect(action, &QAction::triggered, this, [this, name] {
            if (!m_connections->ConnectToRecentServer(name)) {
                CRecentServers recent = CRecentServers::Load();
                recent.Remove(name);
                // Loads the stored list afresh and numbers the remaining servers again. `name` is
                // the action's own copy, so it does not depend on the list being changed.
                FillRecentServers();
            }
        });
        m_fileMenu->insertAction(m_exitAction, action);
        m_recentActions.push_back(action);
        ++number;
    }
    if (!names.empty()) {
        QAction* separator = new QAction(m_fileMenu);
        separator->setSeparator(true);
        m_fileMenu->insertAction(m_exitAction, separator);
        // Kept with the server entries so that the next call removes it as well; with no servers
        // there is none, and the fixed separator stands directly above Exit.
        m_recentActions.push_back(separator);
    }
}

// Brings the actions in line with the selected node, the pane and the connections. It runs before
// a menu opens and after each change of view or connection state, as the tool bar and the
// shortcuts depend on the same actions.
void CMainFrame::UpdateCommands() {
    CDVMachineItem* item = m_tree->SelectedItem();
    Action(cmd::kDisconnect)->setEnabled(m_connections->IsConnected());
    Action(cmd::kNew)->setEnabled(item && item->CanCreateNew());
    std::vector<int32_t> paneCommands = {cmd::kEdit, cmd::kDelete, cmd::kSelectAll, cmd::kInvertSelection,
                                         cmd::kAutoArrange};
    for (const ColumnKindCommand& row : kColumnKindCommands)
        paneCommands.push_back(row.command);
    for (int32_t command : paneCommands) {
        QAction* action = Action(command);
        action->setEnabled(m_rightPane->TakesCommand(command));
        // setChecked emits toggled but not triggered, and the pane commands are connected to
        // triggered, so updating a check mark does not run its command.
        if (action->isCheckable()) action->setChecked(m_rightPane->IsCommandChecked(command));
    }
    bool helpShown = CHelpSeam::Shown() != nullptr;
    // Every view answers with its help id; one without (the empty view) has no topic.
    Action(cmd::kHelpSelected)
        ->setEnabled(helpShown && m_connections->IsConnected() && m_rightPane->HelpId() != 0);
    for (int32_t command : {cmd::kHelpTopics, cmd::kOverview})
        Action(command)->setEnabled(helpShown);
    // Not while an engine's tree is being filled.
    Action(cmd::kOptions)->setEnabled(!m_connections->IsFilling());
}

void CMainFrame::ShowItemView(int32_t typeCode, CDVMachineItem* item) {
    // Only the way the view is made differs here; the replacement itself is in the other overload,
    // which works with any maker.
    ShowItemView(item, [typeCode](const ViewContext& context) { return MakeItemView(typeCode, context); });
    if (typeCode == 0 && !item && !m_connections->Current()) m_document.SetTitle(QString());
}

void CMainFrame::ShowItemView(CDVMachineItem* item, const ViewMaker& make) {
    // Noted before the exchange, because the splitter shares out its space again when a widget
    // leaves or enters; put back once the new view is in.
    QList<int> sizes = m_splitter->sizes();
    // Asked while the old view is still visible, since hiding it takes the focus from its fields.
    bool paneHadFocus = m_rightPane->isAncestorOf(QApplication::focusWidget());
    // The old view finishes (a form saves) and goes, with its watch of the engine, before the new
    // one asks the engine for anything.
    m_rightPane->Leave();
    std::unique_ptr<CDVTrevalloView> old(m_rightPane);
    old->hide();
    old->setParent(nullptr);
    old.reset();
    ViewContext context{item, item ? item->Connection() : nullptr, &m_document, &m_menus};
    context.master = m_app.Switches().Master();
    // Until this assignment m_rightPane still holds the old pointer, so nothing that uses the
    // pane, such as UpdateCommands, may run between the deletion above and here.
    m_rightPane = make(context);
    // Index 1 is the place right of the tree. The splitter becomes the view's parent, and the view
    // stays there until the next exchange or the destructor deletes it.
    m_splitter->insertWidget(1, m_rightPane);
    // Each new view is connected afresh; the old view's connections went with it.
    connect(m_rightPane, &CDVTrevalloView::commandsChanged, this, [this] { UpdateCommands(); });
    connect(m_rightPane, &CDVTrevalloView::sitesDropped, this,
            [this](const std::vector<std::string>& names, const std::vector<std::string>& urls) {
                OnSitesDropped(nullptr, names, urls);
            });
    m_splitter->setSizes(sizes);
    // The focus goes to the tree and not into the new view, so the keyboard is not left without a
    // target.
    if (paneHadFocus) m_tree->setFocus(Qt::OtherFocusReason);
    UpdateCommands();
}

void CMainFrame::OnSitesDropped(CDVMachineItem* item, const std::vector<std::string>& names,
                                const std::vector<std::string>& urls) {
    raise();
    activateWindow();
    m_tree->setFocus(Qt::OtherFocusReason);
    // A drop on the tree names its item; one on the pane comes without, and means the item the
    // pane shows.
    if (!item) item = m_rightPane->Item();
    if (!item || !item->CanAcceptDrop()) return;
    // Looked up before the item is given the sites, so without an editor for its type the user is
    // told and no record is begun.
    const CRecordEditors::Editor* found = m_recordEditors.Find(item->TypeCode());
    if (!found) {
        QMessageBox::information(this, windowTitle(), CRecordEditors::NoEditorText(*item));
        return;
    }
    // The editor is copied into the callback, so it does not depend on m_recordEditors, which
    // SetRecordEditor can replace.
    item->OnDropSites(names, urls,
                      [this, item, edit = *found](CDVObject& record) { return edit(this, *item, record); });
}

void CMainFrame::SetRecordEditor(RecordEditor editor) {
    // Replaces the editors of all kinds with the given one. It takes no parent window, so the
    // wrapper drops that argument.
    m_recordEditors = CRecordEditors::ForEveryKind(
        [editor = std::move(editor)](QWidget*, CDVMachineItem& item, CDVObject& record) {
            return editor(item, record);
        });
}

void CMainFrame::RunOptions() {
    // UpdateCommands disables the command in this state too, but the action may not have been
    // updated since the filling began.
    if (m_connections->IsFilling()) return;
    // Noted before the dialog opens, so that after an OK only the parts whose settings really
    // changed are told to refresh.
    options::Noted before = options::Noted::Now();
    COptionsDlg sheet(m_toolBar, m_document, this);
    sheet.setWindowIcon(m_menus.Icon(cmd::kOptions));
    if (sheet.exec() != QDialog::Accepted) return;
    options::Changes changes = options::Compare(before, options::Noted::Now());
    if (changes.listStyle) m_document.UpdateAllViews(HINT_LIST_STYLE);
    if (changes.tooltips) m_document.UpdateAllViews(HINT_TOOLTIPS);
    if (changes.flat) m_toolBar->SetFlat(trevallo::FlatToolBar() != 0);
    if (changes.title) UpdateTitle();
    m_menus.SetShowImages(trevallo::ButtonsInMenu() != 0);
    // The list may have another length.
    FillRecentServers();
}

void CMainFrame::SetCurrentConnection(CServerConnection* connection) {
    m_connection = connection;
    UpdateTitle();
}

// Compares text only, ignoring case; no name is resolved, so another alias of this computer counts
// as remote. Empty defaults are skipped, as they would match a connection with an empty name.
bool CMainFrame::IsLocalServer(const std::string& name) const {
    QString n = QString::fromStdString(name);
    for (const std::string& local : {std::string("localhost"), std::string("127.0.0.1"),
                                     m_app.DefaultServerName(), m_app.DefaultServerAddress()}) {
        if (!local.empty() && n.compare(QString::fromStdString(local), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void CMainFrame::UpdateTitle() {
    // With no connection or a local one the short program name is used; only a remote server
    // brings the longer one. The setting then decides between "document - program" and "program -
    // document".
    QString program =
        !m_connection || IsLocalServer(m_connection->ServerName()) ? "Brackenfold" : "Brackenfold Trevallo";
    std::string edition = trevallo::SpecialEditionName();
    if (!edition.empty()) program += " " + QString::fromStdString(edition);
    QString document = m_document.Title();
    setWindowTitle(trevallo::ShowServerNameFirst() ? document + " - " + program : program + " - " + document);
}

void CMainFrame::PlaceWindow() {
    QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1024, 768);
    QSize size(600, 400);
    if (desktop.width() > 640) {
        // Wide enough for the tree and every column of Activity, the widest list, where the screen allows.
        constexpr int kActivityWidth = 960;
        // Four fifths of a screen narrower than 1200, else three fifths, but at least 960. A width
        // of 1920 gives 1152; 1100 gives 880, raised to 960; 800 also gives 960, which boundedTo
        // below cuts back to 800.
        int width = std::max(desktop.width() * (desktop.width() < 1200 ? 4 : 3) / 5, kActivityWidth);
        size = QSize(width, desktop.height() * 2 / 3);
    }
    size = size.boundedTo(desktop.size());
    QRect centred(QPoint(0, 0), size);
    centred.moveCenter(desktop.center());
    CRegistrySection position = trevallo::Section("Position");
    // Right and Bottom are stored one past the edge, while QRect counts the last pixel inside: a
    // window at 100 with width 600 has right() 699, is stored as 700 and read back as 699. A
    // missing value falls back to the centred one.
    QRect stored(QPoint(position.GetInt("Left", centred.left()), position.GetInt("Top", centred.top())),
                 QPoint(position.GetInt("Right", centred.right() + 1) - 1,
                        position.GetInt("Bottom", centred.bottom() + 1) - 1));
    // Stored edges that leave no area, such as a right edge left of the left one, are dropped for
    // the centred place.
    setGeometry(stored.isValid() ? stored : centred);
}

void CMainFrame::Start() {
    if (trevallo::Section("View").GetInt("Show Max", 0))
        showMaximized();
    else
        show();
    // The window is already shown, so a login dialog from AskLogin opens over it.
    m_connections->Start();
}

void CMainFrame::BringToFront() {
    // Only a minimized window is restored; a maximized one keeps its size.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void CMainFrame::StorePosition() {
    // Skipping the minimized and maximized states keeps the last normal rectangle in the settings,
    // which is what PlaceWindow should find at the next start.
    if (!m_created || isMinimized() || isMaximized() || !isVisible()) return;
    // Without the window frame, matching the setGeometry call in PlaceWindow; a rectangle with the
    // frame would shift the window at each start.
    QRect r = geometry();
    CRegistrySection position = trevallo::Section("Position");
    position.SetInt("Left", r.left());
    position.SetInt("Top", r.top());
    position.SetInt("Right", r.right() + 1);
    position.SetInt("Bottom", r.bottom() + 1);
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    StorePosition();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StorePosition();
}

void CMainFrame::SetAlwaysOnTop(bool on) {
    trevallo::Section("Settings").SetInt("AlwaysOnTop", on ? 1 : 0);
    // Read before the flag changes, since afterwards the window reports itself hidden. A window
    // not yet shown stays that way.
    bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag hides the window.
    if (visible) show();
}

// Must run while the window is still on screen: once it is hidden, isVisible is false for both
// bars and they would be stored as switched off. The position is not written here because
// StorePosition keeps it up to date.
void CMainFrame::SaveState() {
    CRegistrySection view = trevallo::Section("View");
    view.SetInt("Show Max", isMaximized() ? 1 : 0);
    view.SetInt("ToolBarVisible", m_toolBar->isVisible() ? 1 : 0);
    view.SetInt("StatusBarVisible", statusBar()->isVisible() ? 1 : 0);
    view.SetInt("SplitterColumnWidth1", m_splitter->sizes().value(0, kDefaultTreeWidth));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // When the document refuses, the window stays open and no state is saved.
    if (!m_document.QueryClose()) {
        event->ignore();
        return;
    }
    SaveState();
    event->accept();
}
