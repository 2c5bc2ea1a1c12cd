/*
 * Waits in rounds, because arriving messages end a wait early; each round gets only the time that
 * remains.
 */
#include "engine/services/ServingWait.h"

#include "platform/MessageLoop.h"
#include "platform/Time.h"

DWORD WaitServingSent(CEvent* const* events, DWORD count, DWORD timeout) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (timeout != INFINITE) {
            DWORD waited = TicksSince(start);
            left = waited < timeout ? timeout - waited : 0;
        }
        DWORD result = MsgWaitForEvents(events, count, left);
        // With two events, results 0 and 1 name an event and 2 means input; the rest count as a
        // timeout.
        if (result < WAIT_OBJECT_0 + count) return result;
        if (result != WAIT_OBJECT_0 + count) return WAIT_TIMEOUT;
        // New input: looked at, so that the next wait sleeps until more comes.
        MSG msg;
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
    }
}
