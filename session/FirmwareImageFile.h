#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** A firmware image file as the update dialog takes it: checked before it is
    read, so that nothing the firmware stream would refuse is read or sent,
    and never more than one byte beyond the largest image is read into
    memory. */
struct FirmwareImageFile
{
    enum class Problem
    {
        none,
        empty,
        tooLarge,
        notRegularFile, // missing, a directory, a device, a pipe...
        unreadable
    };

    static constexpr uint32_t maxImageSize = 400000;

    Problem problem = Problem::none;
    std::vector<uint8_t> bytes;

    bool isUsable() const { return problem == Problem::none; }

    /** Checks type and size first, then reads at most maxImageSize + 1
        bytes: a file that grew past the limit meanwhile is still refused. */
    static FirmwareImageFile load (const juce::File& file);

    /** What the user is told about a problem, one or two short lines. */
    static juce::String describe (Problem problem);
};
