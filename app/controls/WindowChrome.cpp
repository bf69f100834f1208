/*
 * Builds a window's drawn title bar out of child widgets of `window` and passes the two buttons'
 * clicks on as this object's own signals. The widgets are created in a fixed order because each
 * later sibling stacks above the earlier ones. Hover and release connections make both buttons
 * change pictures together. The title text must be set before CentreTitle() runs, because it
 * measures that text. After a resize, SetStripWidth() and CentreTitle() can be called again;
 * CentreTitle() reads the window's current width each time.
 */
#include "app/controls/WindowChrome.h"

#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageLists.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowLook.h"
#include "app/core/Placement.h"
#include "assets/Pictures.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"

#include <QFontMetrics>
#include <QWidget>

namespace korva {

namespace {

// Picture indices into each button's own image list; the lists are separate, so 3 is the normal
// minimise picture but the hover close picture.
constexpr int CloseNormal = 2;
constexpr int CloseHover = 3;
constexpr int MinimiseNormal = 3;
constexpr int MinimiseHover = 4;
constexpr int ChromeButtonSize = 13;

} // namespace

WindowChrome::WindowChrome(QWidget* window, MinimiseRelease releaseRule) : QObject(window), window_(window) {
    // Created bottom to top: close button, title text, strip, minimise button, icon.
    Img_Close_Window = new ImageButton(QStringLiteral("Close"), window);
    Img_Close_Window->setObjectName(QStringLiteral("Img_Close_Window"));
    Img_Close_Window->SetImageList(ImageListPictures(QStringLiteral("ImageList_Close_Button")));
    Img_Close_Window->SetPictureTable(
        {CloseHover, CloseNormal, ButtonPictures::NoChange, ButtonPictures::NoChange});

    lbl_Window_Title = new ClickableLabel(window);
    lbl_Window_Title->setObjectName(QStringLiteral("lbl_Window_Title"));
    look::StyleLabel(lbl_Window_Title, colour::Text, textsize::Small);
    lbl_Window_Title->SetClickable(false);

    // Created after the title text, so the strip covers the text until the raise() below.
    lbl_Form_Titlebar_Move = new TitleStrip(window);
    lbl_Form_Titlebar_Move->setObjectName(QStringLiteral("lbl_Form_Titlebar_Move"));
    look::SetBackgroundColour(lbl_Form_Titlebar_Move, colour::TitleStrip);

    Img_Minimize_Window = new ImageButton(QStringLiteral("Minimise"), window);
    Img_Minimize_Window->setObjectName(QStringLiteral("Img_Minimize_Window"));
    Img_Minimize_Window->SetImageList(ImageListPictures(QStringLiteral("ImageList_Minimize_Button")));
    // Only the fourth entry depends on releaseRule, matching the extra Released connection below
    // that resets the close button.
    Img_Minimize_Window->SetPictureTable(
        {MinimiseHover, MinimiseNormal, ButtonPictures::NoChange,
         releaseRule == MinimiseRelease::ReleaseShowsNormalPair ? MinimiseNormal : ButtonPictures::NoChange});

    // Created last, so it stacks above the strip it overlaps.
    Img_Titlebar_Icon = new ImageView(window);
    Img_Titlebar_Icon->setObjectName(QStringLiteral("Img_Titlebar_Icon"));
    Img_Titlebar_Icon->SetPicture(assets::Picture(QStringLiteral("Img_Titlebar_Icon")));

    // The pair lights up together.
    connect(Img_Close_Window, &ImageButton::Entered, this,
            [this] { Img_Minimize_Window->ShowPicture(MinimiseHover); });
    connect(Img_Close_Window, &ImageButton::Left, this,
            [this] { Img_Minimize_Window->ShowPicture(MinimiseNormal); });
    connect(Img_Minimize_Window, &ImageButton::Entered, this,
            [this] { Img_Close_Window->ShowPicture(CloseHover); });
    connect(Img_Minimize_Window, &ImageButton::Left, this,
            [this] { Img_Close_Window->ShowPicture(CloseNormal); });
    // With this rule, a release puts the close button back to CloseNormal while the minimise table
    // above shows MinimiseNormal, so both end normal; the other rule leaves both pictures as they
    // were.
    if (releaseRule == MinimiseRelease::ReleaseShowsNormalPair)
        connect(Img_Minimize_Window, &ImageButton::Released, this,
                [this] { Img_Close_Window->ShowPicture(CloseNormal); });
    // With `this` as context, these connections are dropped when the chrome object is destroyed.
    connect(Img_Close_Window, &ImageButton::Clicked, this, &WindowChrome::CloseClicked);
    connect(Img_Minimize_Window, &ImageButton::Clicked, this, &WindowChrome::MinimiseClicked);

    // Sets the starting pictures, since no hover signal has fired yet.
    ShowNormalPair();
    Img_Close_Window->setGeometry(3, 3, ChromeButtonSize, ChromeButtonSize);
    Img_Minimize_Window->setGeometry(42, 3, ChromeButtonSize, ChromeButtonSize);
    // The strip reaches the window's right edge: a 300-wide window gives a strip from 35 that is
    // 265 wide.
    lbl_Form_Titlebar_Move->setGeometry(StripLeft, 0, window->width() - StripLeft, StripHeight);
    lbl_Form_Titlebar_Move->setText(QString());
    lbl_Window_Title->setText(QString::fromLatin1(look::WindowTitle));
    // Lifts the title above both the strip and the icon, which were created after it.
    lbl_Window_Title->raise();
    // Called last because it measures the text set just above.
    CentreTitle();
}

void WindowChrome::SetStripWidth(int width) {
    // The width is used as given; the constructor instead subtracted StripLeft from the window
    // width.
    lbl_Form_Titlebar_Move->setGeometry(StripLeft, 0, width, StripHeight);
}

void WindowChrome::CentreTitle() {
    const QFontMetrics metrics(lbl_Window_Title->font());
    const int titleWidth = metrics.horizontalAdvance(lbl_Window_Title->text());
    // The label is sized exactly to its text so that the icon and text group is centred on its
    // real width.
    lbl_Window_Title->resize(titleWidth, metrics.height());
    // For a window 300 wide with a 60-wide title: rint(150 - (60 + 15 + 3) / 2) = 111 for the
    // icon, and the text starts at 111 + 15 + 3 = 129.
    const int iconLeft = placement::TitleIconLeft(window_->width(), titleWidth, IconSize);
    Img_Titlebar_Icon->setGeometry(iconLeft, IconTop, IconSize, IconSize);
    lbl_Window_Title->move(placement::TitleTextLeft(iconLeft, IconSize), TitleTop);
}

void WindowChrome::ShowNormalPair() {
    Img_Close_Window->ShowPicture(CloseNormal);
    Img_Minimize_Window->ShowPicture(MinimiseNormal);
}

} // namespace korva
