// tunora-bring-to-front: what a second start of Tunora does, without ever being the first. A
// running Tunora is brought to the front and handed the sign-in callback addresses among the
// arguments; when none runs, nothing starts. tools/run.sh asks it before it touches anything a
// running demo uses (its devserver's port, the bundle's configuration, the build, the server's
// log). Exit status: 0 when a Tunora was running, 3 when none was.

#include "SingleInstance.h"
#include "TunoraApp.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tunora::SingleInstance instance(tunora::TunoraApp::applicationId());
    if (!instance.activateRunning(QCoreApplication::arguments()))
        return 3;
    std::printf("Tunora is already running; it was brought to the front.\n");
    return 0;
}
