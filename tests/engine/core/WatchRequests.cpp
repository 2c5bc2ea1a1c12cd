// A configuration program that watches the engine's active requests, for script tests: logs in, asks
// to watch, and prints one line per notice as it arrives ("added PATH", "removed ID"), flushed, until
// the engine closes the connection or the process is ended.
// Usage: WatchRequests CONFIGPORT
#include <iostream>
#include <string>

#include "shared/records/HttpHeader.h"
#include "tests/engine/core/ConfigProgram.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: WatchRequests CONFIGPORT" << std::endl;
        return 2;
    }
    CConfigProgram program(std::stoi(argv[1]));
    if (!program.Login("test", "test").starts_with("36 1 + 1 ")) {
        std::cerr << "WatchRequests: no login" << std::endl;
        return 1;
    }
    program.Text("1");
    std::cout << "watching" << std::endl;
    for (;;) {
        std::optional<std::string> frame = program.Next(60000);
        if (!frame) {
            if (program.Closed(0)) return 0;
            continue;
        }
        std::string text = CConfigFrames::TextOf(frame);
        if (text.starts_with("1 ")) {
            auto record = CConfigFrames::Record<CHttpHeader>(frame, RUNTIME_CLASS(CHttpHeader));
            std::cout << "added " << (record ? record->m_path : "?") << std::endl;
        } else if (text.starts_with("2 ")) {
            std::cout << "removed " << text.substr(2) << std::endl;
        }
    }
}
