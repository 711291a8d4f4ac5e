/*
 * Finds the named operation through the current controller's reflected type and calls it;
 * otherwise it plays the close sound and hides the panel.
 */
#include "progress/MenuPanel.hpp"

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "state/LevelRun.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void closeMenuPanel(engine::Object& panel, std::string_view controllerOperation) {
    // The cast gives null when there is no current run, which leads to the fallback.
    if (auto* controller = dynamic_cast<engine::Component*>(LevelRun::current())) {
        const engine::HandlerInfo* op = controller->type().findHandler(controllerOperation);
        if (op && op->takes == engine::HandlerArg::None) {
            op->call(*controller, engine::HandlerBinding{});
            return;
        }
    }
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    panel.setActive(false);
}
