// stopall: stops every running part of the system and returns once they have gone. Takes no
// arguments and prints nothing.
#include "removal/StopAllPrograms.h"

int main() {
    StopAllPrograms();
    return 0;
}
