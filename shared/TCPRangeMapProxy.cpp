/*
 * Registers CTCPRangeMapProxy as a serializable class, derived from CMapProxy, with schema 1.
 */
#include "shared/TCPRangeMapProxy.h"

IMPLEMENT_SERIAL(CTCPRangeMapProxy, CMapProxy, 1)
