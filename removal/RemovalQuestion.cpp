/*
 * Decides whether the removal may start. The settings come first: unless "Local Only" is stored as
 * 0 there is no question, and a missing value counts as 1. Otherwise the text is assembled, shown
 * on the terminal and answered by one line, of which the first non-blank character counts.
 */
#include "removal/RemovalQuestion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/Registry.h"

namespace {

constexpr char kSettingsKey[] = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\Settings";
constexpr char kCaption[] = "Brackenfold Network Uninstall";
constexpr char kResetHead[] =
    "If you uninstall Brackenfold Network\nyou will need to reset your browser settings\non each client "
    "computer.\n\n";
constexpr char kSetwrightText[] = "To do this uninstall the Setwright\non your client computers.\n\n";
constexpr char kDisketteText[] =
    "To do this automatically use your browser\nsetup diskette and run:\nBFClientSetup -uninstall\n\n";
constexpr char kAreYouSure[] = "Are you sure you want to uninstall\nBrackenfold Network?";

uint32_t Setting(const char* name, uint32_t fallback) {
    return registry::GetDword(Hive::Users, kSettingsKey, name).value_or(fallback);
}

// write may take just part of the text, so done advances by what was accepted; an interrupted call
// is repeated and other failures give false.
bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The first character of the answer line; 0 at the end of input.
char ReadAnswer(int fd) {
    char first = 0;
    for (char c;;) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // Reads on to the newline after the character is known, so the rest of the line is not
        // left for the terminal's next reader: "  Yes" gives 'Y', a bare Enter gives 0.
        if (n <= 0 || c == '\n') return first;
        if (!first && c != ' ' && c != '\t') first = c;
    }
}

}  // namespace

bool ConfirmRemoval() {
    if (Setting("Local Only", 1) != 0) return true;
    std::string text =
        std::string(kResetHead) + (Setting("Setwright", 0) ? kSetwrightText : kDisketteText) + kAreYouSure;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        std::string note = std::string(kCaption) + ": " + text +
                           "\n(no terminal to answer on: the installer's call is taken as yes)\n";
        WriteAll(STDERR_FILENO, note);
        return true;
    }
    // If the question could not be written in full, no answer is read and the result is false.
    bool yes = WriteAll(tty, std::string(kCaption) + "\n\n" + text + " [y/N] ");
    char answer = yes ? ReadAnswer(tty) : 0;
    close(tty);
    return answer == 'y' || answer == 'Y';
}
