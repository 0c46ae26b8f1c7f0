// The zoom box, the loupe and the progress bar.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMetaType>
#include <QRegExpValidator>
#include <QSignalSpy>
#include <QTest>

#include "ViewScene.h"
#include "support/UiHarness.h"
#include "ui/LoupeView.h"
#include "ui/ProgressBarWidget.h"
#include "ui/ScaleComboBox.h"

using namespace viewtest;

namespace {

// As the main window's form builds it.
class ZoomBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.addItems({"5%", "10%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%"});
        box.setEditable(true);
        box.installPercentValidator();
        box.show();
        ratio = box.devicePixelRatioF();
    }
    // Types into an empty box, key by key.
    void type(const QString& keys)
    {
        box.lineEdit()->clear();
        QTest::keyClicks(&box, keys);
    }
    double scaleOf(int percent) const { return percent / 100.0 * (ratio == 2 ? 0.5 : 1); }

    ScaleComboBox box;
    double ratio = 1;
};

TEST_F(ZoomBoxTest, PresetsAndMetaType)
{
    // The second run of this program is at device pixel ratio 2.
    if (qgetenv("QT_SCALE_FACTOR") == "2") EXPECT_EQ(ratio, 2.0);
    EXPECT_EQ(box.zoomPresets(), (ZoomVector{5, 10, 25, 50, 75, 100, 125, 150, 200, 400}));
    EXPECT_EQ(QMetaType::type("ZoomVector"), qMetaTypeId<ZoomVector>());
    EXPECT_EQ(box.insertPolicy(), QComboBox::NoInsert);
}

TEST_F(ZoomBoxTest, ChangeValueShowsTheExactPercentWithTheNearestLowerPreset)
{
    struct Case {
        double percentShown;
        QString text, item;
    } const cases[] = {{30, "30%", "25%"}, {500, "500%", "400%"}, {1, "1%", "5%"}, {100, "100%", "100%"}};
    for (const Case& c : cases) {
        box.changeValue(scaleOf(c.percentShown));
        EXPECT_EQ(box.currentText(), c.text);
        EXPECT_EQ(box.itemText(box.currentIndex()), c.item) << c.text.toStdString();
    }
}

TEST_F(ZoomBoxTest, TypedPercentsApplyWithinTheRange)
{
    QSignalSpy scales(&box, &ScaleComboBox::scaleValueChanged);
    for (const char* typed : {"150", "130"}) {
        scales.clear();
        type(typed);
        EXPECT_TRUE(box.currentText().endsWith('%'));
        QTest::keyClick(&box, Qt::Key_Return);
        ASSERT_GE(scales.count(), 1) << typed;
        for (const auto& emitted : scales) EXPECT_DOUBLE_EQ(emitted.at(0).toDouble(), scaleOf(QString(typed).toInt()));
    }
    // Below the smallest preset: the "5%" item, nothing applied.
    box.setCurrentIndex(5);
    scales.clear();
    type("3");
    EXPECT_EQ(box.currentText(), "3%");
    QTest::keyClick(&box, Qt::Key_Enter);
    EXPECT_EQ(scales.count(), 0);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), "5%");
}

TEST_F(ZoomBoxTest, TheValidatorRefusesMoreThan400AndKeyReleaseAppendsThePercentSign)
{
    type("7");
    EXPECT_EQ(box.currentText(), "7%");
    type("401");
    EXPECT_NE(box.currentText(), "401%");
    EXPECT_LE(box.currentText().chopped(1).toInt(), 400);
    const QValidator* validator = box.validator();
    ASSERT_NE(validator, nullptr);
    for (QString text : {"401%", "0400%", "1000%", "15"}) {
        int position = 0;
        EXPECT_NE(validator->validate(text, position), QValidator::Acceptable) << text.toStdString();
    }
    for (QString text : {"0%", "5%", "99%", "399%", "400%"}) {
        int position = 0;
        EXPECT_EQ(validator->validate(text, position), QValidator::Acceptable) << text.toStdString();
    }
}

TEST_F(ZoomBoxTest, APressedRowWinsOverTheActivatedIndex)
{
    QSignalSpy scales(&box, &ScaleComboBox::scaleValueChanged);
    box.setPressedIndex(box.model()->index(8, 0));  // "200%"
    emit box.activated(3);
    ASSERT_EQ(scales.count(), 1);
    EXPECT_DOUBLE_EQ(scales.at(0).at(0).toDouble(), scaleOf(200));
    // Used once: the next activation takes its own index.
    emit box.activated(3);
    ASSERT_EQ(scales.count(), 2);
    EXPECT_DOUBLE_EQ(scales.at(1).at(0).toDouble(), scaleOf(50));
    // Ctrl+"+": the next index, applied.
    box.setNewCurrentIndex(6);
    ASSERT_EQ(scales.count(), 3);
    EXPECT_DOUBLE_EQ(scales.at(2).at(0).toDouble(), scaleOf(125));
}

bool isFrame(QColor c)
{
    return std::abs(c.red() - 156) < 40 && c.green() < 70 && std::abs(c.blue() - 80) < 40;
}

// 1000 x 400 in a 250 x 200 loupe: scale 0.25, the picture from y 50 to 150.
class LoupeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loupe.setImageModel(scene.model);
        loupe.resize(250, 200);
        loupe.show();
        scene.model->setOriginalImage(picture({1000, 400}, QColor(30, 0, 220)));
    }
    // The columns in which row y shows the frame's colour.
    std::vector<int> frameColumns(const Grab& grab, int y)
    {
        std::vector<int> columns;
        for (int x = 0; x < 250; ++x)
            if (isFrame(grab.at(x, y))) columns.push_back(x);
        return columns;
    }
    Scene scene;
    LoupeView loupe;
};

