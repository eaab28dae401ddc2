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

/** The CONTROLS panel's key split picker: the title, then how to pick. */
class VardelKeySplitWindow : public AlertFace
{
public:
    AttributedString faceText (const AlertWindow&) const override;
};
} // namespace juce
