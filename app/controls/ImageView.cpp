/*
 * Draws one picture over the control, either stretched to fill it or scaled proportionally into
 * its top-left corner; setting the picture or the mode schedules a repaint. MakePicture builds a
 * view showing the artwork picture of its own object name.
 */
#include "app/controls/ImageView.h"

#include "assets/Pictures.h"

#include <QPainter>

namespace korva {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void ImageView::SetStretchToFill(bool fill) {
    stretchToFill_ = fill;
    update();
}

QSize ImageView::sizeHint() const {
    // Without a picture the hint falls back to QWidget's.
    if (picture_.isNull())
        return QWidget::sizeHint();
    // The pixel size divided by the picture's device pixel ratio, so a picture marked as double
    // density hints at half its pixel size.
    return picture_.deviceIndependentSize().toSize();
}

void ImageView::paintEvent(QPaintEvent*) {
    // A missing picture or an empty control paints nothing.
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target(rect());
    if (!stretchToFill_) {
        // Proportional: the largest rectangle of the picture's shape that fits, at the top left.
        QSizeF pictureSize = picture_.size();
        // For example, a 200 x 100 picture in a 73 x 18 control scales to 36 x 18.
        pictureSize.scale(target.size(), Qt::KeepAspectRatio);
        target.setSize(pictureSize);
    }
    painter.drawPixmap(target, picture_, QRectF(picture_.rect()));
}

ImageView* MakePicture(QWidget* window, const char* name, QRect place) {
    auto* view = new ImageView(window);
    view->setObjectName(QLatin1String(name));
    view->SetPicture(assets::Picture(QLatin1String(name)));
    view->setGeometry(place);
    return view;
}

} // namespace korva
