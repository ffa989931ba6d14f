#include "session/settings.h"

#include <atomic>

float settings_speed(const Settings& settings) {
    // The speed is only ever written through settings_set_speed, whole.
    return std::atomic_ref<float>(const_cast<float&>(settings.speed)).load();
}

void settings_set_speed(Settings& settings, float speed) { std::atomic_ref<float>(settings.speed).store(speed); }
