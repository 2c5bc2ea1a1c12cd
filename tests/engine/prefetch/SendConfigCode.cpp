// Sends one configuration code without values to a running engine as a configuration program does,
// for script tests. Usage: SendConfigCode CONFIGPORT CODE. Exits 0 once sent after a login.
#include <iostream>
#include <string>

#include "tests/engine/core/ConfigProgram.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: SendConfigCode CONFIGPORT CODE" << std::endl;
        return 2;
    }
    CConfigProgram program(std::stoi(argv[1]));
    if (!program.Login("test", "test").starts_with("36 1 + 1 ")) {
        std::cerr << "SendConfigCode: no login" << std::endl;
        return 1;
    }
    program.Text(argv[2]);
    // The engine has read the code once it answers the next one.
    program.Text("5 MaxThreads");
    program.NextText();
    return 0;
}
