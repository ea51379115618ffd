// SPDX-License-Identifier: ISC
//
// relay.hpp - a long stream of names rewritten by a few threads in turn.
//
// Writing a block of output to a file costs the system about as much as
// rewriting the block's names costs the filter, and one thread pays the two
// one after the other.  Here the threads take the blocks in turn.  When its
// turn to read comes, a thread reads a block, keeps its whole lines and
// passes the line left unended on with the turn; it then rewrites its lines
// into output of its own while the next thread reads, and writes that out
// when its turn to write comes, once the blocks before are written.  So
// reading, rewriting and writing overlap, the output is the same bytes in
// the same order as one thread's, and the bytes of a block stay in the
// cache of the processor that reads, rewrites and writes them.
//
// Nothing waits for a block to fill: what a read brings is rewritten and
// written as soon as the blocks before it are, so a program that waits for
// each answer still gets it.  A line too long for a block is followed to
// its end by the thread that met it, holding both turns, as one thread
// would follow it.  The first failure stops every thread at its next turn;
// what was read before a read error is rewritten and written first.

#ifndef DIRWARP_RELAY_HPP
#define DIRWARP_RELAY_HPP

#include <dirwarp/block_io.hpp>
#include <dirwarp/line_stream.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <pthread.h>
#include <sched.h>

namespace dirwarp::prefix_map_detail {

class relay {
  public:
    // The most threads a stream is shared among: past three, the writes,
    // which go one at a time, leave nothing to gain (measured).
    static constexpr unsigned most_threads = 3;

    // How many threads a stream may use here: fewer than two means none
    // should be started.
    static unsigned threads_at_hand()
    {
        cpu_set_t cpus;
        if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
            return 1;
        const auto n = static_cast<unsigned>(CPU_COUNT(&cpus));
        return n < most_threads ? n : most_threads;
    }

    // How many threads the rest of a stream should be shared among, asked
    // once a good part of a block is held (and *asked then set): more than
    // one only where there are processors for them, and not inside a long
    // line, which one thread follows to its end first.
    static unsigned threads_for(const line_reader &in, const line_stream &lines,
                                bool *asked)
    {
        if (*asked || in.end - in.begin < block_size / 4 || lines.inside_line())
            return 1;
        *asked = true;
        return threads_at_hand();
    }

    // Rewrites the rest of standard input by map.  in, lines and out are
    // the caller's, holding the stream so far (not inside a long line);
    // the caller's thread works on them among the others.  Lines end with
    // sep; cut tells whether a NUL byte ends a name.  Returns the first
    // failure, with errno set; in ends at the end of input, or with the
    // read error, once everything read before it is written.
    static failure run(const stream_map &map, line_reader &in,
                       line_stream &lines, out_buffer &out, char sep, bool cut,
                       unsigned threads)
    {
        relay r(map, sep);
        seat first(r, 0, &in, &lines, &out);
        seat *others[most_threads] = {};
        unsigned seats = 1;
        while (seats < threads && seats < most_threads) {
            auto *s = new (std::nothrow) seat(r, seats);
            if (s == nullptr || s->prepare(sep, cut) == 0 || s->start() == 0) {
                delete s;
                break;
            }
            others[seats++] = s;
        }
        r.seats = seats;
        // The seats begin only now that their number is known.
        r.ready.store(true, std::memory_order_release);
        r.ready.notify_all();
        first.take_blocks();
        for (unsigned i = 1; i < seats; ++i) {
            pthread_join(others[i]->thread, nullptr);
            delete others[i];
        }
        in.begin = in.scanned = in.end;
        in.at_eof = r.read_errno == 0;
        in.read_errno = r.read_errno;
        free(r.carry);
        if (r.first != failure::none)
            errno = r.first_errno;
        return r.first;
    }

  private:
    relay(const stream_map &m, char s) : map(m), sep(s) {}

    const stream_map &map;
    const char sep;
    unsigned seats = 1;
    std::atomic<bool> ready{false};
    // Blocks are numbered in the order they are read; each turn holds the
    // number of the block whose turn it is.
    std::atomic<unsigned> read_turn{0};
    std::atomic<unsigned> write_turn{0};
    // These pass from thread to thread with the turn to read.
    char *carry = nullptr; // the line left unended
    size_t carry_len = 0;
    size_t carry_size = 0;
    bool ended = false; // input is at its end, or failed
    int read_errno = 0;
    // The first failure, kept by whoever meets it.
    std::atomic<bool> stop{false};
    std::atomic_flag failing = ATOMIC_FLAG_INIT;
    failure first = failure::none;
    int first_errno = 0;

