/*
 * Copies every picture of a named artwork image list, in index order, into a list an ImageButton
 * can take.
 */
#include "app/controls/ImageLists.h"

#include "assets/Pictures.h"

namespace korva {

QList<QPixmap> ImageListPictures(const QString& name) {
    const auto& list = assets::ImageList::Named(name);
    QList<QPixmap> pictures;
    pictures.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        pictures.append(list.Picture(i));
    return pictures;
}

} // namespace korva
