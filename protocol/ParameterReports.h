#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/SettingControls.h"
#include "protocol/UmpTransport.h"

#include <cstdint>

/** The instrument's last reported performance parameters, read by the
    keyboard setup and advanced parameter dialogs. Zero until reported. */
struct ParameterReports
{
    float reportedStepNumber = 0.0f;
    float reportedVelocityMin = 0.0f;
    float reportedSoftLevel = 0.0f;
    float reportedHardLevel = 0.0f;
    float reportedNoteOnPosition = 0.0f;
    float reportedNoteOffPosition = 0.0f;
    float reportedSharpAdjust = 0.0f; // no report changes it
    int32_t reportedPressureResolution = 0;
    int32_t reportedBlackKeyOffset = 0;
};

/** Handles one UMP_PARAMETER_REPORT packet: address in word 2, value in the
    upper 16 bits of word 3. With showControllers set, reports worth seeing
    are logged as "Controller #<address low 16 bits>: <value>". */
void handleParameterReport (const UmpPacket& packet, ParameterReports& reports, bool showControllers, ActivityLog& log,
                            SettingControls& controls);
