/*
 * Holds the one mutable set of device facts callers share.
 */
#include "engine/services/device.hpp"

namespace engine::services {

DeviceFacts& deviceFacts() {
    static DeviceFacts facts;
    return facts;
}

}  // namespace engine::services
