// The engine's texts by id; RegisterEngineStrings fills the process's table once at load.
#pragma once

#include <cstdint>

void RegisterEngineStrings();
// "5.0.0.1" style, as the build names it; "N/A" when the build carries none.
const char* EngineFileVersion();

// Ids used by more than one place of the engine core.
enum EngineStringId : uint32_t {
    IDS_WINSOCK_INIT_FAILED = 101,
    IDS_BAD_ARCHIVE_RENAMED = 102,
    IDS_APP_NAME = 113,
    IDS_USING_BACKUP_ARCHIVE = 118,
    IDS_TRAY_PROPERTIES = 128,
    IDS_TRAY_SHUT_DOWN = 129,
    IDS_TIP_INITIALIZING = 130,
    IDS_TIP_RUNNING = 132,
    IDS_TIP_SHUTTING_DOWN = 134,
    IDS_VERSION_LINE = 139,
    IDS_TRAY_CANCEL_PREFETCH = 144,
    IDS_TRAY_CANCEL_SCHEDULED = 145,
    IDS_INVALID_LOGIN = 202,
};
