// The values of one form, whichever way they travel: one per field, each as the engine holds it and
// as its field shows it. Nothing is shown or written until every value has arrived; a value goes
// back exactly as it came unless its field was edited (a value shown converted, milliseconds as
// seconds, is not rounded by a save). Integers are checked as the class library's dialog data checks
// them, with its messages.
#pragma once

#include <QObject>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FormSetting {
    const char* name;
    bool integer = true;
    int32_t min = INT_MIN;  // the range of the value shown
    int32_t max = INT_MAX;
    int32_t scale = 1;  // the engine's value is the shown one times this
};

// A value the engine did not keep: what was written, what it holds.
struct NotStored {
    std::string name;
    std::string written;
    std::string held;
};

class CForm : public QObject {
    Q_OBJECT
  public:
    static constexpr size_t kMaxFields = 32;  // one mask bit each
    static constexpr const char* kNotAnInteger = "Please enter an integer.";
    static std::string RangeText(int32_t min, int32_t max);

    explicit CForm(std::vector<FormSetting> fields, QObject* parent = nullptr);

    size_t Count() const { return m_fields.size(); }
    const FormSetting& Field(size_t i) const { return m_fields[i]; }
    int Find(const std::string& name) const;
    // Every value asked for has come; a form with no fields is complete once asked.
    bool Complete() const { return m_asked && m_received == m_expected; }
    uint32_t Expected() const { return m_expected; }
    uint32_t Received() const { return m_received; }

    // What the field shows: an integer's value divided by its scale, a text as it came.
    std::string Shown(size_t i) const;
    // The message that refuses a typed value, none when it is good.
    std::optional<std::string> Check(size_t i, const std::string& typed) const;
    // The field's text; it counts as edited when it differs from what is shown.
    void SetField(size_t i, const std::string& typed);
    bool Edited(size_t i) const;

    // The one save: nothing when a value has not arrived or a field is refused (the caller keeps
    // the program open); else every value, an unedited one as it came. The first refusal's message
    // in *refusal and its field in *refused.
    bool Save(std::string* refusal = nullptr, int* refused = nullptr);
    // One value (a field that saves at once); false as Save.
    bool Write(size_t i, std::string* refusal = nullptr);

  signals:
    // A value came, or came back other than it was, and is what Shown gives now.
    void arrived(int index);
    // The last missing value came: the form may be shown.
    void completed();
    // Values read back after a save that the engine did not keep.
    void notStored(const std::vector<NotStored>& values);

  protected:
    // Every value missing again; the fields in `expected` are waited for.
    void Expect(uint32_t expected);
    // The engine's value of field i came (text as stored, an integer as decimal text).
    void Arrive(size_t i, const std::string& engineValue);
    // The engine's value that goes back for field i: the received one, or the edited field's in the
    // engine's terms, which from then on counts as received.
    std::string Commit(size_t i);
    // Sends the values of the fields (in order); every one has passed its check.
    virtual void Store(const std::vector<size_t>& fields) = 0;

  private:
    struct Value {
        std::string received;  // as the engine holds it
        std::string field;     // as the field holds it
    };
    bool Refused(size_t i, std::string* refusal) const;

    std::vector<FormSetting> m_fields;
    std::vector<Value> m_values;
    bool m_asked = false;
    uint32_t m_expected = 0;
    uint32_t m_received = 0;
};

// An integer as the class library's dialog data reads one: optional blanks and sign, digits, blanks.
std::optional<int32_t> ParseDialogInt(const std::string& text);
// The message refusing a typed integer, none when it lies in min ... max: the range message for a
// ranged field whatever was typed, else the plain one.
std::optional<std::string> DialogIntRefusal(const std::string& typed, int32_t min = INT_MIN,
                                            int32_t max = INT_MAX);
