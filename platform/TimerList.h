// The timers of one thread, touched only by that thread. WM_TIMER is made when the queue is read,
// never queued: a late timer yields one message however late, and its next period counts from
// that delivery.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/MessageRange.h"
#include "platform/Types.h"

class CTimerList {
  public:
    // Milliseconds on the monotonic clock.
    static uint64_t Now();

    // Starts or restarts a timer. A thread timer (hwnd 0) asked for with id 0 gets a fresh id.
    UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapse);
    bool Kill(HWND hwnd, UINT_PTR id);
    void KillWindow(HWND hwnd);

    // The most overdue timer within the range as WM_TIMER; removing it starts its next period.
    // Every due timer counts as seen afterwards.
    bool Take(const MessageRange& range, bool remove, MSG* out);
    // When the earliest timer within the range is due.
    std::optional<uint64_t> NextDue(const MessageRange& range) const;
    // When the earliest timer not yet seen due is due (already past for one that is due unseen).
    std::optional<uint64_t> NextUnseen() const;

  private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        uint64_t period;
        uint64_t due;
        bool seen;
    };
    Timer* Find(HWND hwnd, UINT_PTR id);

    std::vector<Timer> m_timers;
    UINT_PTR m_nextThreadId = 0x10000;
};
