/*
 * Draws the label's text shortened to contentsRect's width, by rate or by cutting the end as
 * m_eFit chooses, on one line, without changing text().
 */
#include "launcher/FitLabel.h"

#include <QPainter>

#include "launcher/TextFit.h"

CFitLabel::CFitLabel(EFit fit, QWidget* parent) : QLabel(parent), m_eFit(fit) { setTextFormat(Qt::PlainText); }

QString CFitLabel::ShownText() const {
    QFontMetrics metrics(font());
    int width = contentsRect().width();
    return m_eFit == EFit::Rate ? FitRateText(text(), metrics, width) : CutToWidth(text(), metrics, width);
}

void CFitLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // The label's alignment is kept; TextSingleLine stops the shortened text from wrapping.
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}
