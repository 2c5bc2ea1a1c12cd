// Which view the right pane shows for a node, by the node's type code.
#pragma once

#include <cstdint>

#include "admin/widgets/TrevalloView.h"

// The view of the type; the empty view for a type without one of its own.
CDVTrevalloView* MakeItemView(int32_t typeCode, const ViewContext& context);
