#include "imaging/scanprotocol.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace scanprotocol;

namespace {

class SocketPair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    void TearDown() override
    {
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }
    int ends[2] = {-1, -1};
};

// A message that is already there when the wait's limit has passed is read,
// not taken for silence: the reading thread may have been kept from running
// on a busy machine until then.
TEST_F(SocketPair, MessageSentInTimeIsReadPastTheLimit)
{
    const QByteArray payload(1000, 'x');
    struct Case {
        int limitMs;
        bool stoppable;
    };
    const Case cases[] = {{0, false}, {0, true}};
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(++row);
        ASSERT_TRUE(writeMessage(ends[0], Message::Data, payload));
        Message type{};
        QByteArray got;
        const auto never = [] { return false; };
        EXPECT_EQ(readMessage(ends[1], type, got, c.limitMs, c.stoppable ? std::function<bool()>(never) : nullptr),
                  ReadResult::Ok);
        EXPECT_EQ(type, Message::Data);
        EXPECT_EQ(got, payload);
    }
}

TEST_F(SocketPair, SilenceEndsTheWaitAtItsLimit)
{
    Message type{};
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(readMessage(ends[1], type, got, 0), ReadResult::TimedOut);
    EXPECT_EQ(readMessage(ends[1], type, got, 150, [] { return false; }), ReadResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 150);
    ::close(ends[0]);
    ends[0] = -1;
    EXPECT_EQ(readMessage(ends[1], type, got, 1000), ReadResult::Closed);
}

} // namespace
