#pragma once
// Texts drawn into the skin's fixed boxes. The skin was drawn for a face whose
// Latin glyphs are 6 pixels wide and whose Chinese ones are 12; a text that is
// still wider than its box is shortened between characters rather than cut
// through a glyph at the box's edge, so that whatever shows is whole.
#include <QString>

class QFontMetrics;

// Every glyph of `text` lies inside a box `width` pixels wide.
bool FitsWidth(const QString& text, const QFontMetrics& metrics, int width);
// The longest beginning of `text` that fits; a character with its combining marks,
// or a surrogate pair, is kept or dropped whole.
QString CutToWidth(const QString& text, const QFontMetrics& metrics, int width);
// The rate "(N Kb/s)": its parentheses go first, then the unit, so that the
// number itself stays whole as long as it fits at all.
QString FitRateText(const QString& text, const QFontMetrics& metrics, int width);
