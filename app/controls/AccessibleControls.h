#pragma once

#include <QAccessible>
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace korva {

// What the shared controls and the notice windows are to assistive tools (screen readers), for the
// program's one accessibility factory (app/windows/Accessibility.h); nullptr for any other class:
//
// - an image button is a push button (a checkable one a check box with its state) named by its
//   caption;
// - the progress ring picture is a progress bar named "Progress" whose value is the percentage shown;
// - a clickable label is a label named by its text, or a link when marked as one (the documentation
//   line), pressable while it is clickable;
// - the message window is an alert and the stop question a dialog, each described by its text.
//
// Buttons and links are pressable only while they are shown: one out of sight (in a hidden part of a
// window, or in a hidden window) offers no action and ignores one asked for all the same.
QAccessibleInterface* ControlsAccessibleInterface(const QString& className, QObject* object);

// A window of the program to assistive tools: the role given, named by its accessible name (each
// window has one of its own beside its caption) and, when given, described by what `description`
// returns when asked (the text the window shows now).
QAccessibleInterface* MakeWindowAccessible(QWidget* window, QAccessible::Role role,
                                           std::function<QString()> description = {});

} // namespace korva
