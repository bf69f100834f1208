/*
 * Maps the program's window and control class names to accessibility interfaces and registers that
 * mapping with Qt once. Windows are matched first, then the shared controls, then the tool list; a
 * null result leaves the object to Qt's own interfaces.
 */
#include "app/windows/Accessibility.h"

#include "app/controls/AccessibleControls.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "tools/ui/ToolListAccessible.h"

#include <QAccessible>
#include <QWidget>

namespace korva {

namespace {

QAccessibleInterface* ProgramAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("korva::TfrmMain") || className == QLatin1String("korva::TfrmConnect"))
        return MakeWindowAccessible(static_cast<QWidget*>(object), QAccessible::Window);
    if (QAccessibleInterface* face = ControlsAccessibleInterface(className, object))
        return face;
    return ToolsAccessibleInterface(className, object);
}

} // namespace

void InstallAccessibility() {
    // The function-local static runs the registration on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(ProgramAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korva
