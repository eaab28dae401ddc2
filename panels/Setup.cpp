#include "panels/Setup.h"

#include "app/MainContentComponent.h"

Setup::Setup (MainContentComponent* o) : owner (o) {}

Setup::~Setup() = default;

void Setup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2e3333));
}

void Setup::buttonClicked (juce::Button*) {}
