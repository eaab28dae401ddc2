#pragma once

#include "protocol/ActivityLog.h"
#include "protocol/InstrumentReports.h"
#include "protocol/UmpTransport.h"

#include <cstdint>

/** Handles one UMP_PARAMETER_REPORT packet: address in word 2, value in the
    upper 16 bits of word 3. The performance parameters, the sustain pedal
    mode and the after-pressure parameters go to reports. With
    showControllers set, reports worth seeing are logged as
    "Controller #<address low 16 bits>: <value>". */
void handleParameterReport (const UmpPacket& packet, bool showControllers, ActivityLog& log,
                            InstrumentReports& reports);
