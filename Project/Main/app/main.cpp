// Orvanta's entry point: the command line, the application object and the start-up in its order.
#include "Project/Main/shell/MdiMainUnit.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Some database drivers of old misbehave on several processors; the switch keeps the process
    // on one.
    if (HasBdeSwitch(arguments))
        PinToFirstProcessor();

    TOrvantaApplication app(argc, argv);
    int status = 0;
    {
        TOrvantaStartup startup(arguments);
        if (startup.Start())
            status = app.exec();
        // Everything the start-up made goes before the application object does.
        startup.Shutdown();
    }
    return status;
}
