// Adds a user to a running engine as a configuration program does, for script tests.
//
// Usage: AddUser CONFIGPORT USER PASSWORD. Exits 0 once the engine announced the user, 1 otherwise.
#include <iostream>
#include <string>

#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "tests/engine/core/ConfigProgram.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: AddUser CONFIGPORT USER PASSWORD" << std::endl;
        return 2;
    }
    CUser user;
    user.m_userId = argv[2];
    user.m_password = argv[3];
    user.m_fullName = std::string("user ") + argv[2];
    CConfigProgram program(std::stoi(argv[1]));
    if (!program.Login("test", "test").starts_with("36 1 + 1 ")) {
        std::cerr << "AddUser: no login" << std::endl;
        return 1;
    }
    program.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
    for (std::string text = program.NextText(); text != "(nothing)"; text = program.NextText())
        if (text.starts_with("99 ")) return 0;
    std::cerr << "AddUser: the engine did not announce the user" << std::endl;
    return 1;
}
