// A kernel pipe that moves bytes between two descriptors without copying them through the process
// (splice). Made on first use, so that a connection that never moves data holds no pipe.
#pragma once

#include <chrono>
#include <cstddef>

class CSplicePipe {
  public:
    CSplicePipe() = default;
    ~CSplicePipe();
    CSplicePipe(const CSplicePipe&) = delete;
    CSplicePipe& operator=(const CSplicePipe&) = delete;

    // Moves what fits into the pipe from `fd`, without blocking: the count, 0 at the end of the
    // stream, -1 with errno set (EAGAIN: nothing to read now or the pipe is full).
    long FillFrom(int fd);
    // Moves a part of what the pipe holds to `fd` (up to 16 or 512 KiB, whichever this stream found
    // faster), without blocking: the count, or -1 with errno set.
    long DrainTo(int fd);
    // The pipe has been made (and not released since).
    bool IsOpen() const { return m_read >= 0; }
    // What the pipe holds.
    size_t Buffered() const { return m_buffered; }
    // It takes nothing more until some is drained.
    bool IsFull() const { return m_read >= 0 && m_buffered >= m_capacity; }
    // Drops what the pipe holds and releases it.
    void Release();

  private:
    bool Open();
    void TimeDrained(size_t bytes);
    // The send size: each in turn while the stream's first spans are timed, then the faster.
    size_t DrainChunk() const;

    int m_read = -1;
    int m_write = -1;
    size_t m_buffered = 0;
    size_t m_capacity = 0;
    // Timing of the send sizes on the stream's first bytes.
    int m_probedSpans = 0;
    size_t m_spanBytes = 0;
    std::chrono::steady_clock::time_point m_spanStart;
    double m_bestRate[2] = {0, 0};
};
