#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QLabel;
class QTimer;
class QWidget;

namespace korva {

// The line under the file line, `lbl_NC_File_Sent_Time` (17,268, 234 x 16, centred, #DBC2C2, 11-pixel
// text): the one owner of the label that shows the job time (status panel), the transfer estimate and
// the time since the last file was sent (transfer display). The views show and hide it with the other
// controls of the connected view.
//
// A notice (a refused key in the folder box) takes the line for NoticeMs in its own colour, as large
// as fits the line's width up to the line's size, and then gives it back: the text and visibility set meanwhile are kept and shown when it ends. It covers no
// control and takes no click.
class SentTimeLine : public QObject {
    Q_OBJECT

public:
    static constexpr int NoticeMs = 3000;
    // A notice wider than the line is drawn smaller, down to this size.
    static constexpr int NoticeMinPixelSize = 8;

    // Makes the label in the window, empty.
    explicit SentTimeLine(QWidget* window);

    QLabel* lbl_NC_File_Sent_Time;

    void SetText(const QString& text);
    void SetVisible(bool visible);

    // Shows `text` in the colour 0xRRGGBB on the line for NoticeMs (again from now when a notice
    // shows already).
    void ShowNotice(const QString& text, std::uint32_t rgb);
    // Gives the line back its own text, colour and visibility now.
    void EndNotice();
    bool NoticeShown() const;

private:
    QTimer* noticeTimer_;
    QString text_;
    bool visible_ = true;
    bool noticeShown_ = false;
};

} // namespace korva
