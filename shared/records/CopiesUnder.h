// A collection's records copied while its lock is held, for what is done with them once it is
// released: a send to configuration programs may flush a socket and run the thread's messages
// (which may change the collection), and a save writes and syncs a file. Every collection sends
// and saves its records this way, never while it walks them under its lock.
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Sync.h"
#include "shared/records/DVObject.h"

// A copy of the record's own class carrying its identity: by its copy constructor where it has one
// of that class (which may keep more than the image), else through its image.
template <class Record>
std::unique_ptr<Record> CopyOfRecord(const Record& record) {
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
