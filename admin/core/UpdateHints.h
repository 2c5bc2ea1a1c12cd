// The numbers with which the engine link and the items tell the views what changed, and what each
// carries. A "changed" hint's record is temporary: a view that keeps it copies it.
#pragma once

#include <cstdint>

class CDVMessage;
class CDVObject;
class CDVMachineItem;
class CServerConnection;

enum UpdateHint : int32_t {
    HINT_LIST_STYLE = 8,
    HINT_TOOLTIPS = 9,
    HINT_CHART_SETTINGS = 10,
    HINT_ENGINE_MESSAGE = 100,  // message: a received message the items take
    HINT_CLIENT_ADDED = 101,    // record: CClientConnection
    HINT_CLIENT_REMOVED = 102,
    HINT_CLIENT_CHANGED = 103,
    HINT_PREFETCH_SETTING = 104,  // message, split
    HINT_CACHE_SETTING = 106,
    HINT_DIAL_SETTING = 107,
    HINT_CONFIG_OPTION = 108,
    HINT_DISCONNECT = 111,
    HINT_CONNECT = 112,
    HINT_LOGIN_SETTING = 113,
    HINT_AD_DATABASE_HEADER = 115,  // record: the ad database header
    HINT_MAY_CLOSE = 116,
    HINT_USER_SETTING = 120,
    HINT_REQUEST_ADDED = 200,  // record: CHttpHeader
    HINT_REQUEST_REMOVED = 201,
    HINT_REQUEST_CHANGED = 202,
    HINT_SCHEDULER_ADDED = 300,  // added and changed: record; deleted: message
    HINT_SCHEDULER_CHANGED = 301,
    HINT_SCHEDULER_DELETED = 302,
    HINT_BANNED_ADDED = 310,
    HINT_BANNED_CHANGED = 311,
    HINT_BANNED_DELETED = 312,
    HINT_APPROVED_ADDED = 313,
    HINT_APPROVED_CHANGED = 314,
    HINT_APPROVED_DELETED = 315,
    HINT_DONT_CACHE_ADDED = 316,
    HINT_DONT_CACHE_CHANGED = 317,
    HINT_DONT_CACHE_DELETED = 318,
    HINT_PREFETCH_FILTER_ADDED = 320,
    HINT_PREFETCH_FILTER_CHANGED = 321,
    HINT_PREFETCH_FILTER_DELETED = 322,
    HINT_DIAL_ENTRY_LISTED = 325,
    HINT_DIAL_ENTRY_CHANGED = 326,
    HINT_STATISTICS = 330,
    HINT_IP_MASK_ADDED = 335,
    HINT_IP_MASK_CHANGED = 336,
    HINT_IP_MASK_DELETED = 337,
    HINT_ALWAYS_CHECK_ADDED = 340,
    HINT_ALWAYS_CHECK_CHANGED = 341,
    HINT_ALWAYS_CHECK_DELETED = 342,
    HINT_FILTER_SITE_ADDED = 345,
    HINT_FILTER_SITE_CHANGED = 346,
    HINT_FILTER_SITE_DELETED = 347,
    HINT_AD_SITE_ADDED = 350,
    HINT_AD_SITE_CHANGED = 351,
    HINT_AD_SITE_DELETED = 352,
    HINT_REPORT_ADDED = 353,  // these four go to the registered reports view only
    HINT_REPORT_CHANGED = 354,
    HINT_REPORT_DELETED = 355,
    HINT_REPORT_UPDATED = 356,
    HINT_DONT_PREFETCH_ADDED = 357,
    HINT_DONT_PREFETCH_CHANGED = 358,
    HINT_DONT_PREFETCH_DELETED = 359,
    HINT_PROXY_ADDED = 360,
    HINT_PROXY_CHANGED = 361,
    HINT_PROXY_DELETED = 362,
    HINT_USER_ADDED = 365,
    HINT_USER_CHANGED = 366,
    HINT_USER_DELETED = 367,
    HINT_GROUP_ADDED = 370,
    HINT_GROUP_CHANGED = 371,
    HINT_GROUP_DELETED = 372,
};

// What a hint points at; unused members are null. `item` and `connection` name the sender.
struct CUpdateHint {
    const CDVMessage* message = nullptr;
    const CDVObject* record = nullptr;
    CDVMachineItem* item = nullptr;
    CServerConnection* connection = nullptr;
};
