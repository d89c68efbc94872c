/*
 * Runs the current Google Test case again in a fresh copy of the test binary, chosen with a
 * --gtest_filter of suite and name, and sets an environment marker so that inChild() lets the
 * child run the test body instead of starting another child. The parent waits up to limitSeconds
 * for the child. It kills a child that hangs and runs it again until wedgedAttempts hangs. It then
 * turns the child's exit status and merged output into failures of the parent test.
 */
#include "sanechild.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <iostream>

namespace sanechild {

namespace {
// Only the presence of this variable marks the child, not its value; the parent sets it to 1
// before each start.
const char *const marker = "NUVRA_SANE_CHILD";
}

bool inChild()
{
    return qEnvironmentVariableIsSet(marker);
}

void runCurrentTestInChild()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    const QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                      QString::fromUtf8(test->name()));
    // A child that wedges inside the backend is run once more, and the log
    // says so; a child that fails is never run again.
    QProcess child;
    QString output;
    // The loop ends only by break, when a child finishes, or by return, after wedgedAttempts
    // hangs: with 2, the first hang is logged and run again, and the second hang is a failure.
    for (int attempt = 1;; ++attempt) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
        // The child runs exactly this test once and writes no report of its own.
        for (const char *variable : {"GTEST_OUTPUT", "GTEST_REPEAT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
                                     "GTEST_SHARD_STATUS_FILE", "GTEST_ALSO_RUN_DISABLED_TESTS"})
            env.remove(QString::fromLatin1(variable));
        child.setProcessEnvironment(env);
        // Merging stderr into stdout keeps everything the child printed in one stream, so both the
        // failure reports and the OK check below see all of it.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")});
        ASSERT_TRUE(child.waitForStarted(30000)) << "the child for " << name.toStdString() << " did not start";
        const bool finished = child.waitForFinished(limitSeconds * 1000);
        if (!finished) {
            // After the kill the process is waited for again, so that the readAll below collects
            // what the child wrote before it died, before the next attempt starts the same object.
            child.kill();
            child.waitForFinished(10000);
        }
        output = QString::fromLocal8Bit(child.readAll());
        if (finished)
            break;
        if (attempt == wedgedAttempts) {
            ADD_FAILURE() << name.toStdString() << " hung " << attempt << " times (killed after " << limitSeconds
                          << " s each, the SANE backend wedged); its last output:\n"
                          << output.toStdString();
            return;
        }
        std::cerr << "[ sane ] " << name.toStdString() << " wedged in the SANE test backend (killed after "
                  << limitSeconds << " s); running it once more. Its output:\n"
                  << output.toStdString() << std::endl;
    }
    // Reached only with a finished child; a crash or a nonzero exit code, which a failed test in
    // the child gives, becomes a failure here.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << name.toStdString() << " failed in its child process (exit code " << child.exitCode()
                      << (child.exitStatus() == QProcess::CrashExit ? ", crashed" : "") << "); its output:\n"
                      << output.toStdString();
        return;
    }
    // A filter that matched nothing also ends well: make sure the test ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + name))
        << name.toStdString() << " did not run in its child process; its output:\n"
        << output.toStdString();
}

} // namespace sanechild
