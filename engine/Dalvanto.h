// The engine library's exported functions, as its host programs call them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Status: (string id, 0, text). Error: (code, detail, text).
typedef void (*DalvantoCallback)(int32_t code, int32_t detail, const char* text);

// The error code of the report that says why the library refused to load.
enum { kDalvantoRefused = -1 };

// Builds the engine; 0, or -1 when the library refused to load (another engine runs, or its state
// folder cannot be made or used): the reason went to the error callback first, with kDalvantoRefused.
int32_t DalvantoInitialize(void);
// 1 when stopped, 0 when refused (dial pending, link busy, never initialised, already stopped).
int32_t DalvantoShutDown(void);
// Asks the engine thread's loop to end; may be called from any thread.
int32_t DalvantoPostShutDown(void);
void DalvantoSetErrorCallback(DalvantoCallback callback);
void DalvantoSetStatusCallback(DalvantoCallback callback);
// Copies the version text, cut to fit, with its NUL.
void DalvantoVersion(char* buffer, size_t size);
// Runs the main window's loop on the calling thread until the engine is asked to stop.
void DalvantoRun(void);
void DalvantoStartedAsService(void);
}
