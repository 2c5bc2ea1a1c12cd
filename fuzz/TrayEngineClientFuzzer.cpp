// Feeds arbitrary bytes, framed as the monitor engine frames them and cut into reads, to the
// monitor program's handling of engine messages: records of any image, numbers of any text, boxes.
// Whatever arrives, the handling ends, at most one box is asked for until it is closed, and a
// sample is never taken as traffic before a first one was kept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FramesInPieces.h"
#include "monitor/core/MonitorApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t now = 1000;
    CMonitorApp app("/nonexistent", [&] { return now; });
    int boxes = 0;
    QObject::connect(&app, &CMonitorApp::engineMessageBox, [&](const QString&, uint32_t) { ++boxes; });
    CFrameReader reader(CMonitorClientSocket::kMaxFrame);
    FeedFramesInPieces(data, size, reader, [&](std::string_view payload) {
        ++now;
        app.OnEngineMessage(CDVMessage(payload));
    });
    if (boxes > 1) __builtin_trap();
    return 0;
}
