// Tests of the Qt prediction panels on Qt's offscreen platform (one screen
// of 1000 x 700): the window kinds, the font fallback, placement at the
// caret, and a smoke test that shows five words with an example and looks
// at the drawn image. The images are grabbed in memory and kept nowhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <string>

#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "ui/logic/PredWordList.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/PredWordView.h"

namespace {

std::string face() {
    char buffer[256] = "";
    PWV_GetFontFace(buffer, sizeof buffer);
    return buffer;
}

std::string family() {
    char buffer[256] = "";
    PWV_GetResolvedFamily(buffer, sizeof buffer);
    return buffer;
}

// Pixels of the rectangle whose colour differs from the colour at its
// top-left corner (the row's background).
int inkIn(const QImage &image, const QRect &r) {
    const QRgb background = image.pixel(r.topLeft());
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++)
            if (image.pixel(x, y) != background) ink++;
    return ink;
}

class PredWordView : public testing::Test {
protected:
    void SetUp() override {
        UILinkCalls calls{};
        // Display class 1 draws in a strong violet.
        calls.getPredWordColorForFlags = [](int flags, unsigned char *r, unsigned char *g,
                                            unsigned char *b, unsigned char *a) {
            if (!(flags & 1)) return 0;
            *r = 0x66, *g = 0x00, *b = 0xcc;
            if (a) *a = 0xff;
            return 1;
        };
        UIL_Install(&calls);
        const PredViewOps panels = PWV_GetQtOps();
        PWL_SetViewOps(&panels);
        ASSERT_TRUE(PWL_Init(TestWide(u"Calibri"), 16, 0, 0));
    }
    void TearDown() override {
        PWL_Deinit();
        UIL_Install(nullptr);
    }
};

TEST_F(PredWordView, PanelsAreToolWindowsThatTakeNoFocus) {
    QWidget *panels[] = {PWV_GetPredPanel(), PWV_GetExplPanel(), PWV_GetSubListPanel()};
    for (QWidget *w : panels) {
        ASSERT_NE(w, nullptr);
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    }
    EXPECT_TRUE(PWL_IsTitled()) << "made titled";
    EXPECT_FALSE(PWV_GetPredPanel()->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(PWL_SetTitled(0));
    EXPECT_TRUE(PWV_GetPredPanel()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(PWV_GetPredPanel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(PWL_IsTitled());
}

TEST_F(PredWordView, FontFacesMapToInstalledFamilies) {
    struct {
        std::u16string face;
        int size;
        std::string stored;
        int pixelSize;
    } const cases[] = {
        {u"Calibri", 16, "Helvetica", 16},  // not installed: an installed family
        {u"", 20, "Helvetica", 20},
        {u"DejaVu Sans", 0, "DejaVu Sans", 14},  // size 0 draws at 14
        {u"DejaVu Serif", 18, "DejaVu Serif", 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.stored != "Helvetica" && !QFontDatabase::hasFamily(QString::fromStdString(c.stored)))
            GTEST_SKIP() << c.stored << " is not installed (fonts-dejavu-core)";
        ASSERT_TRUE(PWL_SetFont(TestWide(c.face), c.size, 0, 0));
        // A family the machine lacks is kept as the installed family that
        // draws it, never as a name no font answers to.
        if (c.stored == "Helvetica" && !QFontDatabase::hasFamily(QStringLiteral("Helvetica"))) {
            EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(face()))) << face();
            EXPECT_EQ(face(), family());
        } else {
            EXPECT_EQ(face(), c.stored);
        }
        // The family drawn is one the font database knows.
        EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(family()))) << family();
        QFont expected(QString::fromStdString(family()));
        expected.setPixelSize(c.pixelSize);
        QFontMetrics fm(expected);
        // A vertical list is at least 10 average characters wide.
        int w = 0;
        ASSERT_TRUE(PWL_GetMinListSize(&w, nullptr));
        EXPECT_EQ(w / 10, fm.horizontalAdvance(QStringLiteral(
                              "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                              62);
        PWL_BeginAddingWords();
        PWL_AddGroupOfWords(TestWide(u"w"), 9);
        PWL_EndAddingWords();
        int rowH = 0;
        ASSERT_TRUE(PWL_GetWordDimensionsAt(0, nullptr, nullptr, nullptr, &rowH, nullptr));
        EXPECT_EQ(rowH, fm.height() + 2 * (fm.height() * 10 / 100));
    }
}

// Five words, the first with an example, the second in a display class
// colour: the panel sits below the caret, every row has ink, the example
// panel opens beside the first row with its text drawn.
TEST_F(PredWordView, FiveWordsWithAnExampleAreDrawn) {
    ASSERT_TRUE(PWL_SetTitled(0));
    PWL_SetListedWithNum(1);
    PWL_BeginAddingWords();
    ASSERT_TRUE(PWL_AddGroupOfWords(TestWide(u"there\ttheir\tthey're\tthe\tthen\t"), 9));
    ASSERT_TRUE(PWL_SetGroupOfAttTxts(TestWide(u"Put it there.  Over there!\t\t\t\t\t"), 9));
    PWL_SetFlagsAt(1, 1);
    ASSERT_TRUE(PWL_EndAddingWords());
    ASSERT_TRUE(PWL_SetVisible(1));
    ASSERT_TRUE(PWL_MoveToCaret(300, 200, 18));
    QApplication::processEvents();

    QWidget *panel = PWV_GetPredPanel();
    int listW = 0, listH = 0;
    PWL_GetDimension(&listW, &listH);
    EXPECT_EQ(panel->size(), QSize(listW, listH));
    int x, y;
    ASSERT_TRUE(PWL_GetRect(&x, &y, nullptr, nullptr));
    QFontMetrics fm(panel->font());
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200 + fm.height()) << "one line below the caret";

    ASSERT_TRUE(PWL_HiliteAt(0, 0));
    ASSERT_TRUE(PWL_ShowAttTxt());
    QApplication::processEvents();
    const QImage image = panel->grab().toImage();
    ASSERT_EQ(image.size(), QSize(listW, listH));
    bool violet = false;
    for (int i = 0; i < 5; i++) {
        int rx, ry, rw, rh;
        ASSERT_TRUE(PWL_GetWordDimensionsAt(i, &rx, &ry, &rw, &rh, nullptr));
        // Inside the row, away from the panel's border line.
        QRect row(rx + 2, ry + 1, rw - 4, rh - 2);
        EXPECT_GT(inkIn(image, row), 20) << "row " << i << " has text";
        if (i == 1)
            for (int yy = row.top(); yy <= row.bottom() && !violet; yy++)
                for (int xx = row.left(); xx <= row.right(); xx++) {
                    QColor c = image.pixelColor(xx, yy);
                    if (c.blue() > 150 && c.green() < 60 && c.red() > 50 && c.red() < 160) {
                        violet = true;
                        break;
                    }
                }
    }
    EXPECT_TRUE(violet) << "the word of display class 1 is drawn in its colour";
    // The hilited row's background differs from a plain row's.
    EXPECT_NE(image.pixel(1, 1), image.pixel(1, listH / 5 + 1));

    QWidget *expl = PWV_GetExplPanel();
    ASSERT_TRUE(expl->isVisible());
    EXPECT_TRUE(PWL_IsAttTxtVisible());
    EXPECT_EQ(expl->x(), x + panel->width()) << "right of the vertical list";
    EXPECT_EQ(expl->y(), y) << "top lined up with the first row";
    const QImage example = expl->grab().toImage();
    EXPECT_GT(inkIn(example, QRect(2, 2, example.width() - 4, example.height() - 4)), 50);
    EXPECT_GE(example.height(), 2 * fm.height()) << "two sentences, two lines";

    PWL_Clear();
    EXPECT_FALSE(expl->isVisible());
}

// A titled panel stays at its anchor inside the screen; only the user's
// drags are reported to the controller, not the panel's own moves.
TEST_F(PredWordView, TitledPanelKeepsItsAnchorAndReportsUserMoves) {
    static int userMoves;
    userMoves = 0;
    UILinkCalls calls{};
    calls.predWndMovedByUser = [] { return ++userMoves; };
    UIL_Install(&calls);
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"one\ttwo\tthree"), 9);
    ASSERT_TRUE(PWL_EndAddingWords());
    ASSERT_TRUE(PWL_SetVisible(1));
    ASSERT_TRUE(PWL_IsTitled());
    QWidget *panel = PWV_GetPredPanel();
    struct {
        int x, y;
        int expectedX, expectedY;  // -1: the screen's edge less the panel
    } const cases[] = {{400, 300, 400, 300}, {950, 650, -1, -1}, {-80, -40, 0, 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(PWL_MoveTo(c.x, c.y));
        QApplication::processEvents();
        int x, y, w, h;
        ASSERT_TRUE(PWL_GetRect(&x, &y, &w, &h));
        EXPECT_EQ(x, c.expectedX < 0 ? 1000 - w : c.expectedX);
        EXPECT_EQ(y, c.expectedY < 0 ? 700 - h : c.expectedY);
    }
    // A refill re-places the panel at its anchor without a report.
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"four"), 9);
    PWL_EndAddingWords();
    QApplication::processEvents();
    EXPECT_EQ(userMoves, 0);
    // The user drags it.
    panel->move(250, 120);
    QApplication::processEvents();
    EXPECT_EQ(userMoves, 1);
    PWL_SetVisible(0);
}

