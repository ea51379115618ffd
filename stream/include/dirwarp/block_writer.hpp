// SPDX-License-Identifier: ISC
//
// block_writer.hpp - output blocks written by a thread of their own while
// the stream goes on with the next ones.
//
// Writing a block into a file costs the system about as much as the
// filter's work on the names that filled it; on one thread the two add up.
// Here the filter hands each block it has filled to a writer thread and
// goes on in a free one: a few blocks make a ring, so that the work waits
// only when the writer is that many blocks behind.  Both sides sleep while
// they wait (nothing spins: on a busy machine a spinning thread takes a
// processor from the one it waits for), and the writer is started only
// when the process may run on two processors or more.
//
// The blocks are written in the order handed, each whole; the first
// failure to write is kept, nothing is written after it, and the next
// hand-over or drain tells it.  A partial block handed over before a read
// that may block is written at once, so a program that waits for each
// answer gets it.

#ifndef DIRWARP_BLOCK_WRITER_HPP
#define DIRWARP_BLOCK_WRITER_HPP

#include <dirwarp/block_io.hpp>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include <pthread.h>
#include <sched.h>

namespace dirwarp::stream {

// Whether the process may run on two processors or more.
inline bool two_processors()
{
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 &&
           CPU_COUNT(&cpus) >= 2;
}

class block_writer {
  public:
    // Starts the thread and makes out hand it its blocks, once a stream
    // holds a good part of a block after a read (and *asked then set), not
    // inside a long line, which the work follows on its own first, where
    // the process may run on two processors.  A stream that stays short,
    // or answers a program name by name, keeps writing by itself.
    void start_for(out_buffer &out, size_t held, bool inside_long_line,
                   bool *asked)
    {
        if (*asked || held < block_size / 4 || inside_long_line)
            return;
        *asked = true;
        if (two_processors() && start(out.fd) != 0)
            attach(out);
    }

    // Blocks handed over and not yet written, at most.
    static constexpr unsigned depth = 2;

    block_writer() = default;
    block_writer(const block_writer &) = delete;
    block_writer &operator=(const block_writer &) = delete;
    ~block_writer() { stop(); }

    // Starts the thread that writes to fd, which takes no asynchronous
    // signal.  Returns 0 when no thread can be had: the caller then
    // writes itself.
    int start(int out_fd)
    {
        fd = out_fd;
        sigset_t all;
        sigset_t was;
        sigfillset(&all);
        sigdelset(&all, SIGPIPE); // a closed pipe ends the program
        pthread_sigmask(SIG_SETMASK, &all, &was);
        const int made = pthread_create(&thread, nullptr, run, this);
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
        running = made == 0;
        return running ? 1 : 0;
    }

    [[nodiscard]] bool started() const { return running; }

    // Makes out hand its blocks to this writer.
    void attach(out_buffer &out)
    {
        out.hand_arg = this;
        out.hand = [](void *self, char **data, size_t used, size_t *size) {
            return static_cast<block_writer *>(self)->hand(data, used, size);
        };
        out.written = [](void *self) {
            return static_cast<block_writer *>(self)->drain();
        };
    }

    // Makes out write its blocks itself again, once all handed over is
    // written.  Returns 0 with errno set when a write failed.
    int detach(out_buffer &out)
    {
        out.hand = nullptr;
        out.written = nullptr;
        out.hand_arg = nullptr;
        return drain();
    }

    // Hands the used bytes of the block *data of *size bytes (and the
    // slack) to be written, and puts a free block in its place, waiting
    // for one when depth blocks wait to be written.  Returns 0 with errno
    // set once a write has failed (the block is then dropped), or when no
    // storage can be had for a block (ENOMEM).
    int hand(char **data, size_t used, size_t *size)
    {
        pthread_mutex_lock(&lock);
        while (queued == depth && failed == 0)
            pthread_cond_wait(&freed, &lock);
        if (failed == 0 && used > 0) {
            queue[(first + queued) % depth] = {*data, used, *size};
            ++queued;
            pthread_cond_signal(&filled);
            *data = nullptr;
        }
        const int err = failed;
        block fresh{};
        if (*data == nullptr && spare_count > 0)
            fresh = spares[--spare_count];
        pthread_mutex_unlock(&lock);
        if (err != 0) {
            errno = err;
            return 0;
        }
        if (*data != nullptr)
            return 1; // nothing handed: the block stays
        if (fresh.data == nullptr) {
            fresh.size = *size;
            fresh.data = static_cast<char *>(malloc(fresh.size + slack));
            if (fresh.data == nullptr) {
                errno = ENOMEM;
                return 0;
            }
        }
        *data = fresh.data;
        *size = fresh.size;
        return 1;
    }

    // Waits until every block handed over is written.  Returns 0 with
    // errno set when a write failed.
    int drain()
    {
        pthread_mutex_lock(&lock);
        while ((queued > 0 || writing) && failed == 0)
            pthread_cond_wait(&freed, &lock);
        const int err = failed;
        pthread_mutex_unlock(&lock);
        if (err == 0)
            return 1;
        errno = err;
        return 0;
    }

    // Writes what is handed over, then ends the thread.
    void stop()
    {
        if (!running)
            return;
        pthread_mutex_lock(&lock);
        closing = true;
        pthread_cond_signal(&filled);
        pthread_mutex_unlock(&lock);
        pthread_join(thread, nullptr);
        running = false;
        for (unsigned i = 0; i < spare_count; ++i)
            free(spares[i].data);
        spare_count = 0;
    }

  private:
    struct block {
        char *data;
        size_t used;
        size_t size;
    };

    int fd = -1;
    pthread_t thread{};
    bool running = false;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t filled = PTHREAD_COND_INITIALIZER;
    pthread_cond_t freed = PTHREAD_COND_INITIALIZER;
    block queue[depth] = {};
    unsigned first = 0;  // of the blocks queued
    unsigned queued = 0; // blocks waiting to be written
    bool writing = false;
    bool closing = false;
    int failed = 0; // errno of the first failed write
    // Written blocks for the work to fill again: the queue's and the one
    // being written, and the one the work holds.
    block spares[depth + 2] = {};
    unsigned spare_count = 0;

    static void *run(void *self)
    {
        static_cast<block_writer *>(self)->write_blocks();
        return nullptr;
    }

    void write_blocks()
    {
        pthread_mutex_lock(&lock);
        for (;;) {
            while (queued == 0 && !closing)
                pthread_cond_wait(&filled, &lock);
            if (queued == 0)
                break;
            const block b = queue[first];
            first = (first + 1) % depth;
            --queued;
            writing = true;
            const bool write = failed == 0;
            pthread_mutex_unlock(&lock);
            const int ok = write ? write_all(fd, b.data, b.used) : 1;
            const int err = errno;
            pthread_mutex_lock(&lock);
            writing = false;
            if (ok == 0 && failed == 0)
                failed = err != 0 ? err : EIO;
            spares[spare_count++] = b;
            pthread_cond_signal(&freed);
        }
        pthread_mutex_unlock(&lock);
    }
};

} // namespace dirwarp::stream

#endif
