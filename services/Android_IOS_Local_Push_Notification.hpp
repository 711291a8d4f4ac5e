#pragma once
// The reminder that invites the player back. Each start of its scene cancels
// the game's pending reminders and schedules one new one, its delay and
// message chosen by the local hour, so at most one is ever pending and a
// launch before it rings replaces it with one timed from the new launch.
//
// It lives in the launch scene, so it runs once per launch. What the
// scheduler does with a reminder is not observed here.
//
// Content: {"type": "Android_IOS_Local_Push_Notification"} on a root object
// of the launch scene. The `isTestingReminder` setting rings it after 10 s.
#include <string>

#include "engine/core/component.hpp"

class Android_IOS_Local_Push_Notification : public engine::Component {
public:
    void onStart() override;

private:
    // How long after a start at `hour` (0 to 23) the reminder rings, and with
    // which message; the afternoon's delay takes one draw of the game's random.
    struct Reminder {
        double delaySeconds;
        const std::string* message;
    };
    Reminder chooseReminder(int hour) const;

    int currentHour = 0;
    int randomNotificatinIcon = 0;
    bool isTesting = false;
    std::string gameName = "Crumblo";
    std::string notificationMessage1 = "We are dying to get break, Please break us!!!";
    std::string notificationMessage2 = "Break it untill you make it!!!";
    std::string notificationMessage3 = "Crumblo if you can!!!";
};
