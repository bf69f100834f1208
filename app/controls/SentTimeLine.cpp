#include "app/controls/SentTimeLine.h"

#include "app/controls/WindowLook.h"
#include "look/Colours.h"
#include "look/TextSizes.h"

#include <QLabel>

namespace korva {

SentTimeLine::SentTimeLine(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("SentTimeLine"));
    lbl_NC_File_Sent_Time = look::MakeLabel(window, "lbl_NC_File_Sent_Time", colour::Text, textsize::Small,
                                            Qt::AlignCenter, QRect(17, 268, 234, 16));
}

void SentTimeLine::SetText(const QString& text) {
    lbl_NC_File_Sent_Time->setText(text);
}

void SentTimeLine::SetVisible(bool visible) {
    lbl_NC_File_Sent_Time->setVisible(visible);
}

} // namespace korva
