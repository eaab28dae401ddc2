#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/SettingControls.h"

/** Swallows lines and control updates; the fuzz targets only look for
    crashes and out-of-bounds reads. The text is touched so that it is built. */
class FuzzSink : public ActivityLog, public SettingControls
{
public:
    size_t characters = 0;

    void postInActivityLine (const juce::String& text) override { characters += (size_t) text.length(); }
    void postOutActivityLine (const juce::String& text) override { characters += (size_t) text.length(); }
    void appendOutActivityText (const juce::String& text) override { characters += (size_t) text.length(); }

    void setVelocitySensitivity (int, Notify) override {}
    void setPressureGain (int, Notify) override {}
    void setKeySplit (int, Notify) override {}
    void selectPressureMode (int, Notify) override {}
    void selectTranspose (int, Notify) override {}
    void selectOctave (int, Notify) override {}
    void selectMidiChannel (int, Notify) override {}
    void selectSustainMode (int, Notify) override {}
    void selectMidiResolution (int, Notify) override {}
};
