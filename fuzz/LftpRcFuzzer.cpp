// Reads arbitrary text as lftp's rc, sets the proxy line and puts the file back: lftp then uses the
// line written, and the restore gives back every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client-setup/core/LftpRc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string ours = lftp_rc::Line("192.168.0.1");
    lftp_rc::Change change = lftp_rc::Apply(text, ours);
    if (lftp_rc::Current(change.text) != ours) abort();
    if (lftp_rc::Restore(change.text, ours, change.earlier, change.addedBreak) != text) abort();
    return 0;
}
