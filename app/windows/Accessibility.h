#pragma once

namespace korva {

// Installs the program's one accessibility factory (once; later calls do nothing): what the
// program's own controls and windows are to assistive tools such as screen readers. It hands each
// class to the part that knows it (the shared controls and notice windows, AccessibleControls.h; the
// tool list, ToolListAccessible.h) and makes the main and connect windows windows named by their
// accessible names. Classes it does not know are left to Qt. The start-up installs it before the first
// window is made; window tests install it in their fixtures.
void InstallAccessibility();

} // namespace korva
