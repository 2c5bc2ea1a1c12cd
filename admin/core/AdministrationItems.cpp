/*
 * Connects the tree items for prefetch, storage, scheduling and administration with the engine's
 * coded messages. Each item hands its constant resources to CDVMachineItem when built, and its
 * OnMessage turns incoming record notices and setting values into hints for the views. Edits
 * travel the other way through SendObject or SendCode and leave the item's own records alone, so a
 * list changes when the engine's notice arrives and not when the edit is sent. Items with a branch
 * below them create their children in the constructor, on the same connection.
 */
#include "admin/core/AdministrationItems.h"

#include "admin/core/FilteringItems.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/core/ServerConnection.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/Filter.h"
#include "shared/records/IPMask.h"
#include "shared/records/SchedulerItem.h"

namespace {

// The items that add children (Prefetch, Storage, Administration) carry kCollapsedBit beside their
// type. The last value is the item's list or get code, 0 where there is none.
const CItemResources kPrefetch{CDVMachineItem::kCollapsedBit | item_type::kPrefetch, "Prefetch", 274,
                               "Allows you to define how Prefetch performs.", CFG_LIST_PREFETCH_FILTERS};
const CItemResources kStorage{CDVMachineItem::kCollapsedBit | item_type::kStorage, "Storage", 150,
                              "Allows you to configure how Brackenfold stores information on your hard disk.",
                              CFG_LIST_ALWAYS_CHECK_FILTERS};
const CItemResources kScheduler{item_type::kScheduler, "Scheduler", 139,
                                "Allows you to schedule site downloads.", CFG_LIST_SCHEDULER_ITEMS};
const CItemResources kAdministration{CDVMachineItem::kCollapsedBit | item_type::kAdministration,
                                     "Administration", 135,
                                     "Allows you to make general Brackenfold configuration changes.", 0};
const CItemResources kLogin{
    item_type::kLogin, "Login", 168,
    "Allows you to change login options used to protect your Brackenfold configuration.", 0};
// The code here gets a single dial entry; the list of entries needs a request of its own, which
// CDVDialer::Refresh sends.
const CItemResources kDialer{item_type::kDialer, "Dialer", 152,
                             "Allows Brackenfold to dial your modem to connect to the Internet.",
                             CFG_GET_DIAL_ENTRY};
const CItemResources kIPRanges{
    item_type::kIPRanges, "IP Ranges", 169,
    "You may specify IP addresses and IP ranges that are allowed to use Brackenfold.", CFG_LIST_IP_MASKS};

}  // namespace

CDVPrefetch::CDVPrefetch(CServerConnection* connection) : CDVMachineItem(connection, kPrefetch) {
    // CDVSiteList serves two branches, and the kind tells them apart: kDontPrefetch here,
    // kDontCache under Storage.
    AddChild(std::make_unique<CDVSiteList>(connection, CDVSiteList::Kind::kDontPrefetch));
}

void CDVPrefetch::OnMessage(const CDVMessage& message) {
    // The values go by position: the engine's added, changed and deleted codes, then the hints in
    // the same order, then the record classes accepted. The table is built on the first message
    // and shared by all instances, so it may hold constants only.
    static const RecordCodes kCodes{CFG_PREFETCH_FILTER_ADDED,
                                    CFG_PREFETCH_FILTER_CHANGED,
                                    CFG_PREFETCH_FILTER_DELETED,
                                    HINT_PREFETCH_FILTER_ADDED,
                                    HINT_PREFETCH_FILTER_CHANGED,
                                    HINT_PREFETCH_FILTER_DELETED,
                                    {"CFilter"},
                                    false};
    // True means the message was a record notice and is dealt with; the rest are tried as a
    // setting value.
    if (HandleRecordCodes(message, kCodes)) return;
    HandleSettingValue(message, CFG_PREFETCH_SETTING_VALUE, HINT_PREFETCH_SETTING);
}

