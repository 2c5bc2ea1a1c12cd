// The texts of the string table that the program's logic hands to its windows.
#pragma once

namespace trevallo {

// These constants point at literals that live for the whole run, so callers may keep the pointers
// and must not free them. The number behind a text is its string table number.
inline constexpr const char* kUnableToConnect = "Unable to connect to the Brackenfold engine.";  // 166
inline constexpr const char* kConnectionClosed =
    "Connection with Brackenfold engine has been closed.";                         // 167
inline constexpr const char* kInvalidLogin = "Invalid login.  Please try again.";  // 172
// 173: the engine's version, then the program's, each without its last field.
inline constexpr const char* kVersionMismatch =
    "The Brackenfold Engine and Brackenfold Trevallo version numbers do not match.\nVersion numbers must "
    "match.\n\nYou should reinstall Brackenfold and the Brackenfold Trevallo.\n\nBrackenfold Engine: "
    "%s\nBrackenfold Trevallo: %s";
// CTrevalloDoc::SetTitle puts this in place of an empty title and converts it with fromLatin1, so
// it must stay within Latin-1.
inline constexpr const char* kNotConnected = "Not Connected";                            // 158
inline constexpr const char* kSocketsFailed = "Windows sockets initialization failed.";  // 104

// 323
inline constexpr const char* kProxyNameTaken =
    "A proxy server with this name already exists.\n\nPlease specify a different proxy server name.";

inline constexpr const char* kNameBlank = "Name cannot be blank.\nPlease enter a name";  // 201
inline constexpr const char* kInvalidAddress =
    "Invalid IP address specified.\n\nPlease enter a valid IP address";                  // 237
inline constexpr const char* kProxyServer = "Proxy Server";                              // 240
inline constexpr const char* kNoUsersToSelect = "There are no users to be selected.";    // 311
inline constexpr const char* kNoGroupsToSelect = "There are no groups to be selected.";  // 312
// Message 252, which SiteNames.h ties to NamesMakerInformationHost; that test also holds for hosts
// below the maker's information host and ignores case, a login and a port.
inline constexpr const char* kCannotBanSite = "You cannot ban this site.";               // 252
// Adjacent literals join with nothing between them, so the blank after "select" has to stay at the
// end of its piece.
inline constexpr const char* kImportNeedsMapping =
    "At least one mapping must be defined in order to import.\n\nDouble click on the list items, and select "
    "what field the\ncolumn should be mapped to.";                     // 387
// A printf-style format with one %s: the formatter must get exactly one C string, and changing the
// placeholders means changing the callers too.
inline constexpr const char* kErrorOpening = "Error opening \"%s\".";  // 388: the path
// 389: new users, modified users, skipped users, new groups, each grouped by the locale.
inline constexpr const char* kImportComplete =
    "Import Complete.\n\nImported %s new users.\nModified %s existing users.\nSkipped %s users.\nCreated "
    "%s new groups.\n\nNOTE: if any users were skipped this usually\nmeans there were duplicates in the "
    "import file.\n\nIf users were skipped and the intent was to\nput the user in several groups, import "
    "again.";

}  // namespace trevallo
