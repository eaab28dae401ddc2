#pragma once

#include "ProjectVersion.h"

#include <juce_core/juce_core.h>

/** This program's version and release date, shown in the version window. */
struct SoftwareVersion
{
    int major, minor, patch;
    int day, month, year;

    /** "v1.3.0 | 17-4-2025": numbers in decimal without leading zeros. */
    juce::String text() const
    {
        return "v" + juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch) + " | " +
               juce::String (day) + "-" + juce::String (month) + "-" + juce::String (year);
    }
};

inline constexpr SoftwareVersion softwareVersion { ProjectVersion::major,        ProjectVersion::minor,
                                                   ProjectVersion::patch,        ProjectVersion::releaseDay,
                                                   ProjectVersion::releaseMonth, ProjectVersion::releaseYear };
