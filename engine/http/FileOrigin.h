// A local file as an origin: the answer's header, then the file piece by piece as fast as the
// browser takes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/http/HttpOrigin.h"

class CFileOrigin final : public IHttpOrigin {
  public:
    // `fd`: the file, open for reading and owned from here on; `header`: the whole answer header,
    // which states `length`.
    CFileOrigin(int fd, int64_t length, std::string header)
        : m_fd(fd), m_left(length), m_header(std::move(header)) {}
    ~CFileOrigin() override;
    CFileOrigin(const CFileOrigin&) = delete;
    CFileOrigin& operator=(const CFileOrigin&) = delete;

    void Open(IHttpAnswerSink& transaction) override;
    void Resume() override;
    void RelayRest() override {}
    void Finish(bool) override {}
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override { return {}; }

  private:
    std::string ReadPiece();

    int m_fd;
    int64_t m_left;  // a file that grows meanwhile gives no more than its header said
    std::string m_header;
    IHttpAnswerSink* m_transaction = nullptr;
};
