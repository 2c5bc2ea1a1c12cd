// Parses arbitrary bytes as an RTSP message. Whatever the bytes, parsing ends inside the text, the
// port is a port, the CSeq is a value of one line, and the image loads back to the same image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/records/RtspHeader.h"

namespace {

std::string Image(CRtspHeader& header) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    header.Serialize(ar);
    ar.Close();
    return file.Detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CRtspHeader header(text);
    if (header.m_headerLength > static_cast<int32_t>(size)) __builtin_trap();
    if (header.m_port <= 0 || header.m_port > 65535) __builtin_trap();
    if (header.m_cseqLength != static_cast<int32_t>(header.m_cseq.size())) __builtin_trap();
    if (header.m_cseq.find_first_of("\r\n") != std::string::npos) __builtin_trap();

    std::string image = Image(header);
    CRtspHeader back;
    {
        CMemFile file(image);
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    if (Image(back) != image) __builtin_trap();
    return 0;
}
