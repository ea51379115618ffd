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
// would follow it.  The first failure stops every thread at its next turn,
// and nothing is written after it; what was read before a read error is
// rewritten and written first.
//
// What a thread does with its block is the Work of a stream (relay_work
// below): the strings rule's here (line_work), the paths rule's in
// dirwarp-map.  The tools' strings rule no longer shares its stream so:
// its work costs less than the writes, and one thread does it while a
// writer thread writes (block_writer.hpp); only apply's paths rule, whose
// work a name costs more, takes the relay.

#ifndef DIRWARP_RELAY_HPP
#define DIRWARP_RELAY_HPP

#include <dirwarp/block_io.hpp>
#include <dirwarp/line_stream.hpp>

#include <atomic>
#include <cerrno>
#include <concepts>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <pthread.h>
#include <sched.h>

namespace dirwarp::stream {

// How many threads the rest of a stream should be shared among, asked once
// a good part of a block is held (and *asked then set) and not inside a
// long line, which one thread follows to its end first: more than one
// only where there are processors for them.  Past three, the writes, which
// go one at a time, leave nothing to gain and a fourth thread made a
// stream by a small map slower; a large map's index costs more a block
// than its write, and four threads rewrite it the fastest (measured).
inline unsigned relay_threads(size_t held, bool inside_long_line,
                              bool large_map, bool *asked)
{
    if (*asked || held < block_size / 4 || inside_long_line)
        return 1;
    *asked = true;
    const unsigned most = large_map ? 4 : 3;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    const auto n = static_cast<unsigned>(CPU_COUNT(&cpus));
    return n < most ? n : most;
}

// One thread's share of a stream, which the relay hands blocks in turn.
// Those that can fail return a failure, with errno set.
template <typename W>
concept relay_work = requires(W &w, const W &held_by, const char *bytes,
                              size_t n, bool *ended, int (*gate)(void *),
                              void *arg)
{
    // How long a line held without its end is long.
    {
        W::long_line_at
        } -> std::convertible_to<size_t>;
    // Starts a block with the n bytes of the line left unended; 0 when no
    // storage can be had.
    {
        w.hold(bytes, n)
        } -> std::same_as<int>;
    // Reads once, at most relay_block bytes.
    {
        w.fill()
        } -> std::same_as<failure>;
    // The bytes held, and whether they hold a line end.
    {
        held_by.held()
        } -> std::convertible_to<size_t>;
    {
        held_by.has_end()
        } -> std::same_as<bool>;
    // Whether input has ended or failed, and the read's error if it failed.
    {
        held_by.input_ended()
        } -> std::same_as<bool>;
    {
        held_by.read_error()
        } -> std::same_as<int>;
    // Ends a last line without its line end, at the end of input.
    w.end_last_line();
    // Keeps the whole lines held and gives back the rest.
    {
        w.cut()
        } -> std::same_as<std::string_view>;
    // Rewrites and puts out the whole lines held.
    {
        w.rewrite()
        } -> std::same_as<failure>;
    // One thread's loop to the end of a long line (*ended set when input
    // ended first), after which rest() is what is held.
    {
        w.follow_long_line(ended)
        } -> std::same_as<failure>;
    {
        w.rest()
        } -> std::same_as<std::string_view>;
    // Writes out what is put out, each write first through gate(arg).
    {
        w.flush()
        } -> std::same_as<failure>;
    w.set_gate(gate, arg);
};

template <relay_work Work> class relay {
  public:
    // The most threads a stream is shared among.
    static constexpr unsigned most_threads = 4;

    // Rewrites the rest of standard input with first, the caller's Work,
    // holding the stream so far (not inside a long line), on the caller's
    // thread, and up to threads - 1 more Works that make() gives (nullptr
    // when it cannot), each on a thread of its own.  Returns the first
    // failure, with errno set, and in *read_errno the error that ended the
    // input, if one did, once everything read before it is written.
    template <typename Make>
    static failure run(Work &first, Make &&make, unsigned threads,
                       int *read_errno)
    {
        relay r;
        seat own(r, 0, first);
        seat *others[most_threads] = {};
        unsigned seats = 1;
        while (seats < threads && seats < most_threads) {
            Work *w = make();
            auto *s =
                w != nullptr ? new (std::nothrow) seat(r, seats, *w) : nullptr;
            if (s == nullptr || s->start() == 0) {
                delete s;
                delete w;
                break;
            }
            others[seats++] = s;
        }
        r.seats = seats;
        // The seats begin only now that their number is known.
        r.ready.store(true, std::memory_order_release);
        r.ready.notify_all();
        own.take_blocks();
        for (unsigned i = 1; i < seats; ++i) {
            pthread_join(others[i]->thread, nullptr);
            Work *w = &others[i]->work;
            delete others[i];
            delete w;
        }
        // The caller's Work no longer waits on turns, so it keeps no
        // address of this frame (which the analyzer does not follow); the
        // other Works are gone.
        first.set_gate(nullptr, nullptr);
        free(r.carry);
        *read_errno = r.read_errno;
        if (r.first != failure::none)
            errno = r.first_errno;
        return r.first; // NOLINT(clang-analyzer-core.StackAddressEscape)
    }

  private:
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
    // The first failure, kept by whoever meets it; stop is set after it,
    // so that a thread that sees stop sees the failure too.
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
            stop.store(true, std::memory_order_release);
        }
    }

    // Keeps bytes as the line left unended.
    failure keep_carry(std::string_view bytes)
    {
        if (bytes.size() > carry_size) {
            if (resize_block(&carry, bytes.size()) == 0)
                return failure::no_memory;
            carry_size = bytes.size();
        }
        if (!bytes.empty())
            memcpy(carry, bytes.data(), bytes.size());
        carry_len = bytes.size();
        return failure::none;
    }

    // One thread's share of the stream: its Work and where it stands.
    struct seat {
        relay &r;
        unsigned index;
        Work &work;
        pthread_t thread{};
        unsigned block = 0; // being worked on
        bool reading = false;
        bool writing = false;

        seat(relay &relay_of, unsigned i, Work &w)
            : r(relay_of), index(i), work(w)
        {
            work.set_gate(
                [](void *self) {
                    return static_cast<seat *>(self)->may_write();
                },
                this);
        }
        seat(const seat &) = delete;
        seat &operator=(const seat &) = delete;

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

        // Waits for the turn to write.  Once the stream has failed before
        // it, nothing more is written: the output stays the part before
        // the failure.
        int may_write()
        {
            take_write_turn();
            if (!r.stop.load(std::memory_order_acquire))
                return 1;
            errno = r.first_errno; // the failure reported is the first one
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
                if (r.ended || r.stop.load(std::memory_order_acquire)) {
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
            if (block != 0 && work.hold(r.carry, r.carry_len) == 0)
                return failure::no_memory;
            if (const failure f = read_lines(); f != failure::none)
                return f;
            if (!work.has_end())
                return follow_long_line();
            if (const failure f = r.keep_carry(work.cut()); f != failure::none)
                return f;
            pass(r.read_turn, block);
            reading = false;
            if (const failure f = work.rewrite(); f != failure::none)
                return f;
            return work.flush();
        }

        // Reads until the bytes held have a line end, end their input or
        // make a long line.
        failure read_lines()
        {
            for (;;) {
                if (work.held() > 0 &&
                    (work.has_end() || work.held() >= Work::long_line_at))
                    return failure::none;
                if (work.input_ended()) {
                    r.ended = true;
                    r.read_errno = work.read_error();
                    work.end_last_line();
                    return failure::none;
                }
                if (const failure f = work.fill(); f != failure::none)
                    return f;
            }
        }

        // A line too long for a block, or a last one: with both turns
        // held, the seat follows it as one thread would, to its end or the
        // end of input, and hands on what it holds after it.
        failure follow_long_line()
        {
            take_write_turn();
            bool input_ended = false;
            if (const failure f = work.follow_long_line(&input_ended);
                f != failure::none)
                return f;
            if (input_ended) {
                r.ended = true;
                r.read_errno = work.read_error();
            }
            if (const failure f = r.keep_carry(work.rest()); f != failure::none)
                return f;
            return work.flush();
        }
    };
};

