/*
 * Reads and writes at a position in a string that grows as needed; seeking beyond its end is
 * allowed.
 */
#include "platform/MemFile.h"

#include <cerrno>
#include <cstring>

size_t CMemFile::Read(void* buffer, size_t count) {
    size_t n = m_pos < m_data.size() ? std::min(count, m_data.size() - m_pos) : 0;
    memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void CMemFile::Write(const void* buffer, size_t count) {
    // Fills the gap left by a seek past the end with zero bytes.
    if (m_pos > m_data.size()) m_data.resize(m_pos);
    // Writing 4 bytes at position 3 of 5 overwrites 2 and appends 2, giving 7.
    size_t overlap = std::min(count, m_data.size() - m_pos);
    m_data.replace(m_pos, overlap, static_cast<const char*>(buffer), count);
    m_pos += count;
}

uint64_t CMemFile::Seek(int64_t offset, SeekPosition from) {
    int64_t base = from == begin     ? 0
                   : from == current ? static_cast<int64_t>(m_pos)
                                     : static_cast<int64_t>(m_data.size());
    if (base + offset < 0) CFileException::ThrowOsError(EINVAL, m_strFileName);
    m_pos = static_cast<size_t>(base + offset);
    return m_pos;
}

std::string CMemFile::Detach() {
    m_pos = 0;
    return std::move(m_data);
}