bool CDVPrefetch::AddFilter(const std::string& pattern) const {
    return SendObject(CFilter(pattern), CFG_ADD_PREFETCH_FILTER);
}

bool CDVPrefetch::DeleteFilter(const CDVObject& filter) const {
    return SendObject(filter, CFG_DELETE_PREFETCH_FILTER);
}

CDVStorage::CDVStorage(CServerConnection* connection) : CDVMachineItem(connection, kStorage) {
    AddChild(std::make_unique<CDVSiteList>(connection, CDVSiteList::Kind::kDontCache));
}

void CDVStorage::OnMessage(const CDVMessage& message) {
    static const RecordCodes kCodes{CFG_ALWAYS_CHECK_FILTER_ADDED,
                                    CFG_ALWAYS_CHECK_FILTER_CHANGED,
                                    CFG_ALWAYS_CHECK_FILTER_DELETED,
                                    HINT_ALWAYS_CHECK_ADDED,
                                    HINT_ALWAYS_CHECK_CHANGED,
                                    HINT_ALWAYS_CHECK_DELETED,
                                    {"CFilter"},
                                    false};
    if (HandleRecordCodes(message, kCodes)) return;
    HandleSettingValue(message, CFG_CACHE_SETTING_VALUE, HINT_CACHE_SETTING);
}

// Always-check patterns travel as CFilter records just like the prefetch filters. Only the code
// tells the engine which list is meant, so the two families of codes must not be mixed.
bool CDVStorage::AddAlwaysCheck(const std::string& pattern) const {
    return SendObject(CFilter(pattern), CFG_ADD_ALWAYS_CHECK_FILTER);
}

bool CDVStorage::DeleteAlwaysCheck(const CDVObject& filter) const {
    return SendObject(filter, CFG_DELETE_ALWAYS_CHECK_FILTER);
}

bool CDVStorage::ClearDiskCache() const {
    return SendCode(CFG_CLEAR_HTTP_CACHE);
}

CDVScheduler::CDVScheduler(CServerConnection* connection) : CDVMachineItem(connection, kScheduler) {}

void CDVScheduler::OnMessage(const CDVMessage& message) {
    // Two record classes share this list, and a task of either kind arrives under the same three
    // codes.
    static const RecordCodes kCodes{CFG_SCHEDULER_ITEM_ADDED,
                                    CFG_SCHEDULER_ITEM_CHANGED,
                                    CFG_SCHEDULER_ITEM_DELETED,
                                    HINT_SCHEDULER_ADDED,
                                    HINT_SCHEDULER_CHANGED,
                                    HINT_SCHEDULER_DELETED,
                                    {"CSchedulerItem", "CSchMaintenanceItem"},
                                    false};
    // The result is not needed, as no setting values are handled for this item.
    HandleRecordCodes(message, kCodes);
}

// Appends, so entries already in the menu stay ahead of these.
void CDVScheduler::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    menu.push_back({32781, 0, 0, "&New HTTP..."});
    menu.push_back({1030, 0, 0, "New &FTP..."});
    menu.push_back({1031, 0, 0, "New &Maintenance Task..."});
}

// NewTask fills in the defaults of a web task and only the name and address are replaced. The
// caller owns the result; DroppedRecordCode gives the code that goes with it.
std::unique_ptr<CDVObject> CDVScheduler::NewDroppedRecord(const std::string& title,
                                                          const std::string& url) const {
    std::unique_ptr<CSchedulerItem> task = scheduler::NewTask(scheduler::NewKind::kHttp);
    task->m_name = title;
    task->m_address = url;
    return task;
}

int32_t CDVScheduler::DroppedRecordCode() const {
    return CFG_ADD_SCHEDULER_ITEM;
}

CDVLogin::CDVLogin(CServerConnection* connection) : CDVMachineItem(connection, kLogin) {}

void CDVLogin::OnMessage(const CDVMessage& message) {
    HandleSettingValue(message, CFG_LOGIN_SETTING_VALUE, HINT_LOGIN_SETTING);
}

