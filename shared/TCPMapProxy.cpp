/*
 * Registers CTCPMapProxy as a serializable class, derived from CMapProxy, with schema 1.
 */
#include "shared/TCPMapProxy.h"

IMPLEMENT_SERIAL(CTCPMapProxy, CMapProxy, 1)
