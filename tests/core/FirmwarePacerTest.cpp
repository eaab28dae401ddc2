#include "session/FirmwarePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Runs the pacer as the session's tick does, at the given tick times
    (milliseconds); a tick at a negative time stops the pacer instead (the
    stream paused). Returns when each packet went. */
std::vector<double> sendTimes (const std::vector<double>& ticks)
{
    FirmwarePacer pacer;
    std::vector<double> sent;

    for (const auto tick : ticks)
    {
        if (tick < 0.0)
        {
            pacer.stop();
            continue;
        }

        while (pacer.isPacketDue (tick))
        {
            pacer.packetSent (tick);
            sent.push_back (tick);
        }
    }

    return sent;
}

/** Tick times from from to to; the interval is a binary fraction, so the
    times are exact. */
std::vector<double> ticksEvery (double intervalMs, double from, double to)
{
    std::vector<double> ticks;

    for (int i = 0; from + i * intervalMs <= to; ++i)
        ticks.push_back (from + i * intervalMs);

    return ticks;
}

std::vector<double> operator+ (std::vector<double> a, const std::vector<double>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** The most packets that went within any millisecond. */
int mostPacketsInOneMillisecond (const std::vector<double>& sent)
{
    int most = 0;

    for (size_t i = 0; i < sent.size(); ++i)
    {
        int inWindow = 0;

        for (size_t j = i; j < sent.size() && sent[j] < sent[i] + 1.0; ++j)
            ++inWindow;

        most = std::max (most, inWindow);
    }

    return most;
}

int sentBetween (const std::vector<double>& sent, double from, double to)
{
    int count = 0;

    for (const auto t : sent)
        count += t >= from && t < to ? 1 : 0;

    return count;
}
} // namespace

TEST (FirmwarePacer, OnePacketPerMillisecondHoweverOftenTheTicksCome)
{
    for (const double tickInterval : { 1.0, 0.25, 0.125 })
    {
        SCOPED_TRACE (tickInterval);
        const auto sent = sendTimes (ticksEvery (tickInterval, 1000.0, 1100.0));
        EXPECT_EQ (sent.size(), 101u);
        EXPECT_EQ (mostPacketsInOneMillisecond (sent), 1);
    }
}

TEST (FirmwarePacer, ALateTickIsMadeUpAtNoMoreThanTwoPacketsAMillisecond)
{
    struct Case
    {
        const char* name;
        double stallMs;
        int madeUp; // packets owed after the stall
    };

    const Case cases[] = {
        { "a tick 10 ms late", 10.0, 10 },
        { "a stall of 100 ms", 100.0, 100 },
        { "a stall of 500 ms, only its last 100 ms made up", 500.0, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Steady ticks, the stall, then steady ticks again for long enough to catch up.
        const auto sent =
            sendTimes (ticksEvery (1.0, 0.0, 50.0) + ticksEvery (1.0, 50.0 + c.stallMs, 50.0 + c.stallMs + 300.0));

        EXPECT_EQ (mostPacketsInOneMillisecond (sent), 2);
        // By the end the stream is back on its pace: one packet per
        // millisecond of the steady stretches, plus what was made up.
        EXPECT_EQ ((int) sent.size(), 51 + 301 + c.madeUp - 1);
        EXPECT_EQ (sentBetween (sent, 50.0 + c.stallMs + 200.0, 50.0 + c.stallMs + 300.0), 100) << "caught up";
    }

    // The input's wake-ups add ticks within the same millisecond: still two at most.
    auto ticks = ticksEvery (1.0, 0.0, 10.0) + ticksEvery (0.0625, 30.0, 60.0);
    EXPECT_EQ (mostPacketsInOneMillisecond (sendTimes (ticks)), 2);
}

// The target closes the send stream and opens it again 600 ms later: that is
// no backlog, the stream goes on at its pace.
TEST (FirmwarePacer, APauseTheTargetAskedForIsNoBacklog)
{
    const auto sent =
        sendTimes (ticksEvery (1.0, 0.0, 100.0) + std::vector<double> { -1.0 } + ticksEvery (1.0, 700.0, 800.0));

    EXPECT_EQ (mostPacketsInOneMillisecond (sent), 1);
    EXPECT_EQ (sentBetween (sent, 700.0, 711.0), 11);
    EXPECT_EQ (sent.size(), 101u + 101u);

    // Stopped and started again within the same millisecond: no third packet in it.
    const auto quick = sendTimes ({ 0.0, 5.0, 5.0, 5.0, 5.2, -1.0, 5.4, 5.6, -1.0, 5.8, 6.0, 6.1, 6.2, 7.0, 7.1, 8.0 });
    EXPECT_LE (mostPacketsInOneMillisecond (quick), 2);
}
