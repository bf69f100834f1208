#pragma once

#include <QByteArray>
#include <QString>

// What the tool list says to assistive tools (screen readers): the list reads every tool of the
// controller's table, one item per tool, not only the ten rows shown.
namespace korva::toollist {

// The item of tool `tool` whose name is `name` (the controller's bytes, UTF-8): "Tool 7: 6 mm end
// mill". A tool without a name, "-" (a tool not fetched yet, or one the controller left unnamed) or an
// empty or blank name, reads "Tool 7: no name". Line breaks and runs of white space in a name are
// read as one space.
QString ToolItemText(int tool, const QByteArray& name);

} // namespace korva::toollist
