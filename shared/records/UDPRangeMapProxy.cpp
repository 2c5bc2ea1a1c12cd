/*
 * Supplies the serialization support for the datagram range; its port checks are in the header.
 */
#include "shared/records/UDPRangeMapProxy.h"

IMPLEMENT_SERIAL(CUDPRangeMapProxy, CMapProxy, 1)
