#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace korva {

// Every text of `window` that its box cuts: for each visible label with a plain text, each line's
// width by the label's font metrics must lie inside the label's contents rectangle, inside the part
// of it that its parents and the window show. One line per cut text, naming the label; empty when
// every text shows whole. Labels that shorten a text themselves ("…") count as whole.
QStringList CutTexts(const QWidget* window);

} // namespace korva
