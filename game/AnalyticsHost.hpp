#pragma once
// The launch scene's object that hosts the analytics service. It stays for the
// whole process (through every level reload); the launch switches it off in
// partner test builds.
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"

class AnalyticsHost : public engine::Component {
public:
    void onCreate() override { world().keepThroughLoads(object()); }
};
