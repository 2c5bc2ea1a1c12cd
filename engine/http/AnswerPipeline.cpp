/*
 * Hands body pieces to the consumers and tells each of them the end, with m_reading kept equal to
 * the number of entries still reading.
 */
#include "engine/http/AnswerPipeline.h"

#include <algorithm>
#include <utility>

void CAnswerPipeline::Add(std::unique_ptr<IAnswerConsumer> consumer, bool reading) {
    m_entries.push_back({std::move(consumer), reading});
    if (reading) ++m_reading;
}

void CAnswerPipeline::Offer(std::string_view piece) {
    for (Entry& entry : m_entries) {
        if (!entry.reading || entry.consumer->OnPiece(piece)) continue;
        // The entry stays in the list, because a consumer that wants no more pieces must still get
        // its OnEnd.
        entry.reading = false;
        --m_reading;
    }
}

bool CAnswerPipeline::IsFull() const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& entry) { return entry.reading && entry.consumer->IsFull(); });
}

bool CAnswerPipeline::ReadsForOthers() const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& entry) { return entry.reading && entry.consumer->ReadsForOthers(); });
}

void CAnswerPipeline::End(bool whole) {
    // The list is emptied before the calls, so a second End finds nobody to tell.
    std::vector<Entry> ended = std::exchange(m_entries, {});
    m_reading = 0;
    for (Entry& entry : ended)
        entry.consumer->OnEnd(whole);
}
