// The set-up program's texts. "%d" and "%s" are filled in with Format (SetupText.h).
#pragma once

namespace setup_text {

// The caption of the message boxes; CStreamPrompts also puts it, with a colon, before each text it
// writes.
constexpr const char* kBoxCaption = "Brackenfold Client Setup";
constexpr const char* kDialogCaption = "Brackenfold Web Browser Setup";
// The quoted "change to" is the label of the second radio button in both groups of
// CBrowserSetupDlg, so a new label there needs a new wording here.
constexpr const char* kExplanation =
    "To use Brackenfold your web browser asks Brackenfold for requests, then the request results are sent "
    "to your web browser.\n\nSelect the \"change to\" setting to enable your web browser to use Brackenfold.";
constexpr const char* kConfigPortMoved =
    "Brackenfold has been configured to use a non-standard\nconfiguration port because the standard port "
    "number\nwas unavailable.\n\nThe Brackenfold configuration port is %d.  Please make\na note of it.";
// Takes two integers: first the port number Brackenfold has now, then the one it would change to.
// Both are plain "%d", so swapped arguments would compile and ask the wrong question.
constexpr const char* kPortMismatch =
    "The port setting you have chosen does\nnot match the Brackenfold port number (%d) .\n\nDo you want to "
    "change the Brackenfold port\nnumber to %d.";
constexpr const char* kPortsDiffer =
    "Browser port settings don't match.\n\nPlease deselect one, or set them both to\nthe same port number.";
constexpr const char* kHostsDiffer =
    "Browser proxy settings don't match.\n\nPlease deselect one, or set them both to\nthe same name.";
constexpr const char* kBuildDiskQuestion =
    "Would you like to build a \"client setup floppy disk\"\nthat you can use to setup browsers on other "
    "computers?\n\nAfter building the \"client setup disk\", take the disk\nto each computer you want to "
    "access Brackenfold,\nthen run the BFClientSetup program from the\nfloppy disk.\n\nBFClientSetup will "
    "also install the Vantorix\nprogram so your Internet connection\ncan be monitored on remote computers.";
constexpr const char* kPickDiskFolder = "Please select the floppy drive or a directory.";
constexpr const char* kCannotCreate = "Unable to create the destination file.";
constexpr const char* kCannotOpen = "Unable to open the source file.";
// Takes two strings, the bytes needed and then the bytes free, so the numbers must be turned into
// text first. The wording names "Yes" and "No", so it has to be asked with buttons that offer
// both.
constexpr const char* kNoSpace =
    "There is not enough space on the destination drive.\nThis operation requires %s bytes free.\n%s bytes "
    "are currently available on the drive.\n\nSelect \"Yes\" after freeing space on the destination\ndrive, "
    "or select \"No\" to stop copying.";
constexpr const char* kFileMissing =
    "\"%s\" not found.\nYour Brackenfold installation may be faulty.\nPlease re-install Brackenfold.";
// CPickIPDlg shows this as a list entry and later compares the chosen text with it, so both uses
// must share this one constant.
constexpr const char* kAnyAddress = "Any IP Address";
// Takes two strings and then an integer; "%%" prints a single percent sign. "512", "1024" and 50
// give "512 of 1024 bytes (50%)".
constexpr const char* kBytesOf = "%s of %s bytes (%d%%)";
constexpr const char* kPickMonitorFolder =
    "Select the directory in which you would like to install the Vantorix.";
// CCopyProgressDlg fills in the file's name without its folders.
constexpr const char* kCopying = "Copying %s";
constexpr const char* kMonitorComment = "Vantorix allows you to monitor your Internet Connection.";
constexpr const char* kPickAddress =
    "This computer is using more than one IP address.  Please choose the IP address that you want "
    "Brackenfold to use for accepting requests.";
// The ampersand makes B the keyboard shortcut of the check box instead of being shown.
constexpr const char* kBindAddress = "&Bind to this IP address";
// Only informs, while kPickedNotPrivate ends with a question. The two share the list of ranges and
// the advice, so a change to one belongs in the other as well.
constexpr const char* kNotPrivate =
    "WARNING: This computer is not using one of the predefined\nprivate IP addresses.  Brackenfold, by "
    "default, allows connections\nonly from the predefined private IP Ranges:\n\n\t10.0.0.0 - "
    "10.255.255.255\n\t172.16.0.0 - 172.31.255.255\n\t192.168.0.0 - 192.168.255.255\n\nYou will need to "
    "remove all of the IP Ranges specified inside\nBrackenfold, or setup your network so it's using ranges "
    "that\nfall within the above IP Ranges.  It is recommended that you\nuse 192.168.0.1 for the server, "
    "192.168.0.n for each of the\nclient computers.";
// Here Yes means going back to choose another address, and No means keeping the one that was
// picked.
constexpr const char* kPickedNotPrivate =
    "WARNING: You have selected an IP address that is NOT one\nof the predefined private IP addresses.  "
    "Brackenfold, by default,\nallows connections only from the predefined private IP Ranges:\n\n\t10.0.0.0 "
    "- 10.255.255.255\n\t172.16.0.0 - 172.31.255.255\n\t192.168.0.0 - 192.168.255.255\n\nYou will need to "
    "remove all of the IP Ranges specified inside\nBrackenfold, or setup your network so it's using ranges "
    "that\nfall within the above IP Ranges.  It is recommended that you\nuse 192.168.0.1 for the server, "
    "192.168.0.n for each of the\nclient computers.\n\nWould you like to select a different IP address?";
// A "%s" right after a unit takes its plural ending, "s" or an empty string; the last two take the
// speed and its unit. The arguments 2, "s", 1, "", "3", "MB" give "Estimated completion: 2 hours,
// 1 min (3 MB/sec)".
constexpr const char* kEstimateHours = "Estimated completion: %d hour%s, %d min%s (%s %s/sec)";
constexpr const char* kEstimateMinutes = "Estimated completion: %d min%s, %d sec%s (%s %s/sec)";
// Has one time part less than the two above, so it takes four arguments instead of six.
constexpr const char* kEstimateSeconds = "Estimated completion: %d sec%s (%s %s/sec)";
constexpr const char* kMegabytes = "MB";
constexpr const char* kKilobytes = "KB";
constexpr const char* kBytes = "bytes";
// The percent sign goes in as a character argument: "42.50", '%' and "a.zip" give "42.50%-a.zip".
// The number comes first so that it stays visible in a narrow task bar entry.
constexpr const char* kMinimisedCaption = "%s%c-%s";
constexpr const char* kHostNeeded = "Please enter the name or address of the Brackenfold computer.";
// Carries the program's name itself, because main writes it straight to standard error without the
// caption that prompts add.
constexpr const char* kServerNeedsRoot =
    "BFBrowserSetup: the server role writes the engine's settings: run it as root, or set QUOBREL_ROOT to "
    "the engine's state folder";
constexpr const char* kOtherProfiles =
    "Using Firefox configuration settings from\n\"%s\".\n\nOther configurations may exist and may be in "
    "use.\nIf you are using other configurations you may need\nto configure Firefox manually.";
// Takes two paths: first the settings file that was restored, then the file that keeps the
// settings from just before the uninstall. Swapped, they would send the user to the wrong file.
constexpr const char* kPrefsRestored =
    "Your Firefox settings found in\n\"%s\"\nhave been restored as they were before Brackenfold\nwas "
    "installed.\n\n\"%s\"\ncontains the settings prior to Brackenfold uninstall.";
constexpr const char* kCloseFirefox =
    "Firefox is running with the profile in\n\"%s\".\n\nIts settings were not changed: please close "
    "Firefox,\nthen run this program again.";
// No is a choice of its own here, the Firefox settings, and not a refusal, so the caller can't
// treat it as "do nothing".
constexpr const char* kBothProxies =
    "Both the desktop and Firefox\nare configured to use proxy servers.\n\nBrackenfold may need to use a "
    "proxy server.  Do you want\nBrackenfold to use the desktop's settings?\n\nAnswering No will use the "
    "Firefox settings";
constexpr const char* kConfigureLftp =
    "lftp is installed on this computer.  Would\nyou like to configure lftp to use Brackenfold?\n\nIf you "
    "answer Yes, please close lftp now.";
constexpr const char* kCreateLoginShortcuts =
    "Would you like to create Brackenfold Login and Logout\nshortcuts on your Desktop?";
constexpr const char* kLoginTitle = "Brackenfold Login";
constexpr const char* kLogoutTitle = "Brackenfold Logout";
constexpr const char* kChangePasswordTitle = "Brackenfold Change Password";
constexpr const char* kCreatePasswordShortcut =
    "Would you like to create an Brackenfold\nChange Password shortcut on your Desktop?";

}  // namespace setup_text
