// Texts in the window's fixed boxes: the face the skin was drawn for is installed
// and chosen, and the widest texts each label and tab must hold are drawn whole
// inside their boxes, by the font's metrics and by the pixels the window shows.
#include <QFontInfo>
#include <QFontMetrics>

#include "launcher/FitLabel.h"
#include "launcher/TextFit.h"
#include "tests/window/widgets/TextInk.h"
#include "tests/window/widgets/WindowFixture.h"

namespace windowtest {
namespace {

// The tab text colour; the tab bitmaps are checked below to hold none of it, so every white pixel
// in a tab is text.
constexpr QRgb kWhite = 0xFFFFFF;

using TextFitTest = CWindowTest;

// Every digit of `text` is in `shown`, in order.
bool KeepsDigits(const QString& text, const QString& shown) {
    // Only the digits of both strings are compared, so dropped brackets or units pass: "(123456
    // Kb/s)" and "123456 Kb/s" both give "123456".
    QString digits, kept;
    for (QChar c : text)
        if (c.isDigit()) digits += c;
    for (QChar c : shown)
        if (c.isDigit()) kept += c;
    return digits == kept;
}

TEST_F(TextFitTest, TheLaunchersFaceHasHalfWidthLatinGlyphs) {
    QFontMetrics metrics(LauncherFont());
    EXPECT_EQ(QFontInfo(LauncherFont()).pixelSize(), 12);
    // The non-alphanumeric characters between '0' and 'z' are skipped; every letter and digit must
    // advance 6 px, half of the 12 px the Chinese characters take.
    for (char16_t c = u'0'; c <= u'z'; ++c) {
        if (!QChar(c).isLetterOrNumber()) continue;
        EXPECT_EQ(metrics.horizontalAdvance(QChar(c)), 6)
            << "'" << static_cast<char>(c) << "' in " << QFontInfo(LauncherFont()).family().toStdString();
    }
    for (const char* hanzi : {"电", "信", "区", "服"})
        EXPECT_EQ(metrics.horizontalAdvance(QString::fromUtf8(hanzi)), 12) << hanzi;
}

// Each case is checked three ways: the text the label keeps, its width by the font's metrics, and
// the pixels the window actually shows.
TEST_F(TextFitTest, WidestLabelTextsAreDrawnWholeInsideTheirBoxes) {
    CKestrunDlg& window = Open({2});
    struct SLabelCase {
        ESurfaceControl Control;
        const char* Text;
        const char* Shown;  // what fits, when the text itself does not
    };
    const SLabelCase cases[] = {
        {ESurfaceControl::Rate, "(99999 Kb/s)", nullptr},
        {ESurfaceControl::Rate, "(Kb/s)", nullptr},
        {ESurfaceControl::Rate, "(123456 Kb/s)", "123456 Kb/s"},
        {ESurfaceControl::Rate, "(4294967295 Kb/s)", "4294967295"},
        {ESurfaceControl::ByteCounter, "9999999999 / 9999999999", nullptr},
        {ESurfaceControl::Status, "正在接受文件中 (99/99)", nullptr},
        {ESurfaceControl::Status, "下载失败: 一个很长很长很长很长很长很长很长的文件名称.bin 无法打开文件.c32", nullptr},
    };
    for (const SLabelCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // All three labels are cleared first, so the ink counted across the whole label band comes
        // from this case's label alone.
        for (ESurfaceControl control : {ESurfaceControl::Rate, ESurfaceControl::ByteCounter, ESurfaceControl::Status})
            window.SetControlText(control, "");
        window.SetControlText(c.Control, c.Text);
        // Maps the control to the label that shows it.
        const int id = c.Control == ESurfaceControl::Rate          ? CKestrunDlg::kRateLabel
                       : c.Control == ESurfaceControl::ByteCounter ? CKestrunDlg::kByteCounterLabel
                                                                   : CKestrunDlg::kStatusLabel;
        auto* label = qobject_cast<CFitLabel*>(window.Label(id));
        ASSERT_TRUE(label);
        const QString text = QString::fromUtf8(c.Text);
        const QString shown = label->ShownText();
        // When the text does not fit, the label gives up brackets before the unit: "(123456 Kb/s)"
        // keeps "123456 Kb/s", and "(4294967295 Kb/s)" keeps only the digits.
        if (c.Shown) {
            EXPECT_EQ(shown.toStdString(), c.Shown);
        }
        // The status text is cut at its end; the other labels must keep every digit.
        if (c.Control == ESurfaceControl::Status) {
            EXPECT_TRUE(text.startsWith(shown)) << "cut at its end";
        } else {
            EXPECT_TRUE(KeepsDigits(text, shown)) << shown.toStdString();
        }
        QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(shown), label->width()) << shown.toStdString();
        EXPECT_TRUE(FitsWidth(shown, metrics, label->width()));

        // The window's pixels: all of the text's ink, and none beyond the box.
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect box = label->geometry();
        SInk ink = ReferenceInk(shown, box.size(), label->alignment(), CKestrunDlg::kLabelColour);
        EXPECT_EQ(ink.Outside, 0) << "the shown text itself fits";
        EXPECT_GT(ink.Inside, 0);
        EXPECT_EQ(CountColour(shot, box, CKestrunDlg::kLabelColour), ink.Inside) << "every glyph whole";
        // The band from y 510 to 545 across the window must hold exactly this label's ink, so
        // nothing spills beside the box.
        EXPECT_EQ(CountColour(shot, QRect(0, 510, 664, 35), CKestrunDlg::kLabelColour), ink.Inside)
            << "nothing drawn beside the box";
    }
}

TEST_F(TextFitTest, GroupNamesStayInsideTheirTabs) {
    UifContent content = MakeContent({1, 1, 1, 1});
    const char* names[] = {"Europe", "电信一区", "网通二区", "Asia-Pacific"};
    for (size_t g = 0; g < 4; ++g) content.Groups[g].Name = testsupport::Gbk(names[g]);
    WriteConfig(content);
    CKestrunDlg& window = OpenWindow();
    for (int bitmap : {listbitmap::kTabChosen, listbitmap::kTabNormal}) {
        const QImage tab = window.Bitmaps().Image(bitmap).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(CountColour(tab, tab.rect(), kWhite), 0) << "the tab bitmaps hold no white of their own";
    }
    QFontMetrics metrics(LauncherFont());
    const QSize textBox(listgeometry::kTabWidth, listgeometry::kTabTextBottom - listgeometry::kTabTextTop);
    int allInk = 0;
    for (int j = 0; j < 4; ++j) {
        const QString name = QString::fromUtf8(names[j]);
        // The name is cut to whole characters within the box. "Europe" at 6 * 6 = 36 px fits, but
        // four 12 px characters at 48 px do not, so the Chinese name keeps three characters.
        const QString shown = CutToWidth(name, metrics, textBox.width());
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(shown));
        EXPECT_LE(metrics.horizontalAdvance(shown), textBox.width());
        if (j == 0) {
            EXPECT_EQ(shown.toStdString(), names[j]) << "\"Europe\" fits whole";
        }
        if (j == 1) {
            EXPECT_EQ(shown.toStdString(), "电信一") << "whole characters only";
        }
        const int left = listgeometry::TabLeft(4, j);
        // The text is centred in a box the width of the tab, placed at the tab's left edge for
        // four groups.
        SInk ink = ReferenceInk(shown, textBox, Qt::AlignHCenter | Qt::AlignTop, kWhite);
        EXPECT_EQ(ink.Outside, 0);
        EXPECT_EQ(CountColour(window.Face(), QRect(QPoint(left, listgeometry::kTabTextTop), textBox), kWhite),
                  ink.Inside);
        allInk += ink.Inside;
    }
    // The sum over all four tabs must match the white pixels of the whole tab strip, so no text is
    // drawn beyond its tab.
    EXPECT_EQ(CountColour(window.Face(), QRect(100, 310, 240, 30), kWhite), allInk) << "nothing beyond the tabs";
}

}  // namespace
}  // namespace windowtest
