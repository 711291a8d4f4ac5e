#include "services/Android_IOS_Local_Push_Notification.hpp"

#include "engine/core/random.hpp"
#include "engine/services/clock.hpp"
#include "engine/services/notifications.hpp"
#include "engine/services/settings.hpp"

namespace {
constexpr double kHour = 3600.0;
constexpr double kTestDelaySeconds = 10.0;
}  // namespace

void Android_IOS_Local_Push_Notification::onStart() {
    namespace svc = engine::services;
    isTesting = svc::settings().isTestingReminder;
    randomNotificatinIcon = engine::random().range(0, static_cast<int>(svc::kNotificationIcons.size()));
    currentHour = svc::clock().localNow().hour;
    svc::NotificationScheduler& scheduler = svc::notifications();
    scheduler.cancelAll();
    const Reminder r = chooseReminder(currentHour);
    scheduler.schedule(gameName, *r.message, r.delaySeconds, svc::kNotificationIcons[randomNotificatinIcon],
                       svc::NotificationColour{1, 1, 1, 1});
}

// A start before 9:00 rings the same day between noon and evening; a morning
// start rings at the same time tomorrow; an afternoon one rings tomorrow
// between 10:00 and 19:59; a late one rings the next morning.
Android_IOS_Local_Push_Notification::Reminder Android_IOS_Local_Push_Notification::chooseReminder(int hour) const {
    if (isTesting) return {kTestDelaySeconds, &notificationMessage1};
    if (hour <= 8) return {12 * kHour, &notificationMessage3};
    if (hour <= 12) return {24 * kHour, &notificationMessage1};
    if (hour <= 20) return {engine::random().range(21, 24) * kHour, &notificationMessage2};
    return {12 * kHour, &notificationMessage3};
}
