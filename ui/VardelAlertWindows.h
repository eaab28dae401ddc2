#pragma once

#include "ui/AlertFace.h"

namespace juce
{
/** The SETUP panel's confirmations: the title, then "Are you absolutely
    sure?". */
class VardelCustomAlertWindow : public AlertFace
{
public:
    AttributedString faceText (const AlertWindow&) const override;
};

/** The version window: "Current Software Version", then this program's
    version and release date. */
class VardelVersionAlertWindow : public AlertFace
{
public:
    AttributedString faceText (const AlertWindow&) const override;
};

/** The firmware update dialog's messages and questions: the title, then
    the message kept in the window's property messageProperty (the
    framework does not hand out an alert's own message). */
class VardelMessageAlertWindow : public AlertFace
{
public:
    AttributedString faceText (const AlertWindow&) const override;

    static constexpr const char* messageProperty = "alertMessage";
};

/** The CONTROLS panel's key split picker: the title, then how to pick. */
class VardelKeySplitWindow : public AlertFace
{
public:
    AttributedString faceText (const AlertWindow&) const override;
};
} // namespace juce
