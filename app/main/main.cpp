// KORVA Rivo: desktop companion for the KORVA CNC motion controller.

#include "app/controls/ErrorHandler.h"
#include "app/windows/AppShell.h"
#include "notify/DesktopNotifier.h"

int main(int argc, char** argv) {
    korva::KorvaApplication app(argc, argv);
    // Notifications go to the platform's own service: Notification Center on macOS, the freedesktop
    // notification service on the session D-Bus elsewhere.
    korva::AppShell shell({}, korva::MakeDesktopNotifier());
    return shell.Run();
}
