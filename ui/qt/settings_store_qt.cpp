/*
 * Keeps settings as text in a QSettings store, whose place the platform decides, turning keys and
 * values between std::string and QString on each call.
 */
#include "ui/qt/settings_store_qt.h"

#include <memory>
#include <string>

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore() : settings_(QStringLiteral("scuttel"), QStringLiteral("wscuttel")) {}

    bool read(const std::string& key, std::string& value) const override {
        QString name = QString::fromStdString(key);
        // Tells a missing key from an empty value; value stays untouched when the key is missing.
        if (!settings_.contains(name)) {
            return false;
        }
        value = settings_.value(name).toString().toStdString();
        return true;
    }
    void write(const std::string& key, const std::string& value) override {
        settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    void remove(const std::string& key) override { settings_.remove(QString::fromStdString(key)); }
    // QSettings may hold changes in memory for a while; this writes them out now.
    void sync() override { settings_.sync(); }

private:
    mutable QSettings settings_;
};

}  // namespace

std::unique_ptr<SettingsStore> settings_store_qt_create() { return std::make_unique<QtSettingsStore>(); }
