// The texts of the string table that the program's logic hands to its windows.
#pragma once

namespace trevallo {

inline constexpr const char* kUnableToConnect = "Unable to connect to the Brackenfold engine.";  // 166
inline constexpr const char* kConnectionClosed =
    "Connection with Brackenfold engine has been closed.";                         // 167
inline constexpr const char* kInvalidLogin = "Invalid login.  Please try again.";  // 172
// 173: the engine's version, then the program's, each without its last field.
inline constexpr const char* kVersionMismatch =
    "The Brackenfold Engine and Brackenfold Trevallo version numbers do not match.\nVersion numbers must "
    "match.\n\nYou should reinstall Brackenfold and the Brackenfold Trevallo.\n\nBrackenfold Engine: "
    "%s\nBrackenfold Trevallo: %s";
inline constexpr const char* kNotConnected = "Not Connected";                            // 158
inline constexpr const char* kSocketsFailed = "Windows sockets initialization failed.";  // 104

}  // namespace trevallo
