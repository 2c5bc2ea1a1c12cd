// The saves of one data file whose images are taken under its collection's lock and written (and
// synced) after the lock is released: one write at a time, and never an image older than the one
// on disk. An image is numbered as it is taken; a write that finds a later image written already
// leaves that one there, since it holds this image's changes too.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Archive.h"

class COrderedSave {
  public:
    struct Image {
        uint64_t number = 0;
        std::string bytes;
    };

    explicit COrderedSave(std::string path) : m_path(std::move(path)) {}
    const std::string& GetPath() const { return m_path; }

    // Under the collection's lock: the image as `write` stores it.
    Image Take(const std::function<void(CArchive&)>& write);
    // Without the collection's lock: writes the image through the safe-save rule unless a later one
    // was written meanwhile. The outcome (and the cause of a failure) of the write that holds this
    // image's changes, its own or the later one's.
    bool Write(const Image& image, int32_t* cause = nullptr);

  private:
    std::string m_path;
    uint64_t m_taken = 0;  // under the collection's lock
    std::mutex m_writeLock;
    uint64_t m_written = 0;
    bool m_saved = true;
    int32_t m_cause = 0;
};
