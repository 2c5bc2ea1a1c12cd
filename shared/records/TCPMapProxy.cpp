/*
 * Supplies the serialization support that the mapping class declares in its header.
 */
#include "shared/records/TCPMapProxy.h"

IMPLEMENT_SERIAL(CTCPMapProxy, CMapProxy, 1)
