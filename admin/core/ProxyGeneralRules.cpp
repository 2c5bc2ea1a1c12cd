/*
 * Validates the typed fields of a service's General page and converts them to storable values.
 * Check stops at the first problem, and calls Values only after the ranges have passed, to compare
 * the ports. Both skip fields the service's traits rule out and keep the opening values for those.
 */
#include "admin/core/ProxyGeneralRules.h"

#include <optional>

#include "shared/records/Proxy.h"
#include "ui/core/Form.h"

namespace {

using Field = GeneralVerdict::Field;
using Kind = GeneralVerdict::Kind;

// The field's integer when it lies in the range; else the class library's range message.
std::optional<int32_t> InRange(const std::string& text, int32_t min, int32_t max) {
    std::optional<int32_t> value = ParseDialogInt(text);
    if (!value || *value < min || *value > max) return std::nullopt;
    return value;
}

GeneralVerdict Refuse(Field field, std::string text) {
    return {Kind::kRefuse, field, std::move(text)};
}

}  // namespace

CProxyGeneralRules::CProxyGeneralRules(const CProxy& proxy)
    : m_traits(ProxyTraits::Of(proxy)),
      m_port(proxy.m_port),
      m_lastPort(proxy.m_lastPort),
      m_timeOut(proxy.m_idleTimeOut) {}

std::string CProxyGeneralRules::ShownTimeOut() const {
    // Whole seconds, rounded down: 1500 ms shows as "1".
    return std::to_string(m_timeOut / 1000);
}

GeneralVerdict CProxyGeneralRules::Check(const GeneralInput& input) const {
    if (m_traits.portEditable && !InRange(input.port, 1, 65535))
        return Refuse(Field::kPort, CForm::RangeText(1, 65535));
    if (m_traits.portRange && !InRange(input.lastPort, 0, 65535))
        return Refuse(Field::kLastPort, CForm::RangeText(0, 65535));
    // Untouched text is not range-checked, so a stored 1500 ms, shown as "1" and below the minimum
    // of 5, does not block the page.
    if (input.timeOut != ShownTimeOut() && !InRange(input.timeOut, kMinTimeOut, kMaxTimeOut))
        return Refuse(Field::kTimeOut, CForm::RangeText(kMinTimeOut, kMaxTimeOut));
    if (input.name.empty()) return Refuse(Field::kName, kNameBlank);
    if (!m_traits.portRange) return {};
    GeneralValues values = Values(input);
    if (values.lastPort < values.port) {
        std::string text = kLastBelowFirst;
        text.replace(text.find("%d"), 2, std::to_string(values.port));
        return Refuse(Field::kLastPort, text);
    }
    // The span is last minus first, so 50 counts as wide. Going from 10 to 60 asks; going from 60
    // to 100 does not, as it was wide already.
    bool wasNarrow = m_lastPort - m_port < kWideSpanPorts;
    if (wasNarrow && values.lastPort - values.port >= kWideSpanPorts)
        return {Kind::kAsk, Field::kLastPort, kWideSpan};
    return {};
}

GeneralValues CProxyGeneralRules::Values(const GeneralInput& input) const {
    GeneralValues values{m_port, m_lastPort, m_timeOut};
    if (m_traits.portEditable) values.port = InRange(input.port, 1, 65535).value_or(m_port);
    if (m_traits.portRange) values.lastPort = InRange(input.lastPort, 0, 65535).value_or(m_lastPort);
    if (input.timeOut != ShownTimeOut())
        values.timeOut = InRange(input.timeOut, kMinTimeOut, kMaxTimeOut).value_or(m_timeOut / 1000) * 1000;
    return values;
}
