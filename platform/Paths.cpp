/*
 * Works out the folders for machine-wide and per-user state from the environment and the user
 * database, and creates them on request. Root() is the base of the registry, lock and deliverable
 * folders, and of the user folder too when QUOBREL_ROOT is set. Nothing is cached, so a changed
 * variable moves the folders from the next call on.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace paths {
namespace {

// An empty variable counts as unset here; RootError() is what tells the two apart.
const char* RootVariable() {
    const char* root = std::getenv("QUOBREL_ROOT");
    return root && *root ? root : nullptr;
}

std::string Home() {
    const char* home = std::getenv("HOME");
    // A relative HOME is passed over for the account's passwd entry, since it would shift with the
    // working folder.
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "/nonexistent";  // writing there fails with an error naming the path
}

// Absolute, so the same folder holds after the process changes its working folder.
std::string Absolute(const char* dir) {
    std::error_code ec;
    fs::path path = fs::absolute(dir, ec);
    path = (ec ? fs::path(dir) : path).lexically_normal();
    // A trailing slash leaves an empty file name, so "/srv/q/" becomes "/srv/q", while "/" stays
    // "/".
    return (path.has_filename() ? path : path.parent_path()).string();
}

// An absolute name would replace dir altogether, so names have to be relative.
std::string Below(const std::string& dir, std::string_view name) {
    return (fs::path(dir) / name).string();
}

}  // namespace

std::string Root() {
    if (const char* root = RootVariable()) return Absolute(root);
    if (geteuid() == 0) return "/var/lib/quobrel";
    return Home() + "/.local/share/quobrel";
}

std::string RootError() {
    const char* root = std::getenv("QUOBREL_ROOT");
    if (root && !*root) return "QUOBREL_ROOT is set but empty: name a folder, or unset it for the default";
    return std::string();
}

std::string RegistryDir() {
    return Below(Root(), "registry");
}

std::string LocksDir() {
    return Below(Root(), "locks");
}

std::string DeliverableDir(std::string_view deliverable) {
    return Below(Root(), deliverable);
}

std::string CurrentUserDir() {
    if (RootVariable()) return Below(Root(), "user");
    return Home() + "/.config/quobrel";
}

bool MakeDirs(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && fs::is_directory(dir, ec)) return true;
    error = "cannot create folder " + dir + ": " + (ec ? ec.message() : "not a folder");
    return false;
}

bool MakeWritableDirs(const std::string& dir, std::string& error) {
    if (!MakeDirs(dir, error)) return false;
    // Creating a file in a folder takes search permission (X_OK) besides write permission.
    if (access(dir.c_str(), W_OK | X_OK) == 0) return true;
    error = "cannot write in folder " + dir + ": " + std::strerror(errno);
    return false;
}

}  // namespace paths
