// Empty kernel pipes kept by a thread for its relays. A relay takes one while bytes move and gives
// it back once it is empty, so a connection that moves nothing holds none; a pipe is made (two
// system calls, two more to close it) only when the thread's pool has none left.
#pragma once

#include <cstddef>
#include <vector>

class CPipePool {
  public:
    // Pipes a thread keeps between uses: enough for the passes of its relays, which run one at a
    // time; what more its connections hold while their receivers are slow is closed once drained.
    static constexpr size_t kKept = 2;

    struct Pipe {
        int read = -1;
        int write = -1;
        size_t capacity = 0;
    };

    // A pipe from the calling thread's pool, or a new one; false (errno set) when none could be
    // made.
    static bool Take(Pipe& pipe);
    // Gives back to the calling thread's pool a pipe that holds nothing; kept, or closed when the
    // pool is full.
    static void Give(Pipe& pipe);
    // Closes a pipe, dropping what it holds.
    static void Close(Pipe& pipe);
    // Pipes the calling thread keeps now.
    static size_t KeptHere();
    // Closes the pipes the calling thread keeps: a thread that stays idle holds none.
    static void ReleaseHere();

    ~CPipePool();

  private:
    static bool Make(Pipe& pipe);

    std::vector<Pipe> m_kept;
};
