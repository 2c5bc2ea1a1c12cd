/*
 * Keeps each accounting row twice, as the text on the page and as the number last taken in. Load
 * turns the record's counters into quantities, TakeTexts reads the texts back into numbers, and
 * the charges come from those numbers, so they lag behind typing until TakeTexts succeeds. Load
 * also remembers what it showed, and Apply compares with that to decide which counters to write. A
 * row number is the item's index in the user's m_accounting.
 */
#include "admin/core/UserAccountingForm.h"

#include <cmath>

#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"

namespace {

constexpr int kMinutesRow = CUser::kSecondsOnline;
// UINT64_MAX has no exact double and rounds up to this value, so range tests compare against it
// with a strict less-than.
constexpr double kTwoTo64 = 18446744073709551616.0;

// Byte rows are charged per MB, their quantity being KB; minutes per minute.
double Divisor(int row) {
    return row == kMinutesRow ? 1.0 : 1024.0;
}

}  // namespace

CUserAccountingForm::CUserAccountingForm(const CUser& user, const QLocale& locale) : m_locale(locale) {
    for (int row = 0; row < kRows; ++row) {
        m_rows[row].rate = user.m_accounting[row].m_rate;
        // The shortest text that reads back as the same double: a rate left alone goes through
        // TakeTexts and Apply unchanged.
        m_rows[row].rateText = m_locale.toString(m_rows[row].rate, 'g', QLocale::FloatingPointShortest);
    }
    Load(user);
}

void CUserAccountingForm::Load(const CUser& user) {
    for (int row = 0; row < kRows; ++row) {
        const CUserAccountingItem& item = user.m_accounting[row];
        Row& r = m_rows[row];
        r.scale = item.m_scale;
        if (row == kMinutesRow) {
            // 125 seconds show as 2 minutes; the other 5 survive because Apply skips a quantity
            // that did not change.
            r.quantity = item.m_amount / 60;
        } else {
            double shown = std::trunc(static_cast<double>(item.m_amount) * item.m_scale);
            // Clamped before the cast; a NaN fails both comparisons and gives 0.
            r.quantity = shown >= kTwoTo64 ? UINT64_MAX : shown > 0 ? static_cast<uint64_t>(shown) : 0;
        }
        r.loaded = r.quantity;
        r.quantityText = Grouped(r.quantity);
    }
}

bool CUserAccountingForm::Reload(const CUser& user) {
    if (TakeTexts() != 0) return false;
    Load(user);
    return true;
}

QString CUserAccountingForm::Grouped(uint64_t value) const {
    QString digits = QString::number(value);
    QString separator = m_locale.groupSeparator();
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

std::optional<uint64_t> CUserAccountingForm::ParseQuantity(const QString& text) const {
    QString digits = text;
    QString separator = m_locale.groupSeparator();
    if (!separator.isEmpty()) digits.remove(separator.front());
    if (digits.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c.unicode() - u'0'), &value))
            return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> CUserAccountingForm::CounterOf(int row, uint64_t quantity) const {
    uint64_t counter;
    if (row == kMinutesRow) {
        if (__builtin_mul_overflow(quantity, uint64_t{60}, &counter)) return std::nullopt;
        return counter;
    }
    // KB back to bytes: exact while the unit factor is one over a whole number, as it always is.
    double perUnit = 1.0 / m_rows[row].scale;
    // Whole factors multiply as integers, since a double loses low digits above 2 to the 53rd. A
    // scale of 0 makes perUnit infinite, which fails here and again in the range test below.
    if (perUnit >= 1 && perUnit < kTwoTo64 && perUnit == std::trunc(perUnit)) {
        if (__builtin_mul_overflow(quantity, static_cast<uint64_t>(perUnit), &counter)) return std::nullopt;
        return counter;
    }
    double bytes = static_cast<double>(quantity) * perUnit;
    if (!(bytes >= 0 && bytes < kTwoTo64)) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

int CUserAccountingForm::TakeTexts(int* badRow) {
    std::array<std::optional<uint64_t>, kRows> quantities;
    std::array<double, kRows> rates{};
    for (int row = 0; row < kRows; ++row) {
        bool isNumber = false;
        rates[row] = m_locale.toDouble(m_rows[row].rateText.trimmed(), &isNumber);
        quantities[row] = ParseQuantity(m_rows[row].quantityText);
        // CounterOf is tried here so that Apply can dereference its result unchecked. Nothing is
        // stored until each row has passed, so a bad row leaves the numbers as they were.
        if (quantities[row] && isNumber && std::isfinite(rates[row]) && CounterOf(row, *quantities[row]))
            continue;
        if (badRow) *badRow = row;
        return kBadNumber;
    }
    for (int row = 0; row < kRows; ++row) {
        Row& r = m_rows[row];
        r.quantity = *quantities[row];
        r.quantityText = Grouped(r.quantity);
        r.rate = rates[row];
    }
    return 0;
}

void CUserAccountingForm::Reset() {
    // `loaded` stays, so Apply writes 0 to a counter that showed another quantity.
    for (Row& r : m_rows) {
        r.quantity = 0;
        r.quantityText = "0";
        r.rate = 0;
        r.rateText = "0";
    }
}

int CUserAccountingForm::Apply(CUser& user, int* badRow) {
    if (int message = TakeTexts(badRow)) return message;
    for (int row = 0; row < kRows; ++row) {
        const Row& r = m_rows[row];
        CUserAccountingItem& item = user.m_accounting[row];
        // 1536 bytes with a scale of 1/1024 show as 1 and stay 1536 if left at 1; typing 2 stores
        // 2048.
        if (r.quantity != r.loaded) item.m_amount = *CounterOf(row, r.quantity);
        item.m_rate = r.rate;
    }
    return 0;
}

double CUserAccountingForm::Subtotal(int row) const {
    return static_cast<double>(m_rows[row].quantity) / Divisor(row) * m_rows[row].rate;
}

QString CUserAccountingForm::SubtotalText(int row) const {
    return m_locale.toString(Subtotal(row), 'f', 2);
}

QString CUserAccountingForm::TotalText() const {
    double total = 0;
    // Adds unrounded charges, so the total can differ from the sum of the displayed ones: three of
    // 0.004 each show 0.00, their total 0.01.
    for (int row = 0; row < kRows; ++row)
        total += Subtotal(row);
    return m_locale.toString(total, 'f', 2);
}

void CUserAccountingForm::TakeCounters(int32_t code, const CUser& received, CUser& edited) {
    auto take = [&](int item) {
        const CUserAccountingItem& from = received.m_accounting[item];
        CUserAccountingItem& to = edited.m_accounting[item];
        to.m_amount = from.m_amount;
        to.m_rate = from.m_rate;
        to.m_scale = from.m_scale;
    };
    if (code == CFG_USER_VALUE) {
        for (int item = 0; item < kRows; ++item)
            take(item);
    } else if (code >= CFG_USER_TO_CLIENT_CHANGED && code <= CFG_USER_TIME_ONLINE_CHANGED) {
        // Relies on the five codes being consecutive and in item order: 117 - 115 gives item 2.
        take(code - CFG_USER_TO_CLIENT_CHANGED);
    }
}
