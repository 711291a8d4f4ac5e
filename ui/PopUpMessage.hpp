#pragma once
// The pop-up message panel: a short message to the player by key ("adFail"),
// closed by its auto-close some seconds later or by a tap on it. The level's
// offers open it and start the auto-close on this component, so that a
// close stops the pop-up's own pending closes and nothing else.
//
// Content: {"type": "PopUpMessage", "popUpMsgParent": "Canvas/PopUpMsgParent", "popUpMsgTxt": ".../PopUpMsgTxt"}
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/text.hpp"

// The keys a pop-up is opened with.
namespace popup_key {

inline constexpr std::string_view noInternet = "noInternet";
inline constexpr std::string_view adFail = "adFail";
inline constexpr std::string_view coinsAdded = "coinsAdded";
inline constexpr std::string_view levelSkipped = "levelSkipped";
inline constexpr std::string_view lastLevelCompleted = "lastLevelCompleted";

}  // namespace popup_key

class PopUpMessage : public engine::Component {
public:
    // Seconds a pop-up stays up unless closed sooner.
    static constexpr float kAutoOffDelay = 5.0f;

    engine::Ref<engine::Object> popUpMsgParent;
    engine::Ref<engine::gui::Text> popUpMsgTxt;

    // The message of a key; a key of no message reads "parameter not match error!".
    std::string_view messageFor(std::string_view purpose) const;
    // Writes the key's message and shows the panel.
    void PopUpMsgParentEnableFunc(const std::string& purpose);
    // Hides the panel and stops every pending close: the first close that
    // fires closes the pop-ups opened since, too.
    void PopUpMsgParentDisableFunc();

    static void describe(engine::TypeBuilder<PopUpMessage>& t);

private:
    std::string noInternetMsg = "Please Check The Internet Connection";
    std::string adFailMsg = "Ad Failed";
    std::string coinsAddedMsg = "Coins Successfully Added";
    std::string levelSkipedMsg = "Level Successfully Skiped";
    std::string lastLevelCompletedMsg = "Thanks For Playing Our Game\nSee You Soon :)";
    std::string unknownKeyMsg = "parameter not match error!";
};
