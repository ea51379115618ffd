// SPDX-License-Identifier: ISC
//
// writer_test.cpp - blocks handed to the writer thread come out whole and
// in order, a write that fails is told once and nothing is written after
// it, and a buffer writes itself again once detached.

#include <dirwarp/block_io.hpp>
#include <dirwarp/block_writer.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace stream = dirwarp::stream;

std::string contents(int fd)
{
    std::string bytes;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n = 0; (n = read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

// More blocks than the ring holds, text longer than a block (which goes
// straight out, after the blocks before it) and a flush of nothing.
TEST(BlockWriter, WritesEveryBlockInOrder)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    std::string want;
    {
        stream::block_writer writer;
        stream::out_buffer out;
        out.fd = fileno(file);
        ASSERT_EQ(writer.start(out.fd), 1);
        writer.attach(out);
        for (int i = 0; i < 4000; ++i) {
            const std::string line =
                std::to_string(i) + "/" +
                std::string(static_cast<size_t>(i % 97), 'x') + "\n";
            want += line;
            ASSERT_EQ(out.put_text(line), stream::failure::none);
            if (i % 500 == 0) {
                ASSERT_EQ(out.flush(), 1);
            }
            if (i == 1000) {
                const std::string big(3 * stream::block_size, 'b');
                want += big;
                ASSERT_EQ(out.put(big.data(), big.size()),
                          stream::failure::none);
            }
        }
        ASSERT_EQ(out.flush(), 1);
        ASSERT_EQ(out.flush_all(), 1);
        ASSERT_EQ(writer.detach(out), 1);
        ASSERT_EQ(out.put_text("after\n"), stream::failure::none);
        want += "after\n";
        ASSERT_EQ(out.flush(), 1);
    }
    EXPECT_EQ(contents(fileno(file)), want);
    fclose(file);
}

// A descriptor open for reading only: the first hand-over that meets the
// failure tells it, and so does every one after.
TEST(BlockWriter, AFailedWriteIsToldAndEndsTheWriting)
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    stream::block_writer writer;
    stream::out_buffer out;
    ASSERT_EQ(writer.start(fd), 1);
    writer.attach(out);
    ASSERT_EQ(out.put_text("a\n"), stream::failure::none);
    int ok = 1;
    for (int i = 0; i < 10 && ok == 1; ++i) {
        ASSERT_EQ(out.put_text("b\n"), stream::failure::none);
        errno = 0;
        ok = out.flush_all();
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(errno, EBADF);
    ASSERT_EQ(out.put_text("c\n"), stream::failure::none);
    errno = 0;
    EXPECT_EQ(out.flush(), 0);
    EXPECT_EQ(errno, EBADF);
    writer.stop();
    close(fd);
}

} // namespace
