// One field list for both directions of a Serialize: each value is written when storing and read
// back when loading, in the order given.
#pragma once

#include "platform/Archive.h"

template <class... T>
void Exchange(CArchive& ar, T&... values) {
    if (ar.IsStoring())
        ((ar << static_cast<const T&>(values)), ...);
    else
        ((ar >> values), ...);
}
