// SPDX-License-Identifier: ISC
//
// dirwarp-strings as a coprocess: each answer arrives while the tool waits
// for the next name.

#include "coprocess.hpp"

#include <poll.h>

namespace {

class Coprocess : public CoprocessTest {
  protected:
    void SetUp() override { start({DIRWARP_STRINGS, "-"}, {}); }
};

TEST_F(Coprocess, AnswersEachNameBeforeTheNextArrives)
{
    send("/x=/a\n");
    send("/a/1\n");
    EXPECT_EQ(answer(), "/x/1\n");
    send("/b\n");
    EXPECT_EQ(answer(), "/b\n");
    send("/a\n/a/2\n");
    EXPECT_EQ(answer(), "/x\n");
    EXPECT_EQ(answer(), "/x/2\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Coprocess, ALastNameWithoutNewlineComesAtTheEnd)
{
    send("/x=/a\n/a/b");
    pollfd p{out_, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the name is not complete yet";
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(answer(), "/x/b\n");
}

} // namespace
