// A copy of a record of any class, made through its archive image; the copy carries the source's
// identity.
#pragma once

#include <memory>

#include "shared/records/DVObject.h"

inline std::unique_ptr<CDVObject> CopyRecord(const CDVObject& source) {
    std::unique_ptr<CDVObject> copy(static_cast<CDVObject*>(source.GetRuntimeClass()->CreateObject()));
    copy->CopyFrom(source);
    return copy;
}
