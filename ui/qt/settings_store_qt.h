#pragma once

#include <memory>

#include "ui/settings_store.h"

// The user's settings through QSettings: the organization "scuttel", the
// application "wscuttel" (on Linux ~/.config/scuttel/wscuttel.conf). Needs
// the QApplication.
std::unique_ptr<SettingsStore> settings_store_qt_create();
