/*
 * Supplies the serialization support that the datagram mapping declares in its header.
 */
#include "shared/records/UDPMapProxy.h"

IMPLEMENT_SERIAL(CUDPMapProxy, CMapProxy, 1)
