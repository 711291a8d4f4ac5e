#include "engine/services/settings.hpp"

namespace engine::services {
namespace {
Settings& current() {
    static Settings s;
    return s;
}
}  // namespace

const Settings& settings() { return current(); }
void setSettings(const Settings& s) { current() = s; }

}  // namespace engine::services
