// One accounting counter of a user: an amount (bytes, or seconds for the time item), the rate charged
// per megabyte or per minute, and the scale the configuration program shows the amount in.
#pragma once

#include <cstdint>

#include "shared/records/DVObject.h"

class CUserAccountingItem : public CDVObject {
    DECLARE_SERIAL(CUserAccountingItem)
  public:
    static constexpr uint32_t kSchema = 1;

    CUserAccountingItem() = default;
    CUserAccountingItem(const CUserAccountingItem& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    void Add(uint32_t count) { m_amount += count; }
    // Stops at zero: a counter never wraps round to a huge amount.
    void Subtract(uint32_t count) { m_amount = m_amount > count ? m_amount - count : 0; }
    // The amount in the rate's unit (megabytes or minutes: `unitsPerAmount` of them per byte or
    // second) times the rate.
    double Charge(double unitsPerAmount) const {
        return static_cast<double>(m_amount) * unitsPerAmount * m_rate;
    }

    uint64_t m_amount = 0;
    double m_rate = 0.0;
    double m_scale = 1.0;
};
