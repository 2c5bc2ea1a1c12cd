// Waits for events on a thread that runs a message loop: messages other threads send to it are
// served meanwhile, posted ones wait for the loop (so no handler runs nested inside the wait).
#pragma once

#include "platform/Sync.h"
#include "platform/Types.h"

// WAIT_OBJECT_0 + the index of the event that was set, or WAIT_TIMEOUT.
DWORD WaitServingSent(CEvent* const* events, DWORD count, DWORD timeout);
