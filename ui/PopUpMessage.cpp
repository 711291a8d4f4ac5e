/*
 * Maps a key to its text, writes it to the label and shows the panel; closing hides the panel and
 * cancels this component's routines.
 */
#include "ui/PopUpMessage.hpp"

#include "ui/UiShow.hpp"

void PopUpMessage::describe(engine::TypeBuilder<PopUpMessage>& t) {
    t.field("popUpMsgParent", &PopUpMessage::popUpMsgParent);
    t.field("popUpMsgTxt", &PopUpMessage::popUpMsgTxt);
}

// The returned view points into this component's own strings, so it must not outlive them; the
// caller copies it into the label.
std::string_view PopUpMessage::messageFor(std::string_view purpose) const {
    if (purpose == popup_key::noInternet) return noInternetMsg;
    if (purpose == popup_key::adFail) return adFailMsg;
    if (purpose == popup_key::coinsAdded) return coinsAddedMsg;
    if (purpose == popup_key::levelSkipped) return levelSkipedMsg;
    if (purpose == popup_key::lastLevelCompleted) return lastLevelCompletedMsg;
    // Shown to the player like any message, and closed the same way.
    return unknownKeyMsg;
}

void PopUpMessage::PopUpMsgParentEnableFunc(const std::string& purpose) {
    // Without a label the panel still opens, with no text written.
    if (engine::gui::Text* label = popUpMsgTxt.get()) label->text = std::string(messageFor(purpose));
    ui::show(popUpMsgParent, true);
}

void PopUpMessage::PopUpMsgParentDisableFunc() {
    ui::show(popUpMsgParent, false);
    stopAllRoutines();
}
