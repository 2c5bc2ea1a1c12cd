// The way an answer body goes: each piece to every consumer still reading it, in the order they
// asked, then to the browser. Without a reader the body takes the kernel relay instead.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/http/AnswerConsumer.h"

class CAnswerPipeline {
  public:
    // `consumer` reads the pieces from the next one on; `reading` false: it only learns the end.
    void Add(std::unique_ptr<IAnswerConsumer> consumer, bool reading);
    // Some consumer still reads: the body must pass through here.
    bool WantsPieces() const { return m_reading > 0; }
    // A reader cannot take more for now.
    bool IsFull() const;
    // A reader reads the body to its end for others, whether or not the browser is there.
    bool ReadsForOthers() const;
    // The piece to every reader; the browser's turn comes after.
    void Offer(std::string_view piece);
    // Every consumer that was added learns the end, once.
    void End(bool whole);

  private:
    struct Entry {
        std::unique_ptr<IAnswerConsumer> consumer;
        bool reading = true;
    };
    std::vector<Entry> m_entries;
    size_t m_reading = 0;
};
