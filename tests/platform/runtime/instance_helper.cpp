// A stand-in program start for the single-instance test:
//   instance_helper first <key>   holds the instance, prints "first" once
//                                 listening, then "raised minimized=<0|1>"
//                                 for each request, and ends on "quit" from
//                                 standard input (or after 30 s)
//   instance_helper second <key> <timeout ms>
//                                 prints first, handed or noanswer
#include "platform/runtime/Forms.h"
#include "platform/runtime/SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

static void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.at(1);
    vb::SingleInstance instance(args.at(2));
    const int timeout = args.size() > 3 ? args.at(3).toInt() : 3000;
    const auto outcome = instance.start(timeout);
    if (instance.outcome() != outcome)
        return 3;
    if (outcome == vb::SingleInstance::Handed) {
        say("handed");
        return 0;
    }
    if (outcome == vb::SingleInstance::NoAnswer) {
        say("noanswer");
        return 0;
    }
    say("first");
    if (mode != QLatin1String("first"))
        return 0;

    QWidget main;
    main.setObjectName(QStringLiteral("frmMain"));
    main.setWindowTitle(QStringLiteral("Pairweave"));
    vb::Forms::Load(&main);
    main.showMinimized();
    main.setProperty(vb::kLoadFinishedProperty, true);
    QObject::connect(&instance, &vb::SingleInstance::raiseRequested, &app, [&main] {
        say(main.isMinimized() ? "raised minimized=1" : "raised minimized=0");
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0 || true)
            QCoreApplication::quit();
    });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}
