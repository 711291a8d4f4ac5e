/*
 * Expands the field list into one callback per field, then appends the reward, kept outside that
 * list, as text.
 */
#include "state/RunState.hpp"

void RunState::forEachField(const std::function<void(std::string_view, FieldValue)>& fn) const {
#define CRUMBLO_VISIT_RUN_FIELD(type, name, value) fn(#name, name);
    CRUMBLO_RUN_STATE_FIELDS(CRUMBLO_VISIT_RUN_FIELD)
#undef CRUMBLO_VISIT_RUN_FIELD
    fn("rewardedVideAdsWatchPurpose", std::string(rewardName(rewardedVideAdsWatchPurpose)));
}
