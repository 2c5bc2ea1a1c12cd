/*
 * Counts the guards alive per thread, so nested copies stay exact until the outermost ends.
 */
#include "shared/records/CopiesUnder.h"

namespace {
thread_local int t_exactCopies = 0;
}

CExactCopies::CExactCopies() {
    ++t_exactCopies;
}

CExactCopies::~CExactCopies() {
    --t_exactCopies;
}

bool CExactCopies::Active() {
    return t_exactCopies > 0;
}
