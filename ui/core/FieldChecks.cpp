/*
 * Runs the checks in the order added and stops at the first refusal.
 */
#include "ui/core/FieldChecks.h"

std::optional<CFieldChecks::Failure> CFieldChecks::FirstRefusal() const {
    for (const auto& [field, check] : m_checks)
        if (std::optional<CRefusal> refusal = check()) return Failure{field, std::move(*refusal)};
    return std::nullopt;
}