TEST_F(PredWordView, SubListPanelOpensWithItsEntries) {
    ASSERT_TRUE(PWL_SetTitled(0));
    PWL_BeginAddingWords();
    PWL_AddGroupOfWords(TestWide(u"big\tsmall"), 9);
    PWL_SetGroupOfAttTxts(TestWide(u"#large,huge,vast"), 9);
    ASSERT_TRUE(PWL_EndAddingWords());
    PWL_SetVisible(1);
    PWL_MoveToCaret(100, 100, 18);
    PWL_HiliteAt(0, 0);
    ASSERT_TRUE(PWL_ArrowRight());
    QApplication::processEvents();
    QWidget *sub = PWV_GetSubListPanel();
    ASSERT_TRUE(sub->isVisible());
    EXPECT_EQ(PWL_SubListGetCount(), 3);
    int w = 0, h = 0;
    PWL_SubListGetDimension(&w, &h);
    EXPECT_EQ(sub->size(), QSize(w + 2, h + 2));
    PWL_ArrowDown();
    EXPECT_EQ(PWL_SubListGetHiliteIndex(), 0);
    const QImage image = sub->grab().toImage();
    int ex, ey, ew, eh;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(PWL_SubListGetWordDimensionsAt(i, &ex, &ey, &ew, &eh));
        EXPECT_GT(inkIn(image, QRect(ex + 2, ey + 2, ew - 2, eh - 2)), 10) << i;
    }
    PWL_ArrowLeft();
    EXPECT_FALSE(sub->isVisible());
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    TestTempFolder folder;
    const std::string config = folder.file("screens.json");
    if (!TestWriteFile(config, R"({"screens": [)"
                               R"({"name": "Main", "x": 0, "y": 0, "width": 1000, "height": 700,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")) {
        fprintf(stderr, "cannot write %s\n", config.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