TEST_F(LoupeTest, NoFrameWhileTheWholeImageIsVisible)
{
    const Grab grab(&loupe);
    EXPECT_DOUBLE_EQ(loupe.loupeScale(), 0.25);
    EXPECT_TRUE(isBluish(grab.at(125, 100)));
    EXPECT_FALSE(isBluish(grab.at(125, 40)));
    for (int y = 0; y < 200; y += 3) EXPECT_TRUE(frameColumns(grab, y).empty()) << y;
}

TEST_F(LoupeTest, AtTheRightEndTheFrameStaysOnTheDrawnImage)
{
    scene.model->setSelectionRectangle(QRect(QPoint(600, 100), QPoint(999, 299)));
    const Grab grab(&loupe);
    EXPECT_TRUE(uitest::screenshot(&loupe, loupe.devicePixelRatioF() == 2 ? "LoupeView-ratio2" : "LoupeView"));
    // Mid-height of the frame (loupe y 75 to 125): its left edge at 150, and its right edge one loupe
    // pixel inside 250, so the cosmetic pen's two device pixels are both on the drawn image.
    const std::vector<int> columns = frameColumns(grab, 100);
    ASSERT_FALSE(columns.empty());
    EXPECT_NEAR(columns.front(), 150, 1);
    const int y = static_cast<int>(100 * grab.ratio), right = grab.image.width();
    int framed = 0;
    for (int x = right - 4; x < right; ++x) framed += isFrame(grab.image.pixelColor(x, y));
    EXPECT_EQ(framed, 2);
    EXPECT_TRUE(isFrame(grab.image.pixelColor(right - 2, y)));
    EXPECT_FALSE(isFrame(grab.image.pixelColor(right - 4, y)));
}

TEST_F(LoupeTest, DraggingMovesTheSelectionByTheLoupeScale)
{
    scene.model->setSelectionRectangle(QRect(100, 100, 200, 100));
    loupe.grab();  // the scale comes from a paint
    QSignalSpy preview(scene.model.get(), &ImageModel::previewChanged);
    QTest::mousePress(&loupe, Qt::LeftButton, Qt::NoModifier, {50, 80});
    dragTo(&loupe, {60, 77});
    EXPECT_EQ(scene.model->selectionRectangle(), QRect(140, 88, 200, 100));
    ASSERT_EQ(preview.count(), 1);
    EXPECT_FALSE(preview.at(0).at(0).toBool());
    QTest::mouseRelease(&loupe, Qt::LeftButton, Qt::NoModifier, {60, 77});

    // Ignored while progress is active.
    scene.model->setProgressValue(10);
    QTest::mousePress(&loupe, Qt::LeftButton, Qt::NoModifier, {50, 80});
    dragTo(&loupe, {90, 90});
    EXPECT_EQ(scene.model->selectionRectangle(), QRect(140, 88, 200, 100));
}

// Colours of a grab, read back.
std::vector<QColor> coloursOf(const QImage& image, int y)
{
    std::vector<QColor> colours;
    for (int x = 0; x < image.width(); ++x) colours.push_back(image.pixelColor(x, y));
    return colours;
}

bool isFill(QColor c)
{
    return c.red() < 40 && std::abs(c.green() - 154) < 30 && c.blue() > 190;
}

TEST(ProgressBarTest, PaintsTheFillFromItsValue)
{
    ProgressBarWidget bar;
    EXPECT_EQ(bar.size(), QSize(200, 20));
    EXPECT_EQ(bar.currentValue(), -1);
    auto grab = [&](int value) {
        bar.setValue(value);
        const QImage image = bar.grab().toImage();
        // Logical coordinates.
        return image.scaled(200, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };

    // -1: nothing but the background.
    const QImage none = grab(-1);
    for (int y = 0; y < 20; ++y)
        for (QColor c : coloursOf(none, y)) ASSERT_EQ(c, none.pixelColor(0, 0));

    // 0: only the two greys (and their blends at the rounded corners).
    const QImage zero = grab(0);
    for (int y = 0; y < 20; ++y)
        for (QColor c : coloursOf(zero, y)) ASSERT_LT(std::abs(c.red() - c.blue()), 12) << y;
    EXPECT_EQ(zero.pixelColor(100, 1), QColor(223, 223, 223));
    EXPECT_EQ(zero.pixelColor(100, 10), QColor(184, 184, 184));

    // 100: the inner bar filled to its right end.
    const QImage full = grab(100);
    EXPECT_TRUE(isFill(full.pixelColor(4, 10)));
    EXPECT_TRUE(isFill(full.pixelColor(195, 10)));
    EXPECT_EQ(full.pixelColor(100, 1), QColor(223, 223, 223));

    // 50: half, with a square right end (the inner bar from x 2, 98 px filled, last at 99).
    const QImage half = grab(50);
    EXPECT_TRUE(isFill(half.pixelColor(50, 10)));
    EXPECT_TRUE(isFill(half.pixelColor(99, 2)));   // the top corner is square
    EXPECT_TRUE(isFill(half.pixelColor(99, 17)));  // and the bottom one
    EXPECT_FALSE(isFill(half.pixelColor(105, 10)));
    EXPECT_EQ(half.pixelColor(150, 10), QColor(184, 184, 184));
    // ...whereas the left end stays rounded.
    EXPECT_FALSE(isFill(half.pixelColor(2, 2)));
}

}  // namespace
