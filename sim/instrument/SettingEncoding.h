#pragma once

#include "sim/instrument/InstrumentSettings.h"

#include <cstdint>
#include <optional>

// How the instrument's settings travel: as the value byte of a legacy value
// reply, and as the value word of a UMP parameter.

/** The value byte of the legacy value reply for code, or nothing for a code
    that carries no setting (LEG_KEY_SPLIT has its own layout). */
std::optional<uint8_t> legacyValueOf (const InstrumentSettings& settings, uint8_t code);

/** Stores a legacy set's value byte. False, and nothing changed, for a code
    that carries no setting or a value the setting cannot take. */
bool storeLegacyValue (InstrumentSettings& settings, uint8_t code, uint8_t value);

/** The value word reported for a UMP parameter (the tool reads its upper 16
    bits), or nothing for an address the instrument does not know. */
std::optional<uint32_t> parameterWordOf (const InstrumentSettings& settings, uint32_t address);

/** Stores a UMP_PARAMETER_SET value word. False, and nothing changed, for an
    unknown address or one that is reported only. */
bool storeParameterWord (InstrumentSettings& settings, uint32_t address, uint32_t word);
