#pragma once

/** When the firmware stream's next data packet may go: one per millisecond
    of the clock, not one per tick, since the timer fires late under load and
    the input's wake-ups add ticks of their own.

    A late tick makes up for the packets it missed, but never more than
    maxPacketsPerMillisecond go within any millisecond, and a stall longer
    than maxBacklogMs is not made up at all. A pause the target asks for is
    no backlog: once the stream stops sending (stop), the next packet goes at
    once and the pace starts afresh from it. */
class FirmwarePacer
{
public:
    static constexpr double intervalMs = 1.0;
    static constexpr int maxPacketsPerMillisecond = 2;
    static constexpr double maxBacklogMs = 100.0;

    /** Whether a packet may go at nowMs (milliseconds of one steady clock). */
    bool isPacketDue (double nowMs) const;

    /** A packet went at nowMs. */
    void packetSent (double nowMs);

    /** The stream sends nothing now: waiting, paused by the target, or ended. */
    void stop();

private:
    bool pacing = false;
    double nextDueMs = 0.0;
    /** When the last packets went, oldest at index oldestSent. */
    double recentSends[maxPacketsPerMillisecond] {};
    int recentCount = 0;
    int oldestSent = 0;
};
