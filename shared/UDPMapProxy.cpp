/*
 * Registers CUDPMapProxy as a serializable class, derived from CMapProxy, with schema 1.
 */
#include "shared/UDPMapProxy.h"

IMPLEMENT_SERIAL(CUDPMapProxy, CMapProxy, 1)
