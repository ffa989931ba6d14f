#include "app/settings.h"

#include <atomic>

Settings settings;

void settings_reset() { settings = Settings(); }

float settings_speed() { return std::atomic_ref<float>(settings.speed).load(); }

void settings_set_speed(float speed) { std::atomic_ref<float>(settings.speed).store(speed); }
