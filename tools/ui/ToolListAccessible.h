#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>

class QObject;

namespace korva {

class ToolsPanel;

// The tool list's track, `lbl_Tools_Sliderbar_Back`: the transparent label over the scroll bar that
// takes the pointer and, focused, the list's keys (the tools panel handles both). To assistive tools
// it is the tool list itself.
class ToolListTrack : public QLabel {
    Q_OBJECT

public:
    explicit ToolListTrack(ToolsPanel* panel);

    ToolsPanel* Panel() const;
};

// What the tools panel is to assistive tools, for the program's one accessibility factory
// (app/windows/Accessibility.h); nullptr for any other class. The track is a list named "Tool list"
// with one item for every tool the list scrolls over (ListToolCount, not only the ten rows shown), each
// read as "Tool 7: 6 mm end mill" (toollist::ToolItemText). The items of the rows shown lie where their
// rows are; the others are offscreen. While the focused list scrolls, the item in its first row takes
// the focus, so that a screen reader reads the tool the keys have brought up.
QAccessibleInterface* ToolsAccessibleInterface(const QString& className, QObject* object);

} // namespace korva
