#pragma once

#include <QProcess>
#include <QTemporaryDir>

namespace tunora::test {

// HOME and the XDG data and config folders in `home`, so that what the code under test keeps
// (the secret service's files among it) stays out of the user's own.
inline void useAsHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
}

// The desktop's secret service for the test's home, started and unlocked. It waits for the start
// without a bound of its own: on a loaded machine the keyring has taken longer than any guess.
inline bool startTestKeyring()
{
    QProcess keyring;
    keyring.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                  QStringLiteral("printf test-password | gnome-keyring-daemon --unlock --components=secrets")});
    return keyring.waitForFinished(-1) && keyring.exitCode() == 0;
}

} // namespace tunora::test
