// A gzip or deflate answer body undone as it passes, for the page scanner to read. Each piece may
// grow only so far: past that (a decompression bomb) or on bad data the body is unreadable.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

class CInflatedBody {
  public:
    // The text one piece may give.
    static constexpr size_t kMaxPieceText = 16 << 20;

    enum class Coding { gzip, deflate };
    explicit CInflatedBody(Coding coding);
    ~CInflatedBody();
    CInflatedBody(const CInflatedBody&) = delete;
    CInflatedBody& operator=(const CInflatedBody&) = delete;

    // The next bytes of the body: their text is appended to `out`. False when the body cannot be read.
    bool Take(std::string_view in, std::string& out);

  private:
    bool Start(int windowBits);

    z_stream m_stream{};
    Coding m_coding;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
};
