#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/SettingControls.h"

/** Swallows lines and control updates; the fuzz targets only look for
    crashes and out-of-bounds reads. The text is touched so that it is built. */
class FuzzSink : public ActivityLog, public NoSettingControls
{
public:
    size_t characters = 0;

    void postInActivityLine (const juce::String& text) override { characters += (size_t) text.length(); }
    void postOutActivityLine (const juce::String& text) override { characters += (size_t) text.length(); }
    void appendOutActivityText (const juce::String& text) override { characters += (size_t) text.length(); }
};
