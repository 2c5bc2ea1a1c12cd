#include "engine/core/ServiceLink.h"

#include "engine/core/LinkState.h"
#include "platform/ThreadReply.h"

bool CServiceLink::IsConnected() const {
    return !m_link || m_link->IsConnected();
}

bool CServiceLink::IsConnected(std::string& internetAddress) const {
    internetAddress.clear();
    return !m_link || m_link->IsConnected(&internetAddress);
}

LinkAnswer CServiceLink::RequestConnection(std::function<void(bool up)> done) {
    if (!m_link) return LinkAnswer::up;
    // The answer comes back on the asking thread's own loop, so only after this call has returned
    // and said whether one is to come.
    auto pending = std::make_shared<bool>(false);
    std::shared_ptr<CThreadReply> reply = CThreadReply::Make([done, pending](int up) {
        if (*pending) done(up != 0);
    });
    // No way back to this thread: refused rather than waiting on it.
    if (!reply) return LinkAnswer::refused;
    CLinkState::Answer answer = m_link->RequestConnection([reply](bool up) { reply->Answer(up ? 1 : 0); });
    if (answer == CLinkState::Answer::pending) {
        *pending = true;
        return LinkAnswer::pending;
    }
    reply->Answer(0);  // only takes the reply's window away
    return answer == CLinkState::Answer::up ? LinkAnswer::up : LinkAnswer::refused;
}

void CServiceLink::TouchDialer() {
    if (m_link) m_link->Touch();
}
