// The uninstall library's two exports, called by the product's installer while it removes the
// product. Plain C, so any installer can call them.
#include "removal/RemovalQuestion.h"
#include "removal/Uninstall.h"

extern "C" {

// 0 once the removal steps ran; -1 when the person declined, and then nothing was touched.
__attribute__((visibility("default"))) int UninstInitialize(void) {
    if (!ConfirmRemoval()) return -1;
    RunRemoval(CRemovalPlaces::OfThisProcess());
    return 0;
}

__attribute__((visibility("default"))) int UninstUnInitialize(void) {
    return 0;
}
}
