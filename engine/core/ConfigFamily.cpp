/*
 * Turns the list, add, change and delete codes of a record family into handlers in the code table.
 * A handler parses the record where the request carries one, applies it through the family's hooks
 * and then asks whether the result was stored. A stored change is announced through the server;
 * one that was not is undone in memory and reported to the asking program. That check comes before
 * the announcement, so other programs do not hear of a change that is then taken back.
 */
#include "engine/core/ConfigFamily.h"

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigListenSocket.h"

namespace {

// The member with this identity as it is now, or null.
std::unique_ptr<CDVObject> FindCopy(const ConfigFamily& family, uint32_t id) {
    std::unique_ptr<CDVObject> found;
    if (family.sendAll)
        family.sendAll([&](const CDVObject& member) {
            // The walk cannot be stopped early, so the first match is kept and later members are
            // passed over.
            if (!found && member.GetId() == id) found = CopyRecord(member);
        });
    return found;
}

bool Stored(const ConfigFamily& family, bool save) {
    // A family without a stored hook counts as stored, so its changes are not undone here.
    return !family.stored || family.stored(save);
}

// Logs the change that was not stored and tells the asking program which record it was.
void SayNotStored(const ConfigRequest& request, const ConfigFamily& family, const CDVObject& member,
                  const char* what, const char* kept) {
    std::string name = family.describe ? family.describe(member) : "record";
    request.SayNotStored(std::string(what) + " " + name + ": " + kept);
}

void Add(const ConfigFamily& f, const ConfigRequest& request, std::unique_ptr<CDVObject> record) {
    // Read once, so that the hook and the stored check work with the same setting.
    bool save = request.server.GetSaveAfterEachChange();
    std::unique_ptr<CDVObject> added;
    // The record is moved into the hook, so the copy taken in the callback is what the undo and
    // the broadcast work from. A refused record ends here without an announcement.
    if (!f.add(std::move(record), save, [&](const CDVObject& member) { added = CopyRecord(member); }) ||
        !added)
        return;
    if (!Stored(f, save)) {
        // The undo passes false for saving: it only puts the family in memory back as it was.
        if (f.remove) f.remove(*added, false);
        SayNotStored(request, f, *added, "the new", "it was not added.");
        return;
    }
    request.server.BroadcastObject(*added, f.addedNotice, '+');
}

void Change(const ConfigFamily& f, const ConfigRequest& request, const CDVObject& incoming) {
    bool save = request.server.GetSaveAfterEachChange();
    // Taken before the hook runs, because the old values are needed to undo the change.
    std::unique_ptr<CDVObject> before = FindCopy(f, incoming.GetId());
    std::unique_ptr<CDVObject> changed;
    if (!f.change(incoming, save, [&](const CDVObject& member) { changed = CopyRecord(member); }) || !changed)
        return;
    if (before && !Stored(f, save)) {
        std::unique_ptr<CDVObject> restored;
        f.change(*before, false, [&](const CDVObject& member) { restored = CopyRecord(member); });
        SayNotStored(request, f, *before, "the change of the", "it keeps its stored values.");
        // Only the asking program gets the old values back; the others were not told of the new
        // ones.
        if (restored) request.ReplyObject(*restored, f.changedNotice);
        return;
    }
    request.server.BroadcastObject(*changed, f.changedNotice, '+');
}

void Remove(const ConfigFamily& f, const ConfigRequest& request, const CDVObject& incoming) {
    bool save = request.server.GetSaveAfterEachChange();
    std::unique_ptr<CDVObject> before = FindCopy(f, incoming.GetId());
    if (!f.remove(incoming, save)) return;
    if (before && !Stored(f, save)) {
        // The add hook takes ownership of its record, while the message below still needs one to
        // describe, hence a second copy.
        std::unique_ptr<CDVObject> kept = CopyRecord(*before);
        if (f.add && kept) f.add(std::move(kept), false, [](const CDVObject&) {});
        SayNotStored(request, f, *before, "the removal of the", "it is kept.");
        return;
    }
    // Both choices yield a temporary string, which the reference keeps alive to the end of the
    // function.
    const std::string& name = f.removalClassName.empty()
                                  ? std::string(incoming.GetRuntimeClass()->m_lpszClassName)
                                  : f.removalClassName;
    request.server.SendRemoval(f.deletedNotice, incoming.GetId(), name);
}

}  // namespace

void RegisterFamily(CConfigCodeTable& codes, ConfigFamily family) {
    // The handlers outlive this call, so each holds a share of the family; the plain reference f
    // serves only during registration.
    auto shared = std::make_shared<const ConfigFamily>(std::move(family));
    const ConfigFamily& f = *shared;
    auto registerCode = [&](int32_t code, CConfigCodeTable::Handler handler) {
        // A code of 0 means the family does not offer that operation.
        if (code != 0) codes.Register(code, std::move(handler));
    };
    auto parse = [](const ConfigRequest& request, const ConfigFamily& f, CConfigMessage::Identity identity) {
        return request.server.ParseObject(request.payload, f.classes, identity);
    };

    // The members go to the asking connection alone, under the same notice code as an addition.
    registerCode(f.listCode, [shared](const ConfigRequest& request) {
        if (shared->sendAll)
            shared->sendAll(
                [&](const CDVObject& member) { request.ReplyObject(member, shared->addedNotice); });
    });
    registerCode(f.addCode, [shared, parse](const ConfigRequest& request) {
        // A new member never takes the identity the program sent: it keeps the fresh one it was made with.
        std::unique_ptr<CDVObject> record = parse(request, *shared, CConfigMessage::Identity::kOwn);
        if (record && shared->add) Add(*shared, request, std::move(record));
    });
    registerCode(f.changeCode, [shared, parse](const ConfigRequest& request) {
        // Here the identity in the header counts, as it says which member is meant; FindCopy looks
        // up the old values by it.
        std::unique_ptr<CDVObject> incoming = parse(request, *shared, CConfigMessage::Identity::kFromHeader);
        if (incoming && shared->change) Change(*shared, request, *incoming);
    });
    registerCode(f.deleteCode, [shared, parse](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming = parse(request, *shared, CConfigMessage::Identity::kFromHeader);
        if (incoming && shared->remove) Remove(*shared, request, *incoming);
    });
}
