/*
 * Resets the shared settings and reads or writes their speed atomically.
 */
#include "app/settings.h"

#include <atomic>

#include "app/main_window.h"

void settings_reset() { app.settings = Settings(); }

// The field itself stays a plain float.
float settings_speed() { return std::atomic_ref<float>(app.settings.speed).load(); }

void settings_set_speed(float speed) { std::atomic_ref<float>(app.settings.speed).store(speed); }