// The strings rule's share of a stream: a line_reader, a line_stream and
// an out_buffer, the caller's or a thread's own.
class line_work {
  public:
    static constexpr size_t long_line_at = line_stream::long_line_at;

    // How many threads the rest of the stream held by in and lines should
    // be shared among (relay_threads).
    static unsigned threads_for(const stream_map &map, const line_reader &in,
                                const line_stream &lines, bool *asked)
    {
        return relay_threads(in.end - in.begin, lines.inside_line(),
                             !map.is_small(), asked);
    }

    // Rewrites the rest of standard input by map, with in, lines and out,
    // the caller's, and as many threads more as there are, up to threads
    // in all.  Lines end with sep; cut tells whether a NUL byte ends a
    // name.  Returns the first failure, with errno set; in ends at the end
    // of input, or with the read error, once everything read before it is
    // written.
    static failure run(const stream_map &map, line_reader &in,
                       line_stream &lines, out_buffer &out, char sep, bool cut,
                       unsigned threads)
    {
        line_work first(map, sep, &in, &lines, &out);
        int read_errno = 0;
        const failure f = relay<line_work>::run(
            first,
            [&]() -> line_work * {
                auto *w = new (std::nothrow) line_work(map, sep);
                if (w != nullptr && w->own_lines.prepare(sep, cut) == 0) {
                    delete w;
                    return nullptr;
                }
                return w;
            },
            threads, &read_errno);
        in.begin = in.scanned = in.end;
        in.at_eof = read_errno == 0;
        in.read_errno = read_errno;
        return f;
    }

