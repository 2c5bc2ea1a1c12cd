/*
 * Holds the engine's texts in a constant table and hands the whole of it to the shared string
 * table through RegisterEngineStrings, which has to run before the texts are looked up there.
 * EngineFileVersion does not use the table and needs no such call.
 */
#include "engine/rules/EngineStrings.h"

#include "platform/StringTable.h"

#ifndef QUOBREL_VERSION
// Used when the build does not define the macro. A build that does must give a string literal,
// since EngineFileVersion returns it as a const char*.
#define QUOBREL_VERSION "N/A"
#endif

namespace {

// Ids must agree with EngineStringId where it names them. A reworded text has to keep the number
// and order of its %s marks: 102 takes the old name, then the new one.
const StringTableEntry kEngineStrings[] = {
    {101, "Failed to initialize Windows Sockets.\n\nBrackenfold cannot run on this computer."},
    {102, "Bad archive renamed from \"%s\" to \"%s\"."},
    {113, "Brackenfold"},
    {116, "Prefetch"},
    {117, "Scheduler"},
    {118, "Using backup archive for \"%s\" renamed from \"%s\""},
    {127, "Initializing Proxy Settings"},
    {128, "&Properties..."},
    {129, "S&hut Down Brackenfold"},
    {130, "Brackenfold is initializing"},
    {132, "running"},
    {134, "shutting down"},
    {137, "Dialer Initialized"},
    {138, "Accepting Connections"},
    {139, "Version %s"},
    {141, "Initializing Filter Sites"},
    {142, "Initializing Ad Sites"},
    {144, "Cancel P&refetch Requests"},
    {145, "Cancel &Scheduled Requests"},
    {185, "Loading"},
    {186, "Initializing DNS Cache"},
    {187, "Initializing Client Connection List"},
    {188, "Initializing Prefetch Filters"},
    {189, "Initializing Always Check Filters"},
    {190, "Initializing IP Masks"},
    {191, "Initializing Sites"},
    {192, "Initializing HTTP Cache"},
    {193, "Initializing HTTP Request List"},
    {195, "Opening Configuration Listen Socket"},
    {196, "Initializing HTTP Prefetch Threads"},
    {198, "Initializing Dialer"},
    {199, "Initializing Scheduler"},
    {202,
     "Invalid login.  Either your User ID or Password\nor both are incorrect.\n\nPlease re-enter your User "
     "ID and "
     "Password."},
    {204, "Finding Computer Identity"},
    {208, "Loading Reports"},
    {229, "Opening Tallowmere Socket"},
    {238, "Initializing SNMP"},
    {249, "stopping reports"},
    {252, "Loading Word Lists"},
    {266, "Initializing Proxy Services"},
    {267, "Starting Proxy Servers"},
    {303, "canceling requests"},
    {304, "stopping scheduler"},
    {305, "stopping prefetch threads"},
    {306, "closing DNS cache"},
    {307, "closing http cache"},
    {308, "stopping proxies"},
    {310, "stopping configuration port"},
    {311, "stopping sockets"},
    {312, "removing client connections"},
    {313, "removing HTTP requests"},
    {314, "releasing memory"},
    {315, "stopping dialer"},
    {316, "Loading Users"},
    {333, "Stopping Logger"},
    {334, "Starting Logger"},
    {335, "assumed"},
    {336, "password change"},
};

}  // namespace

void RegisterEngineStrings() {
    RegisterStrings(kEngineStrings);
}

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* EngineFileVersion() {
    return QUOBREL_VERSION;
}
