// The question the uninstall asks before it removes anything, when the engine serves other
// computers ("Local Only" 0): their browsers keep pointing at it until they are set back.
#pragma once

// True when the removal may go on. The question goes to the controlling terminal (Yes/No, No by
// default); without one, the text goes to standard error and the removal goes on, since the
// installer that calls the library stands for the person's consent.
bool ConfirmRemoval();
