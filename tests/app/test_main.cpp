// The test program's main: the Qt cases need a QApplication, made on the
// offscreen platform so that no display is needed.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A test that needs other screens starts the program again with its
    // own offscreen configuration.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith("offscreen")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The windows these tests start as programs remember their settings:
    // in a folder of the test's own, never in the user's.
    char config[] = "/tmp/scuttel-app-test-config-XXXXXX";
    if (mkdtemp(config) == nullptr) {
        return 1;
    }
    setenv("XDG_CONFIG_HOME", config, 1);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    return status;
}
