// The settings-by-name exchange of one form: it asks the engine for each setting in a fixed order
// (one mask bit each), takes the replies by name, and writes the values back. Nothing is shown or
// written until every value has arrived; a value the form shows converted (milliseconds as seconds)
// is written back exactly as it came unless its field was edited.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CDVMessage;
class CServerConnection;

struct FormSetting {
    const char* name;
    bool integer = true;
    int32_t min = INT_MIN;  // the range of the value shown
    int32_t max = INT_MAX;
    int32_t scale = 1;  // the engine's value is the shown one times this
};

class CSettingsForm {
  public:
    CSettingsForm(int32_t readCode, int32_t writeCode, std::vector<FormSetting> settings);

    // Asks for every setting again, from nothing.
    void Request(CServerConnection* connection);
    // Takes a reply (its text split at the first blank): the first setting whose name begins the
    // text; its index, or -1 when the text begins with none.
    int Take(const CDVMessage& reply);
    bool Complete() const { return m_expected != 0 && m_received == m_expected; }
    uint32_t Expected() const { return m_expected; }
    uint32_t Received() const { return m_received; }

    size_t Count() const { return m_settings.size(); }
    int Find(const std::string& name) const;
    // What the field shows: an integer setting's value divided by its scale, a text as it came.
    std::string Shown(size_t i) const;

    // The message that refuses a typed value, none when it is good.
    std::optional<std::string> Check(size_t i, const std::string& typed) const;
    // The field's text; it counts as edited when it differs from what is shown.
    void SetField(size_t i, const std::string& typed);
    bool Edited(size_t i) const;

    // The one save: nothing when a value has not arrived or a field is refused (the caller keeps
    // the program open); else every setting in order, an unedited one as it came. The first refusal
    // in *refusal.
    bool Save(CServerConnection* connection, std::string* refusal = nullptr);
    // Writes one setting (a field that saves at once); false as Save.
    bool Write(CServerConnection* connection, size_t i, std::string* refusal = nullptr);

    static constexpr const char* kNotAnInteger = "Please enter an integer.";
    static std::string RangeText(int32_t min, int32_t max);

  private:
    struct Value {
        std::string received;  // as the engine sent it
        std::string field;     // as the field holds it
    };
    void Send(CServerConnection* connection, size_t i);

    int32_t m_readCode, m_writeCode;
    std::vector<FormSetting> m_settings;
    std::vector<Value> m_values;
    uint32_t m_expected = 0;
    uint32_t m_received = 0;
};

// An integer as the class library's dialog data reads one: optional blanks and sign, digits, blanks.
std::optional<int32_t> ParseDialogInt(const std::string& text);
