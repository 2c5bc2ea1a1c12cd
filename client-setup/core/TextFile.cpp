/*
 * Reads a file whole and replaces a file whole; the write without a mode goes through the one with
 * it, so both clean up their temporary file in the same way.
 */
#include "client-setup/core/TextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/File.h"

namespace text_file {

std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string, which differs from nullopt.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Write(const std::string& path, const std::string& text) {
    // The value -1 stands for "no mode given" and skips the chmod below.
    return Write(path, text, static_cast<mode_t>(-1));
}

int Write(const std::string& path, const std::string& text, mode_t mode) {
    std::string temp = path + ".Temp";
    try {
        CFile file(temp, CFile::modeCreate | CFile::modeWrite);
        file.Write(text.data(), text.size());
        file.Flush();
        file.Close();
    } catch (const CFileException& e) {
        CFile::Remove(temp);
        // An exception without a system error becomes EIO, since 0 would tell the caller that the
        // write succeeded.
        return e.m_lOsError ? e.m_lOsError : EIO;
    }
    if (mode != static_cast<mode_t>(-1) && ::chmod(temp.c_str(), mode) != 0) {
        // Kept before Remove, whose own system calls may overwrite errno.
        int error = errno;
        CFile::Remove(temp);
        return error;
    }
    int error = CFile::Rename(temp, path);
    if (error) CFile::Remove(temp);
    return error;
}

}  // namespace text_file
