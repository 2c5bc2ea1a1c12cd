// The descriptors one service's sessions hold: taken from the process's reserve, and never more
// than all of it but a quarter. A flood of clients to one service (thousands of idle connections)
// then stops that service's accepting only, and the other services and the configuration port go
// on answering. A quarter stays, rather than a fixed count, so that it grows with the limit; a
// datagram service's sessions are bounded to a quarter as well.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/services/DescriptorReserve.h"

class CServiceDescriptors {
  public:
    explicit CServiceDescriptors(CDescriptorReserve& reserve = CDescriptorReserve::Instance());

    // As CDescriptorReserve's: false while the service's share or the process's is used up; the
    // resume is queued where the room lacked.
    template <class MakeResume>
    bool TryTake(MakeResume&& makeResume) {
        if (!m_share.TryTake(makeResume)) return false;
        if (m_reserve.TryTake(makeResume)) return true;
        m_share.Give();
        return false;
    }
    bool TryTakeMore(size_t count);
    void Give(size_t count = CDescriptorReserve::kPerSession);
    size_t Capacity() const { return m_share.Capacity(); }
    size_t InUse() const { return m_share.InUse(); }
    // Where the share's two lines go (the process's go to its own report).
    void SetReport(std::function<void(const std::string& text)> report);

  private:
    CDescriptorReserve& m_reserve;
    CDescriptorReserve m_share;
};
