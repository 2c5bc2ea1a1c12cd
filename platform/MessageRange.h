// Which messages a retrieval accepts: one window (0: any, thread messages included) and a range of
// message numbers (0, 0: all).
#pragma once

#include "platform/Types.h"

struct MessageRange {
    HWND hwnd = 0;
    UINT first = 0;
    UINT last = 0;

    bool Matches(HWND target, UINT message) const {
        if (hwnd != 0 && target != hwnd) return false;
        return (first == 0 && last == 0) || (first <= message && message <= last);
    }
};
