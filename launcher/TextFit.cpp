/*
 * Fits label texts into a pixel width measured by the font, counting glyph ink that overhangs the
 * advance. CutToWidth keeps the longest run of whole characters that passes FitsWidth. FitRateText
 * drops the rate's parentheses, then its unit, before falling back to CutToWidth.
 */
#include "launcher/TextFit.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <algorithm>

bool FitsWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (text.isEmpty()) return true;
    // The ink may reach beyond the advance on either side in some faces.
    QRect ink = metrics.tightBoundingRect(text);
    int advance = metrics.horizontalAdvance(text);
    // The span runs from the leftmost ink, or zero, to the farther of the advance and the ink's
    // right edge: an advance of 30 with ink from -1 to 30 spans 32.
    int span = std::max(advance, ink.right() + 1) - std::min(0, ink.left());
    return span <= width;
}

QString CutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (FitsWidth(text, metrics, width)) return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (!FitsWidth(text.left(end), metrics, width)) break;
        kept = end;
    }
    // kept stays 0 when even the first character is too wide, giving an empty text.
    return text.left(kept);
}

QString FitRateText(const QString& text, const QFontMetrics& metrics, int width) {
    if (FitsWidth(text, metrics, width)) return text;
    QString bare = text.trimmed();
    if (bare.startsWith(u'(') && bare.endsWith(u')')) bare = bare.mid(1, bare.size() - 2).trimmed();
    if (FitsWidth(bare, metrics, width)) return bare;
    // The number before the unit.
    qsizetype digits = 0;
    while (digits < bare.size() && (bare[digits].isDigit() || (digits == 0 && bare[0] == u'-'))) ++digits;
    QString number = digits > 0 ? bare.left(digits) : bare;
    return CutToWidth(number, metrics, width);
}
