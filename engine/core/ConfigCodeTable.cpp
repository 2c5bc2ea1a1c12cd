#include "engine/core/ConfigCodeTable.h"

#include "engine/core/ConfigConnection.h"
#include "engine/core/ConfigListenSocket.h"

void ConfigRequest::Reply(const std::string& message) const {
    if (CConfigConnection* asking = connection.Get()) asking->SendFrame(message);
}

void ConfigRequest::ReplyObject(const CDVObject& record, int32_t replyCode) const {
    if (CConfigConnection* asking = connection.Get()) server.SendObject(asking, record, replyCode, '+');
}

void CConfigCodeTable::Register(int32_t code, Handler handler) {
    m_handlers[code] = std::move(handler);
}

const CConfigCodeTable::Handler* CConfigCodeTable::Find(int32_t code) const {
    auto it = m_handlers.find(code);
    return it == m_handlers.end() ? nullptr : &it->second;
}

void CConfigCodeTable::RegisterFamily(ConfigFamily family) {
    auto shared = std::make_shared<const ConfigFamily>(std::move(family));
    const ConfigFamily& f = *shared;
    auto registerCode = [&](int32_t code, Handler handler) {
        if (code != 0) Register(code, std::move(handler));
    };
    auto parse = [](const ConfigRequest& request, const ConfigFamily& f, CConfigMessage::Identity identity) {
        return request.server.ParseObject(request.payload, f.classes, identity);
    };

    registerCode(f.listCode, [shared](const ConfigRequest& request) {
        if (shared->sendAll)
            shared->sendAll(
                [&](const CDVObject& member) { request.ReplyObject(member, shared->addedNotice); });
    });
    registerCode(f.addCode, [shared, parse](const ConfigRequest& request) {
        // A new member never takes the identity the program sent: it keeps the fresh one it was made with.
        std::unique_ptr<CDVObject> record = parse(request, *shared, CConfigMessage::Identity::kOwn);
        if (!record || !shared->add) return;
        shared->add(std::move(record), request.server.GetSaveAfterEachChange(), [&](const CDVObject& member) {
            request.server.BroadcastObject(member, shared->addedNotice, '+');
        });
    });
    registerCode(f.changeCode, [shared, parse](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming = parse(request, *shared, CConfigMessage::Identity::kFromHeader);
        if (!incoming || !shared->change) return;
        shared->change(*incoming, request.server.GetSaveAfterEachChange(), [&](const CDVObject& member) {
            request.server.BroadcastObject(member, shared->changedNotice, '+');
        });
    });
    registerCode(f.deleteCode, [shared, parse](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming = parse(request, *shared, CConfigMessage::Identity::kFromHeader);
        if (!incoming || !shared->remove) return;
        if (!shared->remove(*incoming, request.server.GetSaveAfterEachChange())) return;
        const std::string& name = shared->removalClassName.empty()
                                      ? std::string(incoming->GetRuntimeClass()->m_lpszClassName)
                                      : shared->removalClassName;
        request.server.SendRemoval(shared->deletedNotice, incoming->GetId(), name);
    });
}
