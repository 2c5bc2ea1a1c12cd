// The record classes of this library register their names at start, so that an archive image or a
// configuration message can create them by name. A static library brings in only the objects a
// program refers to: a program that creates records by name calls this once to link them all.
#pragma once

void RegisterRecordClasses();
