#pragma once
// A label of the skin that never shows a glyph cut by its edge: its text is drawn
// shortened to fit (TextFit), while text() keeps what it was given.
#include <QLabel>

class CFitLabel : public QLabel {
    Q_OBJECT
public:
    enum class EFit {
        CutEnd,  // the end goes
        Rate,    // "(N Kb/s)": parentheses, then the unit go before any digit
    };

    CFitLabel(EFit fit, QWidget* parent);

    // What the label draws of its text.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EFit m_eFit;
};
