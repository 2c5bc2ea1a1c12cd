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
#include "platform/DeferredCalls.h"

class COrderedSave {
  public:
    // The outcome and the cause of a failure of the write that holds an image's changes, its own or
    // a later one's.
    using Done = std::function<void(bool saved, int32_t cause)>;

    explicit COrderedSave(std::string path) : m_path(std::move(path)) {}
    const std::string& GetPath() const { return m_path; }

    // Under the collection's lock, with `after` declared before it: the image as `write` stores it
    // now, written through the safe-save rule when `after` runs. `done` runs then, in the order of
    // the writes, so the last outcome it is told is the file's; it must not take the collection's
    // lock.
    void SaveAfter(CDeferredCalls& after, const std::function<void(CArchive&)>& write, Done done = {});

  private:
    struct Image {
        uint64_t number = 0;
        std::string bytes;
    };

    Image Take(const std::function<void(CArchive&)>& write);
    void Write(const Image& image, const Done& done);

    std::string m_path;
    uint64_t m_taken = 0;  // under the collection's lock
    std::mutex m_writeLock;
    uint64_t m_written = 0;
    bool m_saved = true;
    int32_t m_cause = 0;
};
