// SPDX-License-Identifier: ISC
//
// main.cpp - dirwarp-launch, the compiler launcher: a program of its own
// because Cargo's RUSTC_WRAPPER and CMake's launchers name one program,
// and because a compiler call must not pay for loading what dirwarp-map
// links for scan.

#include "launch/launch.hpp"

int main(int argc, char **argv)
{
    return dirwarp::tool::launch::launch_main(argc, argv);
}
