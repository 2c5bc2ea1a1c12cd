/*
 * Tracks what one owner took from the process-wide reserve, so that Give returns exactly that
 * amount and a repeated Give returns nothing.
 */
#include "engine/services/HeldDescriptors.h"

#include <utility>

#include "engine/services/DescriptorReserve.h"
#include "shared/socketcore/SocketErrors.h"

bool CHeldDescriptors::TakeOne() {
    if (!CDescriptorReserve::Instance().TryTakeMore(1)) {
        WSASetLastError(WSAEMFILE);
        return false;
    }
    ++m_count;
    return true;
}

void CHeldDescriptors::Give() {
    if (m_count > 0) CDescriptorReserve::Instance().Give(std::exchange(m_count, 0));
}
