/*
 * Keeps settings in a std::map; reading through find, unlike operator[], adds no entry for a
 * missing key.
 */
#include "ui/settings_store.h"

#include <string>

bool MemorySettingsStore::read(const std::string& key, std::string& value) const {
    auto found = values.find(key);
    if (found == values.end()) {
        return false;
    }
    value = found->second;
    return true;
}

void MemorySettingsStore::write(const std::string& key, const std::string& value) { values[key] = value; }

// Erasing an absent key does nothing.
void MemorySettingsStore::remove(const std::string& key) { values.erase(key); }