CDVDialer::CDVDialer(CServerConnection* connection) : CDVMachineItem(connection, kDialer) {}

// Defined here, where CDVObject is a complete type, as destroying m_entryInUse requires.
CDVDialer::~CDVDialer() = default;

void CDVDialer::Refresh() {
    // Has to be read before the base class refreshes, since RequestCode may answer differently
    // afterwards. A code other than 0 marks the first refresh, so later ones do not ask for the
    // entries again and append them twice.
    bool first = RequestCode() != 0;
    CDVMachineItem::Refresh();
    if (first) SendCode(CFG_LIST_DIAL_ENTRIES);
}

bool CDVDialer::SetEntry(const CDVObject& entry) const {
    return SendObject(entry, CFG_SET_DIAL_ENTRY);
}

void CDVDialer::OnMessage(const CDVMessage& message) {
    static const std::vector<std::string> kClasses{"CDodEntry"};
    switch (message.m_code) {
        case CFG_DIAL_ENTRY_LISTED:
            // CreateRecord may give null, in which case the message is dropped; the other two
            // cases do the same.
            if (std::unique_ptr<CDVObject> entry = CreateRecord(message, kClasses)) {
                // The hint must come before the move: afterwards `entry` is null and the views
                // would be handed no record.
                Hint(HINT_DIAL_ENTRY_LISTED, entry.get());
                AppendRecord(std::move(entry));
            }
            break;
        case CFG_DIAL_ENTRY_CHANGED:
            // The record lives only until the hint returns, so a view has to copy what it wants to
            // keep. Neither the listed records nor m_entryInUse change here.
            if (std::unique_ptr<CDVObject> entry = CreateRecord(message, kClasses))
                Hint(HINT_DIAL_ENTRY_CHANGED, entry.get());
            break;
        case CFG_DIAL_ENTRY_VALUE:
            // Replaces and frees the previous entry, so a pointer taken from EntryInUse() must not
            // be held across messages. No hint is raised for it.
            if (std::unique_ptr<CDVObject> entry = CreateRecord(message, kClasses))
                m_entryInUse = std::move(entry);
            break;
        default:
            HandleSettingValue(message, CFG_DIAL_SETTING_VALUE, HINT_DIAL_SETTING);
            break;
    }
}

CDVIPRanges::CDVIPRanges(CServerConnection* connection) : CDVMachineItem(connection, kIPRanges) {}

void CDVIPRanges::OnMessage(const CDVMessage& message) {
    // Read across the lines: the three engine codes come first, and the added hint ends the first
    // line.
    static const RecordCodes kCodes{
        CFG_IP_MASK_ADDED,    CFG_IP_MASK_CHANGED,  CFG_IP_MASK_DELETED, HINT_IP_MASK_ADDED,
        HINT_IP_MASK_CHANGED, HINT_IP_MASK_DELETED, {"CIPMask"},         false};
    HandleRecordCodes(message, kCodes);
}

bool CDVIPRanges::AddMask(const std::string& lower, const std::string& upper) const {
    return SendObject(CIPMask(lower, upper), CFG_ADD_IP_MASK);
}

// Sends the whole record, so pass the one from the list and not a copy with edited bounds.
bool CDVIPRanges::DeleteMask(const CDVObject& mask) const {
    return SendObject(mask, CFG_DELETE_IP_MASK);
}

// The children are added in the order Login, Dialer, IP Ranges.
CDVAdministration::CDVAdministration(CServerConnection* connection)
    : CDVMachineItem(connection, kAdministration) {
    AddChild(std::make_unique<CDVLogin>(connection));
    AddChild(std::make_unique<CDVDialer>(connection));
    AddChild(std::make_unique<CDVIPRanges>(connection));
}

// Only option values are handled here; logins, dial entries and IP masks are the children's
// business.
void CDVAdministration::OnMessage(const CDVMessage& message) {
    HandleSettingValue(message, CFG_OPTION_SETTING_VALUE, HINT_CONFIG_OPTION);
}
