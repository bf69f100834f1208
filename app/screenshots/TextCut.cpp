#include "TextCut.h"

#include "app/controls/StatusLineLabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace korva {

namespace {

// The part of `widget`'s own rectangle that its parents up to `window` leave visible, in the
// widget's coordinates.
QRect VisiblePart(const QWidget* widget, const QWidget* window) {
    QRect visible = widget->rect();
    QPoint offset(0, 0); // the widget's origin in the current ancestor's coordinates
    for (const QWidget* child = widget; child != window && child->parentWidget(); child = child->parentWidget()) {
        offset += child->pos();
        const QWidget* parent = child->parentWidget();
        visible &= parent->rect().translated(-offset);
        if (parent == window)
            break;
    }
    return visible;
}

QString Describe(const QLabel* label) {
    const QString name = label->objectName().isEmpty() ? QString::fromLatin1(label->metaObject()->className())
                                                       : label->objectName();
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return name + QLatin1String(" \"") + text + QLatin1Char('"');
}

} // namespace

QStringList CutTexts(const QWidget* window) {
    QStringList cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue; // a link or styled text: laid out by the label's document
        // The status line draws a text of its own choosing (a narrower cut, lines shortened with
        // "…", raised clear of the control below it): that drawing is what is measured.
        QFont font = label->font();
        QString text = label->text();
        bool wordWrap = label->wordWrap();
        int raise = 0;
        if (const auto* status = qobject_cast<const StatusLineLabel*>(label)) {
            const StatusLineLabel::Drawing drawing = status->Drawn();
            font = drawing.font;
            text = drawing.text;
            wordWrap = drawing.wrapped;
            raise = drawing.raise;
        }
        const QFontMetrics metrics(font);
        const int margin = label->margin();
        const QRect box = label->contentsRect().adjusted(margin, margin, -margin, -margin).translated(0, -raise);
        const QStringList lines = text.split(QLatin1Char('\n'));
        int textWidth = 0;
        for (const QString& line : lines)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        int textHeight = 0;
        if (wordWrap) {
            const QRect wrapped = metrics.boundingRect(box, int(label->alignment()) | Qt::TextWordWrap, text);
            textWidth = 0;
            for (const QString& line : lines) {
                for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    textWidth = std::max(textWidth, metrics.horizontalAdvance(word));
            }
            textWidth = std::max(textWidth, std::min(wrapped.width(), box.width()));
            textHeight = wrapped.height();
        } else {
            textHeight = int(lines.size()) * metrics.lineSpacing() - metrics.leading();
        }
        // Where the label draws the text, and what of it can be seen.
        const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                                QSize(textWidth, textHeight), box);
        const QRect visible = VisiblePart(label, window) & box;
        QStringList faults;
        if (textWidth > box.width())
            faults << QStringLiteral("%1 px wide in a box of %2").arg(textWidth).arg(box.width());
        else if (drawn.left() < visible.left() || drawn.right() > visible.right())
            faults << QStringLiteral("drawn from x %1 to %2, visible from %3 to %4")
                          .arg(drawn.left())
                          .arg(drawn.right())
                          .arg(visible.left())
                          .arg(visible.right());
        // Lines may use the font's leading and a pixel or two of its descent; a whole line lost is a cut.
        if (textHeight - metrics.descent() > box.height())
            faults << QStringLiteral("%1 px high in a box of %2").arg(textHeight).arg(box.height());
        if (!faults.isEmpty())
            cut << Describe(label) + QLatin1String(": ") + faults.join(QLatin1String(", ")) +
                       QLatin1String(" (") + QFontInfo(font).family() + QLatin1Char(' ') +
                       QString::number(font.pixelSize()) + QLatin1String(" px)");
    }
    return cut;
}

} // namespace korva
