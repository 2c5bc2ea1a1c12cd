// A file in memory, for building object messages and for copying records through their image.
#pragma once

#include <string>

#include "platform/File.h"

class CMemFile : public CFile {
  public:
    CMemFile() = default;
    // Reads `bytes` from the start.
    explicit CMemFile(std::string bytes) : m_data(std::move(bytes)) {}

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekPosition from) override;
    uint64_t GetLength() const override { return m_data.size(); }
    uint64_t GetPosition() const override { return m_pos; }
    void Flush() override {}
    void Close() override {}
    void Abort() override {}

    const std::string& Bytes() const { return m_data; }
    std::string Detach();

  private:
    std::string m_data;
    size_t m_pos = 0;
};