    line_work(const stream_map &m, char sep, line_reader *caller_in = nullptr,
              line_stream *caller_lines = nullptr,
              out_buffer *caller_out = nullptr)
        : map(m), in(caller_in != nullptr ? caller_in : &own_in),
          lines(caller_lines != nullptr ? caller_lines : &own_lines),
          out(caller_out != nullptr ? caller_out : &own_out)
    {
        own_in.sep = sep;
        (void)out->reserve(relay_block);
    }
    line_work(const line_work &) = delete;
    line_work &operator=(const line_work &) = delete;
    ~line_work() = default;

    void set_gate(int (*gate)(void *), void *arg)
    {
        out->gate = gate;
        out->gate_arg = arg;
    }

    int hold(const char *bytes, size_t n)
    {
        return in->hold(bytes, n, relay_block);
    }

    // Blocks of the same size keep the seats' shares even, whatever the
    // buffer grew to for a long line.
    failure fill() { return in->fill(relay_block); }

    [[nodiscard]] size_t held() const { return in->held().size(); }
    [[nodiscard]] bool has_end() const { return in->has_end(); }
    [[nodiscard]] bool input_ended() const { return in->input_ended(); }
    [[nodiscard]] int read_error() const { return in->read_errno; }
    void end_last_line() { in->end_last_line(); }

    std::string_view cut() { return in->cut(); }

    failure rewrite() { return lines->rewrite(map, *in, *out); }

    failure flush()
    {
        return out->flush() != 0 ? failure::none : failure::write;
    }

    // Follows a long line to its end, or to the end of input (and
    // *input_ended then set), as one thread's loop would.
    failure follow_long_line(bool *input_ended)
    {
        for (;;) {
            if (const failure f = rewrite(); f != failure::none)
                return f;
            // Done once the line has ended and what is held after it is
            // no long line of its own (whose match the bytes held may not
            // decide yet, if a key is longer).
            const bool ends = this->input_ended();
            if (!lines->inside_line() && !ends && held() < long_line_at)
                return failure::none;
            if (in->end_last_line())
                continue;
            if (ends) {
                *input_ended = true;
                return lines->end_input(*out);
            }
            if (const failure f = flush(); f != failure::none)
                return f;
            if (const failure f = in->fill(); f != failure::none)
                return f;
        }
    }

    // What is held after a long line, handed on; the seat then starts
    // afresh.
    std::string_view rest()
    {
        const std::string_view bytes = in->held();
        in->drop_held();
        return bytes;
    }

  private:
    const stream_map &map;
    line_reader own_in;
    line_stream own_lines;
    out_buffer own_out;
    line_reader *in;
    line_stream *lines;
    out_buffer *out;
};

} // namespace dirwarp::stream

#endif
