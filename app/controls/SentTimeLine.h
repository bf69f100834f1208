#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace korva {

// The line under the file line, `lbl_NC_File_Sent_Time` (17,268, 234 x 16, centred, #DBC2C2, 11-pixel
// text): the one owner of the label that shows the job time (status panel), the transfer estimate and
// the time since the last file was sent (transfer display). The views show and hide it with the other
// controls of the connected view.
class SentTimeLine : public QObject {
    Q_OBJECT

public:
    // Makes the label in the window, empty.
    explicit SentTimeLine(QWidget* window);

    QLabel* lbl_NC_File_Sent_Time;

    void SetText(const QString& text);
    void SetVisible(bool visible);
};

} // namespace korva
