// The monitor engine library's exported functions, as its host program calls them: ZRNInitialize,
// then ZRNRun until the engine's loop ends, then ZRNShutDown.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// 0 when running; -1 when refused (another monitor engine runs, or the state folder cannot be
// used): the reason went to standard error.
int32_t ZRNInitialize(void);
// 1 when done; 0 when refused (a dial under way) or when there was nothing to stop.
int32_t ZRNShutDown(void);
// Ends a running loop; may be called from any thread.
int32_t ZRNPostShutDown(void);
// Copies the version text, cut to fit the buffer's size, with its NUL.
void ZRNVersion(char* buffer, size_t size);
void ZRNRun(void);
void ZRNStartedAsService(void);
}
