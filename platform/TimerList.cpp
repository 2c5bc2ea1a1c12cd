/*
 * Keeps a thread's timers in an unsorted list that is scanned on each look. Set fixes a due time;
 * Take turns the most overdue match into a message and, when removing it, fixes the next due time.
 * NextDue and NextUnseen give the time up to which a caller may sleep.
 */
#include "platform/TimerList.h"

#include <algorithm>
#include <chrono>

#include "platform/Time.h"

namespace {
constexpr UINT kMinimumElapse = 10;  // shorter periods are raised, as the platform does
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
}  // namespace

uint64_t CTimerList::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CTimerList::Timer* CTimerList::Find(HWND hwnd, UINT_PTR id) {
    for (Timer& t : m_timers)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

UINT_PTR CTimerList::Set(HWND hwnd, UINT_PTR id, UINT elapse) {
    if (hwnd == 0 && id == 0) {
        // Skips 0 when the counter wraps, and ids that a thread timer already uses.
        do {
            id = ++m_nextThreadId;
        } while (id == 0 || Find(0, id));
    }
    uint64_t period = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
    uint64_t due = Now() + period;
    if (Timer* t = Find(hwnd, id))
        *t = Timer{hwnd, id, period, due, false};
    else
        m_timers.push_back(Timer{hwnd, id, period, due, false});
    // A window timer asked for with id 0 is stored, and killed, under 0 although 1 is returned.
    return hwnd != 0 && id == 0 ? 1 : id;  // success is never 0
}

bool CTimerList::Kill(HWND hwnd, UINT_PTR id) {
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end()) return false;
    m_timers.erase(it);
    return true;
}

void CTimerList::KillWindow(HWND hwnd) {
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

bool CTimerList::Take(const MessageRange& range, bool remove, MSG* out) {
    uint64_t now = Now();
    Timer* first = nullptr;
    for (Timer& t : m_timers) {
        if (t.due > now) continue;
        // Marked even outside the range, so NextUnseen passes over it until it is taken or set
        // again.
        t.seen = true;
        if (range.Matches(t.hwnd, WM_TIMER) && (!first || t.due < first->due)) first = &t;
    }
    if (!first) return false;
    *out = MSG{first->hwnd, WM_TIMER, first->id, 0, GetTickCount()};
    if (remove) {
        // Counted from now, not from the old due time: period 100, due at 1000, taken at 1350
        // gives 1450, and the missed periods yield nothing.
        first->due = now + first->period;
        first->seen = false;
    }
    return true;
}

std::optional<uint64_t> CTimerList::NextDue(const MessageRange& range) const {
    std::optional<uint64_t> next;
    for (const Timer& t : m_timers)
        if (range.Matches(t.hwnd, WM_TIMER) && (!next || t.due < *next)) next = t.due;
    return next;
}

std::optional<uint64_t> CTimerList::NextUnseen() const {
    std::optional<uint64_t> next;
    for (const Timer& t : m_timers)
        if (!t.seen && (!next || t.due < *next)) next = t.due;
    return next;
}
