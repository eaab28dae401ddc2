#include "panels/PortSelector.h"

void PortSelector::showPopup()
{
    auto& modalComponents = *juce::ModalComponentManager::getInstance();
    const int modalCountBefore = modalComponents.getNumModalComponents();
    const int idWhenShown = getSelectedId();

    juce::ComboBox::showPopup();

    // The pop-up menu is now the topmost modal component; its result, the
    // picked item's id, reaches this callback as well as the box's own.
    if (idWhenShown == 0 || modalComponents.getNumModalComponents() <= modalCountBefore)
        return;

    modalComponents.attachCallback (
        modalComponents.getModalComponent (0),
        juce::ModalCallbackFunction::create (
            [safeThis = juce::Component::SafePointer<PortSelector> (this), idWhenShown] (int pickedId)
            {
                auto* selector = safeThis.getComponent();

                if (selector != nullptr && pickedId == idWhenShown && selector->getSelectedId() == idWhenShown &&
                    selector->onSelectedItemPickedAgain != nullptr)
                    selector->onSelectedItemPickedAgain();
            }));
}
