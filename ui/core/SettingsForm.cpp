/*
 * Reads named settings over a channel, writes the edited ones and checks each write by reading it
 * back. Store queues the sent values and Take matches replies against them by arrival order, so
 * the per-setting counters must follow every request sent and every reply taken.
 */
#include "ui/core/SettingsForm.h"

#include <cstdlib>
#include <utility>

#include "shared/records/DVMessage.h"

CSettingsForm::CSettingsForm(CChannel* channel, int32_t readCode, int32_t writeCode, int32_t replyCode,
                             std::vector<FormSetting> settings, QObject* parent)
    : CForm(std::move(settings), parent),
      m_channel(channel),
      m_readCode(readCode),
      m_writeCode(writeCode),
      m_replyCode(replyCode),
      m_written(Count()),
      m_reading(Count()),
      m_stale(Count()) {
    if (channel)
        connect(channel, &CChannel::received, this, [this](const CDVMessage& message) {
            if (message.m_code == m_replyCode) Take(message);
        });
}

void CSettingsForm::Request() {
    uint32_t expected = 0;
    for (size_t i = 0; i < Count(); ++i) {
        m_written[i].clear();
        expected |= 1u << i;
    }
    m_notStored.clear();
    Expect(expected);
    for (size_t i = 0; i < Count(); ++i)
        if (m_channel && m_channel->RequestSetting(m_readCode, Field(i).integer, Field(i).name))
            ++m_reading[i];
}

size_t CSettingsForm::Checking() const {
    size_t count = 0;
    for (const auto& written : m_written)
        count += written.size();
    return count;
}

int CSettingsForm::Take(const CDVMessage& reply) {
    for (size_t i = 0; i < Count(); ++i) {
        if (reply.m_text.rfind(Field(i).name, 0) != 0) continue;
        // The value is everything after the first blank (a path may hold more).
        CDVMessage split(reply);
        split.SplitText();
        const std::string& value = split.m_rest;
        // Integers are reduced to plain decimal before comparing: "007" becomes "7", and text
        // without a leading number becomes "0".
        std::string held = Field(i).integer ? std::to_string(std::atoi(value.c_str())) : value;
        if (m_reading[i] > 0) --m_reading[i];
        // An answer asked for before the newest write is counted off but not shown. If 5 and then
        // 7 are saved before any reply, the queue is 5, 7 with two reads out and one stale. The
        // first reply leaves one read, fewer than the two queued values, so 5 is dropped and the
        // next reply is checked against 7. A plain read from Request has no queued value, so
        // nothing is dropped for it.
        if (m_stale[i] > 0) {
            --m_stale[i];
            if (!m_written[i].empty() && m_written[i].size() > static_cast<size_t>(m_reading[i]))
                m_written[i].pop_front();
            return static_cast<int>(i);
        }
        if (!m_written[i].empty()) {
            if (held != m_written[i].front())
                m_notStored.push_back({Field(i).name, m_written[i].front(), held});
            m_written[i].pop_front();
        }
        Arrive(i, held);
        // Waits for the last read-back so that mismatches are told together; the exchange empties
        // the list before any slot runs.
        if (!m_notStored.empty() && Checking() == 0) emit notStored(std::exchange(m_notStored, {}));
        return static_cast<int>(i);
    }
    return -1;
}

void CSettingsForm::Store(const std::vector<size_t>& fields) {
    std::vector<size_t> sent;
    for (size_t i : fields) {
        std::string value = Commit(i);
        if (!m_channel) continue;
        bool out = Field(i).integer ? m_channel->SetSettingInt(
                                          m_writeCode, Field(i).name,
                                          static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)))
                                    : m_channel->SetSettingText(m_writeCode, Field(i).name, value);
        if (!out) continue;
        m_written[i].push_back(value);
        // Reads already in flight were sent before this write; its own read-back is counted only
        // below.
        m_stale[i] = m_reading[i];
        sent.push_back(i);
    }
    // Read back once every write is out: the engine handles a connection's messages in order.
    for (size_t i : sent)
        if (m_channel->RequestSetting(m_readCode, Field(i).integer, Field(i).name)) ++m_reading[i];
}
