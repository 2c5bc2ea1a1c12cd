// A collection's records copied while its lock is held, for what is done with them once it is
// released: a send to configuration programs may flush a socket and run the thread's messages
// (which may change the collection), and a save writes and syncs a file. Every collection sends
// its records this way, never while it walks them under its lock.
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/DeferredCalls.h"
#include "platform/Sync.h"
#include "shared/records/DVObject.h"

// While one lives on this thread, a record copied through its image keeps the identities of the
// records inside it too, so that the copy's image is the source's to the byte.
class CExactCopies {
  public:
    CExactCopies();
    ~CExactCopies();
    CExactCopies(const CExactCopies&) = delete;
    CExactCopies& operator=(const CExactCopies&) = delete;
    static bool Active();
};

// A copy of the record's own class that stands for it in a message: by its copy constructor where
// it has one of that class (which may keep more than the image), else through its image.
template <class Record>
std::unique_ptr<Record> CopyOfRecord(const Record& record) {
    CExactCopies exact;
    if constexpr (std::is_copy_constructible_v<Record>)
        if (typeid(record) == typeid(Record)) return std::make_unique<Record>(record);
    return CopyRecord(record);
}

// `project` turns an element of the range into an owning pointer to the record (the map's value,
// say).
template <class Lock, class Range, class Project = std::identity>
auto CopiesUnder(Lock& lock, const Range& records, Project project = {}) {
    using Record = std::remove_cvref_t<decltype(*std::invoke(project, *std::begin(records)))>;
    std::vector<std::unique_ptr<Record>> copies;
    auto copy = [&] {
        copies.reserve(std::size(records));
        for (const auto& element : records)
            copies.push_back(CopyOfRecord(*std::invoke(project, element)));
    };
    if constexpr (std::is_base_of_v<CSyncObject, Lock>) {
        CSingleLock held(&lock, TRUE);
        copy();
    } else {
        std::lock_guard held(lock);
        copy();
    }
    return copies;
}

// Under the collection's lock, with `after` declared before it: `tell` gets a copy of the record as
// it is now once `after` runs.
template <class Record>
void TellCopyAfter(CDeferredCalls& after, const Record& record, std::function<void(const Record&)> tell) {
    if (!tell) return;
    std::shared_ptr<const Record> copy = CopyOfRecord(record);
    after.Add([tell = std::move(tell), copy] { tell(*copy); });
}
