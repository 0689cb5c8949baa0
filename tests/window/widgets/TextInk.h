#pragma once
// Where a text's pixels fall when it is drawn alone and unclipped, as the window
// draws it: the measure by which a box of the window is checked for whole glyphs.
#include <QImage>
#include <QPainter>
#include <QString>

#include "launcher/KestrunDlg.h"

namespace windowtest {

// Pixels of exactly `colour` in `area` of `image`; the launcher's texts are drawn
// without anti-aliasing, so every pixel of a glyph has the pen's colour.
inline int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    return count;
}

struct SInk {
    int Inside = 0;
    int Outside = 0;
};

// `text` in the launcher's face and `colour`, aligned in a box of `size` on a
// canvas with room all round: how many of its pixels lie inside the box and outside.
inline SInk ReferenceInk(const QString& text, QSize size, Qt::Alignment alignment, QRgb colour) {
    constexpr int kMargin = 40;
    const QRect box(QPoint(kMargin, kMargin), size);
    QImage canvas(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.setFont(LauncherFont());
        painter.setPen(QColor::fromRgb(colour));
        painter.drawText(box, static_cast<int>(alignment) | Qt::TextSingleLine, text);
    }
    SInk ink;
    ink.Inside = CountColour(canvas, box, colour);
    ink.Outside = CountColour(canvas, canvas.rect(), colour) - ink.Inside;
    return ink;
}

}  // namespace windowtest
