/*
 * Tracks each field twice, as the engine's value and as the text shown, and decides what may be
 * written back. Expect clears everything, Arrive fills in the values and signals when the last one
 * is there, and SetField records typing. Save and Write check the fields before they call the
 * subclass's Store, for which Commit gives the value to send. The received bits compared with the
 * expected ones gate both ways of saving.
 */
#include "ui/core/Form.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

std::optional<int32_t> ParseDialogInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0') return std::nullopt;
    // strtoll also took leading blanks: an empty or blank text has no digits and failed above.
    return static_cast<int32_t>(value);
}

std::optional<std::string> DialogIntRefusal(const std::string& typed, int32_t min, int32_t max) {
    std::optional<int32_t> value = ParseDialogInt(typed);
    // One bound away from its default is enough to get the range message.
    bool ranged = min != INT_MIN || max != INT_MAX;
    if (!value) return ranged ? CForm::RangeText(min, max) : std::string(CForm::kNotAnInteger);
    if (*value < min || *value > max) return CForm::RangeText(min, max);
    return std::nullopt;
}

std::string CForm::RangeText(int32_t min, int32_t max) {
    return "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}

CForm::CForm(std::vector<FormSetting> fields, QObject* parent)
    : QObject(parent), m_fields(std::move(fields)), m_values(m_fields.size()) {
    // The masks are 32 bits wide, so a higher index would shift past their end.
    assert(m_fields.size() <= kMaxFields);
}

int CForm::Find(const std::string& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (name == m_fields[i].name) return static_cast<int>(i);
    return -1;
}

void CForm::Expect(uint32_t expected) {
    m_asked = true;
    m_expected = expected;
    m_received = 0;
    for (Value& value : m_values)
        value = {};
}

void CForm::Arrive(size_t i, const std::string& engineValue) {
    // Taken before the bit is set, so that completed goes out only on the step from incomplete to
    // complete, not when a later read-back changes a value.
    bool wasComplete = Complete();
    // Integers are brought to plain decimal text, so "007" and "7" compare as the same value.
    std::string value = m_fields[i].integer ? std::to_string(std::atoi(engineValue.c_str())) : engineValue;
    // A value read back as it was leaves alone what is being typed meanwhile.
    if (m_received & 1u << i && value == m_values[i].received) return;
    // Shown reads `received`, so this must be set before the field's text is made from it.
    m_values[i].received = value;
    m_values[i].field = Shown(i);
    m_received |= 1u << i;
    emit arrived(static_cast<int>(i));
    if (Complete() && !wasComplete) emit completed();
}

std::string CForm::Shown(size_t i) const {
    const FormSetting& field = m_fields[i];
    if (!field.integer || field.scale == 1) return m_values[i].received;
    // The division drops the remainder: 1500 at scale 1000 shows as "1", though an unedited field
    // still sends 1500.
    return std::to_string(std::atoi(m_values[i].received.c_str()) / field.scale);
}

std::optional<std::string> CForm::Check(size_t i, const std::string& typed) const {
    const FormSetting& field = m_fields[i];
    if (!field.integer) return std::nullopt;
    return DialogIntRefusal(typed, field.min, field.max);
}

void CForm::SetField(size_t i, const std::string& typed) {
    m_values[i].field = typed;
}

bool CForm::Edited(size_t i) const {
    return m_values[i].field != Shown(i);
}

std::string CForm::Commit(size_t i) {
    Value& value = m_values[i];
    if (Edited(i)) {
        const FormSetting& field = m_fields[i];
        // The field must have passed Check, since the parse result is used without a test. The
        // product is formed in 64 bits: "5" at scale 1000 becomes "5000".
        value.received =
            field.integer ? std::to_string(int64_t{*ParseDialogInt(value.field)} * field.scale) : value.field;
        // The text is made anew from the stored value, so the field no longer counts as edited.
        value.field = Shown(i);
    }
    return value.received;
}

bool CForm::Refused(size_t i, std::string* refusal) const {
    std::optional<std::string> message = Check(i, m_values[i].field);
    if (message && refusal) *refusal = *message;
    return message.has_value();
}

bool CForm::Save(std::string* refusal, int* refused) {
    // An incomplete form returns false with both outputs untouched, so the caller gets no message
    // in that case.
    if (!Complete()) return false;
    std::vector<size_t> all;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (Refused(i, refusal)) {
            if (refused) *refused = static_cast<int>(i);
            return false;
        }
        all.push_back(i);
    }
    // Reached only after every field has passed, so one refusal keeps all of them from being
    // stored.
    Store(all);
    return true;
}

bool CForm::Write(size_t i, std::string* refusal) {
    // Only this field is checked, but the whole form must have arrived.
    if (!Complete() || Refused(i, refusal)) return false;
    Store({i});
    return true;
}
