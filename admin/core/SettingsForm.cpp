/*
 * Holds, for each setting of a form, the value the engine sent and the text in the field. Request
 * clears them and asks, Take fills them as replies arrive, and SetField records typing. Save and
 * Write refuse until the received mask equals the expected one, then check the fields and pass
 * them to Send. Send converts an edited field back to the engine's unit and makes it the new
 * received value.
 */
#include "admin/core/SettingsForm.h"

#include <cerrno>
#include <cstdlib>

#include "admin/core/ServerConnection.h"
#include "shared/records/DVMessage.h"

// Reads into 64 bits so that a value just outside 32 can be seen and refused: " 42 " gives 42,
// while "42x" and "2147483648" give none.
std::optional<int32_t> ParseDialogInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0') return std::nullopt;
    // strtoll also took leading blanks: an empty or blank text has no digits and failed above.
    return static_cast<int32_t>(value);
}

// m_values takes its size from m_settings, not from the parameter, which has been moved from by
// then. This needs m_settings to stay declared before m_values.
CSettingsForm::CSettingsForm(int32_t readCode, int32_t writeCode, std::vector<FormSetting> settings)
    : m_readCode(readCode),
      m_writeCode(writeCode),
      m_settings(std::move(settings)),
      m_values(m_settings.size()) {}

std::string CSettingsForm::RangeText(int32_t min, int32_t max) {
    return "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}

// Three settings give the mask 7. The masks have 32 bits, which limits a form to 32 settings.
// Without a connection nothing is asked but the bits are still expected, so the form stays
// incomplete; an empty form never completes.
void CSettingsForm::Request(CServerConnection* connection) {
    m_expected = m_received = 0;
    for (size_t i = 0; i < m_settings.size(); ++i) {
        m_values[i] = {};
        if (connection) connection->RequestSetting(m_readCode, m_settings[i].integer, m_settings[i].name);
        m_expected |= 1u << i;
    }
}

int CSettingsForm::Find(const std::string& name) const {
    for (size_t i = 0; i < m_settings.size(); ++i)
        if (name == m_settings[i].name) return static_cast<int>(i);
    return -1;
}

int CSettingsForm::Take(const CDVMessage& reply) {
    for (size_t i = 0; i < m_settings.size(); ++i) {
        // Tests for a beginning, not for equality, so a name that begins another one must be
        // listed after it.
        if (reply.m_text.rfind(m_settings[i].name, 0) != 0) continue;
        std::string value = reply.m_rest;
        // Brings the number to its plain form, "007" to "7"; text without digits becomes "0". The
        // field is then overwritten, so typing from before the reply is lost.
        if (m_settings[i].integer) value = std::to_string(std::atoi(value.c_str()));
        m_values[i].received = value;
        m_values[i].field = Shown(i);
        m_received |= 1u << i;
        return static_cast<int>(i);
    }
    return -1;
}

// The division drops the remainder: 2500 with scale 1000 shows "2". The full 2500 stays in
// received, which is what Send writes if the field is untouched.
std::string CSettingsForm::Shown(size_t i) const {
    const FormSetting& setting = m_settings[i];
    if (!setting.integer || setting.scale == 1) return m_values[i].received;
    return std::to_string(std::atoi(m_values[i].received.c_str()) / setting.scale);
}

// The limits apply to the number as shown, before scaling. A setting with neither limit gets the
// plain integer message, and a text setting is not checked.
std::optional<std::string> CSettingsForm::Check(size_t i, const std::string& typed) const {
    const FormSetting& setting = m_settings[i];
    if (!setting.integer) return std::nullopt;
    std::optional<int32_t> value = ParseDialogInt(typed);
    bool ranged = setting.min != INT_MIN || setting.max != INT_MAX;
    if (!value) return ranged ? RangeText(setting.min, setting.max) : std::string(kNotAnInteger);
    if (*value < setting.min || *value > setting.max) return RangeText(setting.min, setting.max);
    return std::nullopt;
}

void CSettingsForm::SetField(size_t i, const std::string& typed) {
    m_values[i].field = typed;
}

// Compares texts, not numbers: "05" over a shown "5" counts as edited, and typing the old text
// back does not.
bool CSettingsForm::Edited(size_t i) const {
    return m_values[i].field != Shown(i);
}

// The field must have passed Check, since the parsed value is used without a test. With scale
// 1000, an edit to "3" stores and sends 3000. Without a connection the stored values still change.
void CSettingsForm::Send(CServerConnection* connection, size_t i) {
    const FormSetting& setting = m_settings[i];
    Value& v = m_values[i];
    if (Edited(i)) {
        // What was written is what the engine now holds.
        v.received = setting.integer ? std::to_string(*ParseDialogInt(v.field) * setting.scale) : v.field;
        v.field = Shown(i);
    }
    if (!connection) return;
    if (setting.integer)
        connection->SetSettingInt(m_writeCode, setting.name, std::atoi(v.received.c_str()));
    else
        connection->SetSettingText(m_writeCode, setting.name, v.received);
}

bool CSettingsForm::Save(CServerConnection* connection, std::string* refusal) {
    if (!Complete()) return false;
    // All fields are checked before the first is sent, so a refusal leaves the engine with none of
    // the changes rather than some.
    for (size_t i = 0; i < m_settings.size(); ++i) {
        if (std::optional<std::string> message = Check(i, m_values[i].field)) {
            if (refusal) *refusal = *message;
            return false;
        }
    }
    for (size_t i = 0; i < m_settings.size(); ++i)
        Send(connection, i);
    return true;
}

// Needs every reply, not just this setting's, but checks only this field. When replies are still
// due, *refusal is left as it was.
bool CSettingsForm::Write(CServerConnection* connection, size_t i, std::string* refusal) {
    if (!Complete()) return false;
    if (std::optional<std::string> message = Check(i, m_values[i].field)) {
        if (refusal) *refusal = *message;
        return false;
    }
    Send(connection, i);
    return true;
}
