#include "engine/http/InflatedBody.h"

CInflatedBody::CInflatedBody(Coding coding) : m_coding(coding) {}

CInflatedBody::~CInflatedBody() {
    if (m_started) inflateEnd(&m_stream);
}

bool CInflatedBody::Start(int windowBits) {
    if (m_started) inflateEnd(&m_stream);
    m_stream = z_stream{};
    m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
    return m_started;
}

bool CInflatedBody::Take(std::string_view in, std::string& out) {
    if (m_failed) return false;
    if (m_ended || in.empty()) return true;
    if (!m_started) {
        // "deflate" should come with its zlib wrapping; some servers send the bare stream.
        bool wrapped = m_coding == Coding::gzip || (static_cast<unsigned char>(in[0]) & 0x0f) == 8;
        if (!Start(m_coding == Coding::gzip ? 16 + MAX_WBITS : wrapped ? MAX_WBITS : -MAX_WBITS))
            return !(m_failed = true);
    }
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    m_stream.avail_in = static_cast<uInt>(in.size());
    size_t grown = 0;
    char room[16384];
    // Until the input is taken and zlib holds no more text: room left over says both.
    for (;;) {
        m_stream.next_out = reinterpret_cast<Bytef*>(room);
        m_stream.avail_out = sizeof room;
        int result = inflate(&m_stream, Z_NO_FLUSH);
        size_t made = sizeof room - m_stream.avail_out;
        grown += made;
        if (grown > kMaxPieceText || (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR))
            return !(m_failed = true);
        out.append(room, made);
        // Bytes after the stream's end are no text.
        if (result == Z_STREAM_END) m_ended = true;
        if (m_ended || m_stream.avail_out != 0) return true;
    }
}
