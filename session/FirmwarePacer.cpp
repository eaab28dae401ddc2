#include "session/FirmwarePacer.h"

#include <algorithm>

bool FirmwarePacer::isPacketDue (double nowMs) const
{
    // A third packet within one millisecond would be a burst, also right
    // after a pause.
    if (recentCount == maxPacketsPerMillisecond && nowMs - recentSends[oldestSent] < intervalMs)
        return false;

    return ! pacing || nowMs >= nextDueMs;
}

void FirmwarePacer::packetSent (double nowMs)
{
    if (! pacing)
    {
        pacing = true;
        nextDueMs = nowMs;
    }

    // Only the packets of the last maxBacklogMs are made up.
    nextDueMs = std::max (nextDueMs, nowMs - maxBacklogMs + intervalMs) + intervalMs;

    if (recentCount < maxPacketsPerMillisecond)
    {
        recentSends[(oldestSent + recentCount++) % maxPacketsPerMillisecond] = nowMs;
    }
    else
    {
        recentSends[oldestSent] = nowMs;
        oldestSent = (oldestSent + 1) % maxPacketsPerMillisecond;
    }
}

void FirmwarePacer::stop()
{
    // The times of the last packets stay: a pause shorter than a
    // millisecond must not make room for a burst either.
    pacing = false;
}
