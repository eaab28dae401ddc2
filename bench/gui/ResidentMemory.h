#pragma once

#include <cstddef>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

/** Resident memory of this process in bytes (0 when it cannot be read). */
inline size_t residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* file = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (file);
    }

    return (size_t) resident * (size_t) sysconf (_SC_PAGESIZE);
}

/** Bytes the allocator has handed out and not had back: tells a growing heap
    from pages the allocator keeps or the system maps. */
inline size_t heapInUseBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** Bytes as megabytes (MiB), for the printed figures. */
inline double megabytes (size_t bytes)
{
    return (double) bytes / (1024.0 * 1024.0);
}

/** The change from before to after in megabytes; negative when it shrank. */
inline double megabytesGrown (size_t before, size_t after)
{
    return ((double) after - (double) before) / (1024.0 * 1024.0);
}
