#pragma once

#include "protocol/ActivityLog.h"

/** The advanced parameter dialog's settings: the velocity curve shape (mode
    0) and the after-pressure resolution and black-key offset (mode 1). Each
    change goes to the instrument at once and to the OUT log. */
enum class AdvancedParameter
{
    velocityCurve,      // 0..16, LEG_EXPO_VEL_SHAPE
    pressureResolution, // 2..12, parameter 0x4030F90D
    blackKeyOffset      // -15..15, parameter 0x4030F90E
};

enum AdvancedParameterMode
{
    velocityCurveMode = 0,
    afterPressureMode = 1
};

/** The factory values "Default" sends. */
constexpr int defaultVelocityCurve = 12;
constexpr int defaultPressureResolution = 2;
constexpr int defaultBlackKeyOffset = -3;

/** Sends one setting's new value and logs it. */
void sendAdvancedParameter (AdvancedParameter parameter, double value, MidiSender& sender, ActivityLog& log);

/** "Default": mode 0 sends the velocity curve 12; mode 1 the resolution 2,
    then the black-key offset -3; each with its log line. */
void sendAdvancedDefaults (int mode, MidiSender& sender, ActivityLog& log);
