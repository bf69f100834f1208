#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QWidget;

namespace korva {

class OptimalFillLabel;

// The file line `lbl_NC_File_Name` of the main window (17,245, 234 wide, centred both ways, its text
// fitted to its box but never below 11 pixels, shortened in the middle when it does not fit at 11,
// #65E2FC at first): the one owner of the label that the connecting and connected
// views, the status panel and the file intake write. Colours are 0xRRGGBB.
class FileLine : public QObject {
    Q_OBJECT

public:
    static constexpr int Left = 17;
    static constexpr int Top = 245;
    static constexpr int Width = 234;
    // Two lines (40 points) until the status panel or the file intake gives it its one-line height:
    // the connecting view's "Trying to connect to" text needs both.
    static constexpr int TwoLineHeight = 40;

    // Makes the label in the window, two lines high.
    explicit FileLine(QWidget* window);

    OptimalFillLabel* lbl_NC_File_Name;

    // Shown, two lines high, with the colour and the text (the connecting view).
    void ShowTwoLines(const QString& text, std::uint32_t rgb);
    void Show();
    void SetText(const QString& text);
    void SetColour(std::uint32_t rgb);
    // The height in pixels, already scaled to the screen; the top stays.
    void SetHeight(int pixels);
};

} // namespace korva
