#include "tools/ToolListTexts.h"

namespace korva::toollist {

// Builds one screen-reader item per tool, collapsing white space in the UTF-8 name and reading an
// empty or "-" name as "no name".
QString ToolItemText(int tool, const QByteArray& name) {
    QString spoken = QString::fromUtf8(name).simplified();
    if (spoken.isEmpty() || spoken == QLatin1String("-"))
        spoken = QStringLiteral("no name");
    return QStringLiteral("Tool ") + QString::number(tool) + QStringLiteral(": ") + spoken;
}

} // namespace korva::toollist
