/*
 * Registers CUDPRangeMapProxy as a serializable class, derived from CMapProxy, with schema 1.
 */
#include "shared/UDPRangeMapProxy.h"

IMPLEMENT_SERIAL(CUDPRangeMapProxy, CMapProxy, 1)
