/*
 * Counts a service's descriptors in its own share first and then in the process's reserve, so each
 * amount is taken from both or from neither.
 */
#include "engine/services/ServiceDescriptors.h"

#include <utility>

CServiceDescriptors::CServiceDescriptors(CDescriptorReserve& reserve)
    : m_reserve(reserve), m_share(reserve.Capacity(), reserve.Capacity() / 4) {}

bool CServiceDescriptors::TryTakeMore(size_t count) {
    if (!m_share.TryTakeMore(count)) return false;
    if (m_reserve.TryTakeMore(count)) return true;
    // The reserve refused: the share takes back its grant.
    m_share.Give(count);
    return false;
}

void CServiceDescriptors::Give(size_t count) {
    m_share.Give(count);
    m_reserve.Give(count);
}

void CServiceDescriptors::SetReport(std::function<void(const std::string& text)> report) {
    m_share.SetReport(std::move(report));
}
