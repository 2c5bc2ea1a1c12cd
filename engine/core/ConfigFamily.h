// A whole record family for the configuration server's code table: its classes, its list, add,
// change and delete codes, its notice codes and the collection's operations, from which the four
// handlers that every family shares are made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CConfigCodeTable;

// Receives one record of a collection: a member, or a copy that carries the member's identity.
using MemberSink = std::function<void(const CDVObject& member)>;

// A family of records as the configuration program lists, adds, changes and deletes them. A code
// of 0 is not registered. Each operation returns false when the collection does not exist or did
// not take the change; `save` is the server's save-after-each-change flag.
//
// A change the collection's file did not take (`stored` answers false) is undone in memory with the
// family's own operations, so that what runs is what is stored: an added member is removed, a
// changed one takes its old values back, a removed one is added again under its identity. The
// error is logged, and the asking program gets a code 58 text naming the record; a change also
// sends it the member as it is again, as a changed notice. No other program hears of it.
struct ConfigFamily {
    // The classes a request may carry, tried in this order.
    std::vector<const CRuntimeClass*> classes;
    // The class that removal notices name; the class of the request when empty.
    std::string removalClassName;
    int32_t listCode = 0, addCode = 0, changeCode = 0, deleteCode = 0;
    int32_t addedNotice = 0, changedNotice = 0, deletedNotice = 0;

    // The seven codes in the order of the tables: list, add, change, delete, then the notices.
    void SetCodes(const std::array<int32_t, 7>& codes) {
        listCode = codes[0];
        addCode = codes[1];
        changeCode = codes[2];
        deleteCode = codes[3];
        addedNotice = codes[4];
        changedNotice = codes[5];
        deletedNotice = codes[6];
    }

    // Hands every member to the sink in order.
    std::function<bool(const MemberSink& send)> sendAll;
    // Takes a new record (with a fresh identity of its own); `announce` gets the stored member.
    std::function<bool(std::unique_ptr<CDVObject> record, bool save, const MemberSink& announce)> add;
    // Takes over the values of the member that carries the incoming identity; `announce` gets the
    // member as it is now (never the incoming copy).
    std::function<bool(const CDVObject& incoming, bool save, const MemberSink& announce)> change;
    // Removes the member that carries the incoming identity.
    std::function<bool(const CDVObject& incoming, bool save)> remove;
    // Whether the file holds the collection after the operation just made with this `save` flag;
    // empty: nothing is stored, or every change is.
    std::function<bool(bool save)> stored;
    // A member as the administrator knows it, as in `site "Example"`.
    std::function<std::string(const CDVObject& member)> describe;
};

// A family's describe: the noun and one text field, as in `site "Example"`.
template <class Record>
std::function<std::string(const CDVObject&)> DescribeBy(const char* noun, std::string Record::*field) {
    return [noun, field](const CDVObject& member) {
        return std::string(noun) + " \"" + static_cast<const Record&>(member).*field + "\"";
    };
}

// Registers the family's list, add, change and delete handlers; a code of 0 is not registered.
void RegisterFamily(CConfigCodeTable& codes, ConfigFamily family);
