// The service work the session does for the dialogs and the command line:
// board status, firmware update, key and sustain pedal calibration.

#include "session/InstrumentSession.h"

#include "protocol/MessageCatalogue.h"

namespace
{
constexpr uint8_t sustainCalibrationMode = 10;
constexpr int keyCalibrationEndDelayMs = 500;
constexpr int maxGain = 127;
} // namespace

//==============================================================================
void InstrumentSession::requestBoardSize()
{
    // The line says the request went out: with no output it goes nowhere.
    if (midiOutput == nullptr)
        return;

    log.postOutActivityLine ("Get Board Size");
    sendMessage (boardSizeQuery());
}

void InstrumentSession::requestBoardStatus()
{
    if (instrumentModel.forgetBoardStatus())
        notifyListeners ([] (Listener& l) { l.instrumentInfoChanged(); });

    requestBoardSize();
    log.postOutActivityLine ("Get Firmware Status");
    sendMessage (legacyCommand (LEG_FIRMWARE_STATUS));
}

//==============================================================================
void InstrumentSession::startFirmwareUpdate (const std::vector<uint8_t>& image, const juce::String& fileName)
{
    log.postInActivityLine (juce::String::formatted ("Found MIDI firmware update file: %d bytes", (int) image.size()));
    log.postOutActivityLine ("Uploading firmware with: " + fileName);

    // The stream starts its progress from zero: an earlier update that did
    // not finish shows nothing here.
    startFirmwareStream (image.data(), (uint32_t) image.size());
}

void InstrumentSession::startFirmwareStream (const uint8_t* image, uint32_t length)
{
    firmwareStream.startFirmwareStream (image, length);

    if (firmwareStream.isActive())
        wakeTickTimer();
}

bool InstrumentSession::beginFirmwareStepTwo()
{
    // Only an instrument that is there can take it, and its answers come
    // only once the input listens again: a step 2 that goes nowhere would
    // leave the update waiting for boards that never load.
    if (! isInstrumentListening())
        return false;

    log.postOutActivityLine ("beginning step 2 of firmware update process");
    sendMessage (legacyCommand (LEG_FIRMWARE_STEP_2));
    return true;
}

void InstrumentSession::reportFirmwareUpdateStopped (const juce::String& reason)
{
    log.postOutActivityLine ("Firmware update stopped: " + reason);
}

void InstrumentSession::resetFirmwareProgress()
{
    firmwareStream.resetProgress();
}

//==============================================================================
std::unique_ptr<KeyCalibrationProcedure> InstrumentSession::beginKeyCalibration (KeyCalibrationProcedure::View& view)
{
    // The rests of this calibration, and the gain to restore after it: the
    // last the instrument reported, even one the panel cannot show.
    std::fill (std::begin (keyCalibration.restFound), std::end (keyCalibration.restFound), 0);

    for (auto& flag : keyCalibration.keyDown)
        flag.store (0, std::memory_order_relaxed);

    const auto pressureGain =
        (uint8_t) juce::jlimit (0, 255, (int) instrumentModel.reportedOr (Setting::pressureGain, 0));

    // The instrument's notes are calibration reports now; the monitor shows
    // them again after the procedure's close steps.
    monitorFilters.showNoteOn = 0;
    monitorFilters.showNoteOff = 0;

    KeyCalibrationProcedure::Host& host = *this;
    return std::make_unique<KeyCalibrationProcedure> (
        view, host,
        KeyCalibrationProcedure::SharedData { keyCalibrationSwitches, keyCalibration, splitNote, pressureGain });
}

void InstrumentSession::applySetting (Setting setting, int value)
{
    if (shownValue (setting) != value)
        changeSetting (setting, value);
}

void InstrumentSession::returnToNormalPlay (uint8_t pressureGain, std::optional<int> playerSplit)
{
    log.postOutActivityLine ("Entering Fixed Mode.");
    sendMessage (legacyCommandWithArgument (LEG_KEY_ADJUST, keyAdjustFixedMode));
    sendMessage (legacySet (LEG_AFTERTOUCH_GAIN, (uint8_t) std::min ((int) pressureGain, maxGain)));

    // As the CONTROLS panel's controls would move: each sends its own message
    // unless it already shows the value.
    applySetting (Setting::pressureGain, pressureGain);

    if (playerSplit.has_value())
        applySetting (Setting::keySplit, *playerSplit);
}

void InstrumentSession::returnToNormalPlayWhenBack (uint8_t pressureGain, std::optional<int> playerSplit)
{
    owedReturnToNormalPlay = NormalPlay { pressureGain, playerSplit };
}

void InstrumentSession::handleAsIncoming (const uint8_t* bytes, size_t length)
{
    handleAsIncoming (juce::MidiMessage (bytes, (int) length, 0.0));
}

void InstrumentSession::startKeyCalibrationEndTimer()
{
    timers.startSessionTimer (keyCalibrationEndTimer, keyCalibrationEndDelayMs);
}

void InstrumentSession::endKeyCalibrationInput()
{
    timers.stopSessionTimer (keyCalibrationEndTimer);
    monitorFilters.showNoteOn = 1;
    monitorFilters.showNoteOff = 1;
    keyCalibrationSwitches.keyCalibrationActive = 0;
    keyCalibrationSwitches.keyCalibrationAux = 0;
    keyCalibrationSwitches.keyCalibrationNoteEcho = 0;
}

//==============================================================================
void InstrumentSession::startSustainCalibration()
{
    sendMessage (pedalModeSet (sustainCalibrationMode));
    log.postOutActivityLine ("Starting Sustain Calibration...");
}

void InstrumentSession::saveSustainCalibration()
{
    sendMessage (pedalModeSet ((uint8_t) getSustainMode()));
}

void InstrumentSession::reportSustainCalibrationStopped()
{
    log.postOutActivityLine ("Sustain Calibration stopped: instrument disconnected.");
}