    // A turn comes a write or a read after the one before, some tens of
    // microseconds, and waking a thread that sleeps takes about as long
    // again, on the path every block waits on: so a turn is looked for
    // this many times, a pause apart (some 100 to 200 microseconds), before
    // the thread sleeps on it (measured).
    static constexpr int looks = 4096;

    static void await(const std::atomic<unsigned> &turn, unsigned block)
    {
        for (int n = 0; n < looks; ++n) {
            if (turn.load(std::memory_order_acquire) == block)
                return;
            pause();
        }
        for (unsigned now = turn.load(std::memory_order_acquire); now != block;
             now = turn.load(std::memory_order_acquire))
            turn.wait(now, std::memory_order_acquire);
    }

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static void pass(std::atomic<unsigned> &turn, unsigned block)
    {
        turn.store(block + 1, std::memory_order_release);
        turn.notify_all();
    }

    void fail(failure f, int err)
    {
        if (!failing.test_and_set()) {
            first = f;
            first_errno = err;
        }
        stop.store(true, std::memory_order_relaxed);
    }

    // Keeps the n bytes at bytes as the line left unended.
    failure keep_carry(const char *bytes, size_t n)
    {
        if (n > carry_size) {
            if (resize_block(&carry, n) == 0)
                return failure::no_memory;
            carry_size = n;
        }
        memcpy(carry, bytes, n);
        carry_len = n;
        return failure::none;
    }

    // One thread's share: its own input, lines and output, or for the
    // caller's thread the caller's.
    struct seat {
        relay &r;
        unsigned index;
        line_reader own_in;
        line_stream own_lines;
        out_buffer own_out;
        line_reader *in;
        line_stream *lines;
        out_buffer *out;
        pthread_t thread{};
        unsigned block = 0; // being worked on
        bool reading = false;
        bool writing = false;

        seat(relay &relay_of, unsigned i, line_reader *caller_in = nullptr,
             line_stream *caller_lines = nullptr,
             out_buffer *caller_out = nullptr)
            : r(relay_of), index(i),
              in(caller_in != nullptr ? caller_in : &own_in),
              lines(caller_lines != nullptr ? caller_lines : &own_lines),
              out(caller_out != nullptr ? caller_out : &own_out)
        {
            out->gate = [](void *self) {
                return static_cast<seat *>(self)->may_write();
            };
            out->gate_arg = this;
        }
        seat(const seat &) = delete;
        seat &operator=(const seat &) = delete;
        ~seat() { out->gate = nullptr; }

        int prepare(char sep, bool cut)
        {
            own_in.sep = sep;
            return own_lines.prepare(sep, cut);
        }

        // Starts the seat's thread, which takes no asynchronous signal:
        // those reach the rest of the program as before.  Returns 0 when
        // no thread can be had.
        int start()
        {
            sigset_t all;
            sigset_t was;
            sigfillset(&all);
            sigdelset(&all, SIGPIPE); // a closed pipe ends the program
            pthread_sigmask(SIG_SETMASK, &all, &was);
            const int made = pthread_create(&thread, nullptr, run_seat, this);
            pthread_sigmask(SIG_SETMASK, &was, nullptr);
            return made == 0 ? 1 : 0;
        }

        static void *run_seat(void *self)
        {
            static_cast<seat *>(self)->take_blocks();
            return nullptr;
        }

        // Waits for the turn to write.  Once the stream has failed
        // before it, nothing more is written: the output stays the part
        // before the failure.
        int may_write()
        {
            take_write_turn();
            if (!r.stop.load(std::memory_order_relaxed))
                return 1;
            errno = EIO; // the failure reported is the first one
            return 0;
        }

        void take_write_turn()
        {
            if (!writing) {
                await(r.write_turn, block);
                writing = true;
            }
        }

