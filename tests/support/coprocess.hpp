// SPDX-License-Identifier: ISC
//
// coprocess.hpp - a tool run with pipes on both sides, for tests that send
// it input a piece at a time and wait for each answer.

#ifndef DIRWARP_TESTS_COPROCESS_HPP
#define DIRWARP_TESTS_COPROCESS_HPP

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

class CoprocessTest : public testing::Test {
  protected:
    // Starts argv[0] with argv and the environment env (NAME=VALUE).
    void start(const std::vector<std::string> &argv,
               const std::vector<std::string> &env);
    void TearDown() override;

    void send(const std::string &text) const;
    // What the tool writes up to end, or what it wrote when ten seconds
    // passed without more (the tool sat on its output).
    [[nodiscard]] std::string answer(char end = '\n') const;
    // Closes the tool's input and returns its exit status.
    int finish();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

#endif
