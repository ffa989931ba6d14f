#pragma once

#include <map>
#include <memory>
#include <string>

// Where the program keeps what it remembers between launches: a flat store
// of text values under keys such as "run/speed" or "window/geometry". The
// program's store is QSettings (ui/qt/settings_store_qt.h, the user's
// ~/.config/scuttel/wscuttel.conf); tests use one in memory.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value under key; false, and value untouched, when there is none.
    virtual bool read(const std::string& key, std::string& value) const = 0;

    // Puts value under key, replacing what was there.
    virtual void write(const std::string& key, const std::string& value) = 0;

    // Takes key away.
    virtual void remove(const std::string& key) = 0;

    // Writes what was written to lasting storage, where the store has one.
    virtual void sync() {}
};

// A store in memory, empty, for tests and for a program that remembers
// nothing.
class MemorySettingsStore : public SettingsStore {
public:
    bool read(const std::string& key, std::string& value) const override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    std::map<std::string, std::string> values;
};
