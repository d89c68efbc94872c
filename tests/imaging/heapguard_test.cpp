// The scanner program's allocator: a backend's thread stopped by an
// asynchronous cancel in the middle of an allocation never leaves the
// allocator locked (the program would hang at the end of a page).
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ScannerProgramAllocator, ThreadsCancelledWhileAllocatingAreAllJoined)
{
    QProcess stress;
    stress.start(QStringLiteral(HEAPGUARD_STRESS_PATH), {QStringLiteral("1500")});
    ASSERT_TRUE(stress.waitForStarted(30000));
    // Done in a second or two; a thread that died holding the allocator's
    // lock hangs it for good.
    const bool ended = stress.waitForFinished(180000);
    if (!ended) {
        stress.kill();
        stress.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "a cancelled thread left the allocator locked";
    EXPECT_EQ(stress.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stress.exitCode(), 0);
    EXPECT_EQ(stress.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

} // namespace
