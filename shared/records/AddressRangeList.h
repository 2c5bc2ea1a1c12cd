// A list of address ranges kept in a file through the safe saving: the engine's IP masks and the
// monitor engine's admitted ranges. `Entry` is a record with IsValid and Admits(host-order address).
// A missing file, or a bad one without a good backup, gives the default ranges: what a failed read
// left is dropped, since a partial or empty list would admit clients nobody chose. Each change saves
// the file at once. Without a file name the list is only kept in memory (a service's own list).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/DeferredCalls.h"
#include "platform/File.h"
#include "platform/RuntimeClass.h"
#include "platform/Sync.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/SafeSave.h"

template <class Entry>
class CAddressRangeList : public CObject {
  public:
    static constexpr int32_t kSchema = 1;
    struct Range {
        const char* first;
        const char* last;
    };

    CAddressRangeList(const CAddressRangeList&) = delete;
    CAddressRangeList& operator=(const CAddressRangeList&) = delete;

    // The file's image: schema (any value is read), count and each entry without a class tag.
    void Serialize(CArchive& ar) override {
        CSingleLock lock(&m_lock, TRUE);
        int32_t schema = kSchema;
        if (ar.IsStoring()) {
            ar << schema;
            ar.WriteEmbeddedArray(m_entries);
            return;
        }
        ar >> schema;
        ar.ReadEmbeddedArray(m_entries);
    }

    // False when the file could not be written.
    bool Save() {
        bool saved = false;
        {
            CDeferredCalls after;
            CSingleLock lock(&m_lock, TRUE);
            SaveAfter(after, &saved);
        }
        return saved;
    }

    // An entry without two dotted ends is refused: the file could not be read back with it.
    bool Add(std::unique_ptr<Entry> entry) {
        if (!entry || !entry->IsValid()) return false;
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        m_entries.push_back(std::move(entry));
        SaveAfter(after);
        return true;
    }
    // Finds the stored entry by the received one's identity and assigns it; `changed` receives a
    // copy of the stored entry.
    bool Modify(const Entry& received, Entry& changed) {
        if (!received.IsValid()) return false;
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        auto it = FindLocked(received.GetId());
        if (it == m_entries.end()) return false;
        (*it)->CopyFrom(received);
        changed.CopyFrom(**it);
        SaveAfter(after);
        return true;
    }
    bool Remove(const Entry& received, uint32_t& id) {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        auto it = FindLocked(received.GetId());
        if (it == m_entries.end()) return false;
        id = (*it)->GetId();
        m_entries.erase(it);
        SaveAfter(after);
        return true;
    }
    // Copies of every entry in order, handed over after the list's lock.
    void SendAll(const std::function<void(const Entry& entry)>& send) const {
        for (const auto& entry : CopiesUnder(m_lock, m_entries))
            send(*entry);
    }

    // Whether an entry admits the address (host order).
    bool Matches(uint32_t address) const {
        CSingleLock lock(&m_lock, TRUE);
        return MatchesLocked(address);
    }

  protected:
    CAddressRangeList(std::string fileName, std::span<const Range> defaults)
        : m_file(std::move(fileName)), m_defaults(defaults) {
        Load();
    }

    // An empty list, or `always`, admits the address; otherwise an entry must admit it.
    bool Admits(const std::string& address, bool always) const {
        if (always) return true;
        CSingleLock lock(&m_lock, TRUE);
        if (m_entries.empty()) return true;
        uint32_t value;
        return ParseDottedAddress(address, value) && MatchesLocked(value);
    }
    // The cause of the last failed load or save, 0 when none since the last good load.
    int32_t LastFileError() const { return m_status; }

    // Whether the last save reached the file (true before any).
    bool LastSaveStored() const { return m_saved; }

  private:
    using Entries = std::vector<std::unique_ptr<Entry>>;

    void Load() {
        if (m_file.GetPath().empty()) return;
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        int32_t cause = 0;
        bool loaded = safesave::Load(*this, m_file.GetPath(), &cause);
        m_status = cause;
        if (loaded) return;
        m_entries.clear();
        for (const Range& range : m_defaults)
            m_entries.push_back(std::make_unique<Entry>(range.first, range.last));
        // A file that is there but could not be opened stays for the administrator to look at.
        if (!CFile::Exists(m_file.GetPath())) SaveAfter(after);
    }
    // Under the lock, with `after` declared before it: the list now, written when `after` runs (its
    // outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr) {
        if (saved) *saved = true;
        if (m_file.GetPath().empty()) return;
        m_file.SaveAfter(
            after, [this](CArchive& ar) { Serialize(ar); },
            [this, saved](bool ok, int32_t cause) {
                m_saved = ok;
                if (!ok) m_status = cause;
                if (saved) *saved = ok;
            });
    }
    typename Entries::const_iterator FindLocked(uint32_t id) const {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [id](const auto& entry) { return entry->GetId() == id; });
    }
    bool MatchesLocked(uint32_t address) const {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [address](const auto& entry) { return entry->Admits(address); });
    }

    COrderedSave m_file;
    const std::span<const Range> m_defaults;
    mutable CCriticalSection m_lock;
    std::atomic<int32_t> m_status{0};
    std::atomic<bool> m_saved{true};
    Entries m_entries;
};
