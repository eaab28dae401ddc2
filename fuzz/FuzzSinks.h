#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/InstrumentReports.h"

/** Swallows lines and reports. The text is touched so that it is built;
    the lines are counted. */
class FuzzSink : public ActivityLog, public IgnoredReports
{
public:
    size_t characters = 0;
    size_t lines = 0;

    void postInActivityLine (const juce::String& text) override { take (text); }
    void postOutActivityLine (const juce::String& text) override { take (text); }
    void appendOutActivityText (const juce::String& text) override { characters += (size_t) text.length(); }

private:
    void take (const juce::String& text)
    {
        characters += (size_t) text.length();
        ++lines;
    }
};
