/*
 * Supplies the serialization support for the range class; its port checks are in the header.
 */
#include "shared/records/TCPRangeMapProxy.h"

IMPLEMENT_SERIAL(CTCPRangeMapProxy, CMapProxy, 1)
