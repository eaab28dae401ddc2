#pragma once

#include "PanelTestSupport.h"

#include "dialogs/FirmwareUpdateStatus.h"

/** The firmware update dialog SETUP has open, or null. */
inline FirmwareUpdateStatus* firmwareUpdateDialog (::Setup& setup)
{
    auto* window = setup.getFirmwareUpdateWindow();
    return window != nullptr ? dynamic_cast<FirmwareUpdateStatus*> (window->getContentComponent()) : nullptr;
}

/** "midiFwUpdate", then "Yes" to the question: the dialog, or null when
    the question or the dialog did not come. */
inline FirmwareUpdateStatus* openFirmwareUpdate (::Setup& setup)
{
    setup.findButton ("midiFwUpdate")->triggerClick();
    pumpUntil ([&] { return setup.getOpenAlertWindow() != nullptr; });
    auto* question = setup.getOpenAlertWindow();

    if (question == nullptr || question->getName() != "MIDI Firmware Update")
        return nullptr;

    alertButton (*question, "Yes")->triggerClick();
    pumpUntil ([&] { return firmwareUpdateDialog (setup) != nullptr; });
    return firmwareUpdateDialog (setup);
}
