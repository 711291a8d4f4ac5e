/*
 * Expands the shared field list twice, so a field added there is both visited and reset; visitors
 * get pointers to live values.
 */
#include "state/StaticChecks.hpp"

void StaticChecks::forEachField(const std::function<void(std::string_view, FieldRef)>& fn) {
#define CRUMBLO_VISIT_FIELD(type, name, value) fn(#name, &StaticChecks::name);
    CRUMBLO_STATIC_CHECKS_FIELDS(CRUMBLO_VISIT_FIELD)
#undef CRUMBLO_VISIT_FIELD
}

void StaticChecks::resetToDefaults() {
#define CRUMBLO_RESET_FIELD(type, name, value) name = value;
    CRUMBLO_STATIC_CHECKS_FIELDS(CRUMBLO_RESET_FIELD)
#undef CRUMBLO_RESET_FIELD
}