        // Every seat-th block from the seat's own on, until the input ends
        // or something fails.
        void take_blocks()
        {
            while (!r.ready.load(std::memory_order_acquire))
                r.ready.wait(false, std::memory_order_acquire);
            for (block = index;; block += r.seats) {
                await(r.read_turn, block);
                reading = true;
                if (r.ended || r.stop.load(std::memory_order_relaxed)) {
                    pass_turns();
                    return;
                }
                if (const failure f = take_block(); f != failure::none)
                    r.fail(f, errno);
                pass_turns();
            }
        }

        // Hands both turns on, the turn to write once the blocks before
        // are written.
        void pass_turns()
        {
            if (reading)
                pass(r.read_turn, block);
            reading = false;
            take_write_turn();
            pass(r.write_turn, block);
            writing = false;
        }

        // Reads the seat's block after the line left unended, hands the
        // turn to read on and rewrites and writes the block's lines.
        failure take_block()
        {
            if (block != 0 && in->hold(r.carry, r.carry_len) == 0)
                return failure::no_memory;
            if (const failure f = read_lines(); f != failure::none)
                return f;
            if (in->end - in->begin >= line_stream::long_line_at &&
                memchr(in->data + in->begin, r.sep, in->end - in->begin) ==
                    nullptr)
                return follow_long_line();
            if (const failure f = cut_at_last_line(); f != failure::none)
                return f;
            pass(r.read_turn, block);
            reading = false;
            if (const failure f = lines->rewrite(r.map, *in, *out);
                f != failure::none)
                return f;
            return out->flush() != 0 ? failure::none : failure::write;
        }

        // Reads until the bytes held have a line end, end their input or
        // make a long line.
        failure read_lines()
        {
            for (;;) {
                const size_t held = in->end - in->begin;
                if (held > 0 &&
                    (memchr(in->data + in->begin, r.sep, held) != nullptr ||
                     held >= line_stream::long_line_at))
                    return failure::none;
                if (in->at_eof || in->read_errno != 0) {
                    r.ended = true;
                    r.read_errno = in->read_errno;
                    in->end_last_line();
                    return failure::none;
                }
                // Blocks of the same size keep the seats' shares even,
                // whatever the buffer grew to for a long line.
                if (const failure f = in->fill(block_size); f != failure::none)
                    return f;
            }
        }

        // Leaves the seat the whole lines held and hands the rest on.
        failure cut_at_last_line()
        {
            const char *from = in->data + in->begin;
            const size_t held = in->end - in->begin;
            const auto *last =
                static_cast<const char *>(memrchr(from, r.sep, held));
            const size_t lines_end =
                last != nullptr ? static_cast<size_t>(last - in->data) + 1
                                : in->begin;
            if (const failure f =
                    r.keep_carry(in->data + lines_end, in->end - lines_end);
                f != failure::none)
                return f;
            in->end = lines_end;
            if (in->scanned > lines_end)
                in->scanned = lines_end;
            return failure::none;
        }

        // A line too long for a block: with both turns held, the seat
        // follows it as one thread would, to its end or the end of input,
        // and hands on what it holds after it.
        failure follow_long_line()
        {
            take_write_turn();
            for (;;) {
                if (const failure f = lines->rewrite(r.map, *in, *out);
                    f != failure::none)
                    return f;
                // Done once the line has ended and what is held after it
                // is no long line of its own (whose match the bytes held
                // may not decide yet, if a key is longer).
                const bool input_ends = in->at_eof || in->read_errno != 0;
                if (!lines->inside_line() && !input_ends &&
                    in->end - in->begin < line_stream::long_line_at)
                    break;
                if (in->end_last_line())
                    continue;
                if (input_ends) {
                    r.ended = true;
                    r.read_errno = in->read_errno;
                    if (const failure f = lines->end_input(*out);
                        f != failure::none)
                        return f;
                    break;
                }
                if (out->flush() == 0)
                    return failure::write;
                if (const failure f = in->fill(); f != failure::none)
                    return f;
            }
            if (const failure f =
                    r.keep_carry(in->data + in->begin, in->end - in->begin);
                f != failure::none)
                return f;
            in->begin = in->scanned = in->end;
            return out->flush() != 0 ? failure::none : failure::write;
        }
    };
};

} // namespace dirwarp::prefix_map_detail

#endif
