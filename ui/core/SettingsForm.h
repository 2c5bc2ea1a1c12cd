// A form over one section's settings by name, on any channel: it asks for each setting in a fixed
// order (one mask bit each) and takes the replies of its reply code by name, the first setting whose
// name begins the text. The engines never answer a write, so after the writes of a save it reads the
// written values again and says (notStored) which the engine did not keep; the field then shows
// what the engine holds.
#pragma once

#include <QPointer>

#include <deque>

#include "ui/core/Channel.h"
#include "ui/core/Form.h"

class CDVMessage;

class CSettingsForm : public CForm {
    Q_OBJECT
  public:
    // `channel` may be null (nothing is sent) and may go before the form.
    CSettingsForm(CChannel* channel, int32_t readCode, int32_t writeCode, int32_t replyCode,
                  std::vector<FormSetting> settings, QObject* parent = nullptr);

    // Asks for every setting again, from nothing.
    void Request();
    // Takes a reply (its text split at the first blank); the setting's index, or -1 when the text
    // begins with no name. The channel's replies of the reply code come here.
    int Take(const CDVMessage& reply);
    // Written values whose read-back has not come yet.
    size_t Checking() const;

  protected:
    void Store(const std::vector<size_t>& fields) override;

  private:
    QPointer<CChannel> m_channel;
    int32_t m_readCode, m_writeCode, m_replyCode;
    // Per setting, what each read-back in flight should answer, oldest first.
    std::vector<std::deque<std::string>> m_written;
    // Per setting, the reads in flight, and how many of their answers predate a newer write: those
    // would show (and a later save send back) what the field held before.
    std::vector<int> m_reading;
    std::vector<int> m_stale;
    std::vector<NotStored> m_notStored;
};
