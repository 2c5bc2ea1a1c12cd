// Prints a password scrambled as the engine stores its login's, for script tests that set the login
// in the registry and send it to the configuration port.
//
// Usage: ScrambleLoginPassword PASSWORD
#include <iostream>

#include "engine/core/EngineSettings.h"
#include "shared/records/PasswordScrambler.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ScrambleLoginPassword PASSWORD" << std::endl;
        return 2;
    }
    std::cout << ScramblePassword(CEngineSettings::kLoginPasswordKey, argv[1]) << std::endl;
    return 0;
}
