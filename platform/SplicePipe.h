// A stream of bytes moved between two descriptors through a kernel pipe without copying them
// through the process (splice). The pipe comes from the thread's pool (CPipePool) when bytes enter
// it and goes back once it is empty: a stream holds one only while its receiver has not taken
// everything, so an idle connection holds none.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/PipePool.h"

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
    // The stream holds a pipe now (bytes wait in it).
    bool HoldsPipe() const { return m_pipe.read >= 0; }
    // Bytes have entered the pipe at least once: the stream is a bulk one.
    bool HasCarried() const { return m_carried; }
    // What the pipe holds.
    size_t Buffered() const { return m_buffered; }
    // It takes nothing more until some is drained.
    bool IsFull() const { return m_pipe.read >= 0 && m_buffered >= m_pipe.capacity; }
    // Drops what the pipe holds and releases it.
    void Release();

  private:
    // Back to the pool once empty.
    void GiveBackIfEmpty();
    void TimeDrained(size_t bytes);
    // The send size: each in turn while the stream's first spans are timed, then the faster.
    size_t DrainChunk() const;

    CPipePool::Pipe m_pipe;
    size_t m_buffered = 0;
    bool m_carried = false;
    // Timing of the send sizes on the stream's first bytes.
    int m_probedSpans = 0;
    size_t m_spanBytes = 0;
    std::chrono::steady_clock::time_point m_spanStart;
    double m_bestRate[2] = {0, 0};
};
