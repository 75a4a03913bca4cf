// Prints "scale <factor>" (or "scale none") for every reading of the desktop portal, until
// it is ended.

#include "platform/native_appearance.h"

#include <QCoreApplication>

#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto watch = platform::watchDesktopPortal(
        [](const platform::AppearanceReading& reading) {
            if (reading.textScale)
                std::printf("scale %g\n", *reading.textScale);
            else
                std::printf("scale none\n");
            std::fflush(stdout);
        },
        5000ms);
    return app.exec();
}
