#pragma once

/** How a control reports a value set from an instrument reply: not at all,
    or to its listener a moment later (the framework delivers both kinds of
    notification asynchronously for sliders and combo boxes). */
enum class Notify
{
    none,
    sync,
    async
};

/** The CONTROLS panel's setting controls as the reply handling (and the
    factory restore) moves them.
    Combo box values are item ids (1-based); an id outside the box's items
    leaves the box without a selection. */
class SettingControls
{
public:
    virtual ~SettingControls() = default;

    virtual void setVelocitySensitivity (int value, Notify) = 0; // velocitySensitivitySlider
    virtual void setPressureGain (int value, Notify) = 0;        // pressureGainSlider
    virtual void setKeySplit (int note, Notify) = 0;             // keySplitSlider
    virtual void selectPressureMode (int itemId, Notify) = 0;    // pressureModeBox
    virtual void selectTranspose (int itemId, Notify) = 0;       // transposeBox
    virtual void selectOctave (int itemId, Notify) = 0;          // octaveBox
    virtual void selectMidiChannel (int itemId, Notify) = 0;     // midiChannelBox
    virtual void selectSustainMode (int itemId, Notify) = 0;     // sustainModeBox
    virtual void selectMidiResolution (int itemId, Notify) = 0;  // midiResolutionBox
};

/** Controls that move nothing: replies handled while no CONTROLS panel is
    attached (and the fuzz targets) go here. */
class NoSettingControls : public SettingControls
{
public:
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
