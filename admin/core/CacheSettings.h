// The HTTP cache's settings by name and the rules of its folder: an absolute POSIX path below the
// root, kept with its closing '/' so the engine can append file names to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/core/Form.h"

namespace cache_settings {
inline constexpr const char* kDiskSize = "DiskSize";
inline constexpr const char* kFolder = "Folder";
inline constexpr const char* kCompare = "Compare";
inline constexpr const char* kCompMinutes = "CompMinutes";
inline constexpr const char* kIgnoreCase = "AlwaysCheckIgnoreCase";
// Compare's values, the order of its radio buttons.
enum Compare { kEveryTime = 0, kNever = 1, kEvery = 2 };

// In the order they are asked for. CompMinutes is edited in hours (days of 24 and hours), so a
// saved edit drops leftover minutes; unedited it goes back as it came.
const std::vector<FormSetting>& Settings();
inline constexpr int32_t kMaxDays = 365;
inline constexpr int32_t kHoursPerDay = 24;

inline constexpr const char* kEmptyFolder =
    "The cache folder cannot be empty.\nPlease enter a valid path.";  // 244
inline constexpr const char* kInvalidFolder =
    "Invalid cache folder.  The folder cannot\nbe a drive root directory.";  // 245
inline constexpr const char* kInvalidChoice =
    "Invalid directory selection.  The selected directory\ncannot be a drive or a root "
    "directory.\n\nPlease try again.";                                    // 268
inline constexpr const char* kChooseTitle = "Please Select a Directory";  // 136

// A typed folder: the message refusing it, or none and the folder with its closing '/'.
std::optional<std::string> CheckTypedFolder(std::string& folder);
// A folder chosen in the folder dialog: the same, with the dialog's own message.
std::optional<std::string> CheckChosenFolder(std::string& folder);
}  // namespace cache_settings
