// Tests that drive the SANE test backend run in a child copy of the test
// binary, one test per child, under a time limit. The backend stops its reader
// thread with an asynchronous cancel (at the end of every frame and on
// sane_cancel()), which now and then leaves the process wedged in the
// allocator; in a child that becomes a failure with the child's output instead
// of a test binary that never ends. A child that wedges is run once more,
// with a note in the log; a child that fails is never run again.
//
//     TEST(ScanDevice, Something)
//     {
//         RUN_IN_SANE_CHILD();
//         ... the test, run in the child only ...
//     }
#pragma once

namespace sanechild {

// Seconds a child may take before it is killed and the test fails.
constexpr int limitSeconds = 120;
// Times a test is run while its child wedges, before the test fails.
constexpr int wedgedAttempts = 2;

// True in the child process.
bool inChild();
// Runs the current test in a child and reports its failures (or its hang) as
// failures of this test.
void runCurrentTestInChild();

} // namespace sanechild

#define RUN_IN_SANE_CHILD()                    \
    do {                                       \
        if (!sanechild::inChild()) {           \
            sanechild::runCurrentTestInChild(); \
            return;                            \
        }                                      \
    } while (false)
