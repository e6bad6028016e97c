// For the start-up benchmark: once the main window has loaded, say when and
// how big, then leave through the event loop as an ordinary quit would.
#include "app/StartReport.h"

#include "platform/runtime/Forms.h"
#include "platform/runtime/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process, so the figure also
// covers loading and linking the libraries before main().
long long msSinceProcessStart()
{
    std::ifstream f("/proc/self/stat");
    std::string stat;
    std::getline(f, stat);
    // The command name may hold spaces; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char *p = stat.c_str() + close + 2;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int field = 3; field < 22 && *p; ++field) {
        p = std::strchr(p, ' ');
        if (!p)
            return -1;
        ++p;
    }
    const unsigned long long startTicks = std::strtoull(p, nullptr, 10);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - static_cast<long long>(startTicks * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

long residentKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

void reportStartAndQuit()
{
    const QWidget *main = vb::Forms::byName(QStringLiteral("frmMain"));
    if (!main || !main->property(vb::kLoadFinishedProperty).toBool())
        return;
    std::printf("started %lld %ld\n", msSinceProcessStart(), residentKb());
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

