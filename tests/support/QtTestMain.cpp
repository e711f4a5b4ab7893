// Test entry for suites that need a QApplication: widgets run offscreen, and
// settings and per-user folders point into a temporary folder so no test
// touches the real home.
#include "Settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setOrganizationName(QString());
    app::settings::useFolderForTests(home.filePath(QStringLiteral("config")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
