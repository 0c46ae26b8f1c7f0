/*
 * Checks the settings panel and its sliders: what a mode switch sets, which controls are enabled,
 * how fields and sliders follow each other, how ExtendedSlider handles the mouse and how it paints
 * its ticks. Most tests go through WiredPanel, which adds the signal connections the panel needs
 * for typed text and mode choices to take effect. The slider tests send mouse events straight to
 * the widget and read colours from a grabbed picture. The last test joins the panel to a
 * ProcessingSettingsModel in both directions and sends each sharpness position around the loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>
#include <vector>

#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "core/SharpnessSlider.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"
#include "support/UiHarness.h"
#include "ui/AdvancedSettings.h"
#include "ui/AlgorithmComboBox.h"
#include "ui/ExtendedSlider.h"
#include "ui_AdvancedSettings.h"

namespace {

// The panel with the connections the single-image wiring makes between its
// own controls (the field and slider pairs, the mode box).
struct WiredPanel {
    // textEdited fires for typing but not for setText, so the panel can write a corrected number
    // back into a field without starting another round.
    WiredPanel()
    {
        QObject::connect(ui.sharpEdit, &QLineEdit::textEdited, &panel,
                         qOverload<const QString&>(&AdvancedSettings::setSharpness));
        QObject::connect(ui.denoiseEdit, &QLineEdit::textEdited, &panel,
                         qOverload<const QString&>(&AdvancedSettings::setDenoisingIntensity));
        QObject::connect(ui.algorithmBox, qOverload<int>(&QComboBox::activated), &panel,
                         &AdvancedSettings::updateBlurSliderView);
        panel.resize(300, 359);
    }
    AdvancedSettings panel;
    // Declared after panel because it is initialised from it.
    Ui::AdvancedSettings& ui = *panel.form();
};

void chooseMode(WiredPanel& p, int index)
{
    // setCurrentIndex does not emit activated, the signal updateBlurSliderView is connected to, so
    // a user's choice needs the emit as well.
    p.ui.algorithmBox->setCurrentIndex(index);
    emit p.ui.algorithmBox->activated(index);
}

TEST(SettingsPanelTest, ModeSwitchSetsTheSlidersAndTexts)
{
    struct Case {
        const char* item;
        int blur, speed;
        const char *blurText, *medium, *large;
    };
    // The two rows differ in each value, so nothing left over from the first mode can pass for the
    // second.
    const Case cases[] = {{"MOTION +", 0, 2, "CAMERA SHAKE INTENSITY", "MEDIUM", "LARGE"},
                          {"LENS +", 2, 0, "OPTICAL ABERRATIONS", "NORMAL", "STRONG"}};
    WiredPanel p;
    p.panel.enableControlFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        chooseMode(p, p.ui.algorithmBox->findText(c.item));
        EXPECT_EQ(p.ui.blurSlider->value(), c.blur);
        EXPECT_EQ(p.ui.deconvolutionSlider->value(), c.speed);
        EXPECT_EQ(p.ui.blurLabel->text(), c.blurText);
        EXPECT_EQ(p.ui.labelMedium->text(), c.medium);
        EXPECT_EQ(p.ui.labelLarge->text(), c.large);
        EXPECT_FALSE(p.ui.chromaticAberrationsCheckBox->isVisibleTo(&p.panel));
    }
    // The model's setAlgorithm takes the same path.
    p.panel.setAlgorithm(1);
    EXPECT_EQ(p.ui.algorithmBox->currentText(), "MOTION +");
    EXPECT_EQ(p.ui.blurSlider->value(), 0);
    EXPECT_EQ(p.ui.deconvolutionSlider->value(), 2);
}

TEST(SettingsPanelTest, ChromaticAberrationsOnlyForLensAtTheLargestLevel)
{
    WiredPanel p;
    QCheckBox* box = p.ui.chromaticAberrationsCheckBox;
    p.panel.setAlgorithm(0);
    p.panel.setPsfSize(4);
    EXPECT_TRUE(box->isVisibleTo(&p.panel));
    p.panel.setChromaticAberrationsState(true);
    // Leaving level 4 must clear the box as well as hide it, or a setting the user can't see would
    // stay on.
    p.panel.setPsfSize(3);
    EXPECT_FALSE(box->isVisibleTo(&p.panel));
    EXPECT_FALSE(box->isChecked());

    // A checked box does not survive a switch to motion at level 4 either.
    p.panel.setPsfSize(4);
    p.panel.setChromaticAberrationsState(true);
    p.panel.setAlgorithm(1);
    // The switch to motion moved the blur slider to 0. Level 4 is set again so that only the mode
    // can be what keeps the box hidden.
    p.panel.setPsfSize(4);
    EXPECT_FALSE(box->isVisibleTo(&p.panel));
    EXPECT_FALSE(box->isChecked());
}

TEST(SettingsPanelTest, SharpnessFieldAndSliderFollowEachOther)
{
    WiredPanel p;
    p.panel.enableControlFrame();
    // The top position is 99, so 100 is clamped.
    p.panel.setSharpness(100);
    EXPECT_EQ(p.ui.sharpnessSlider->value(), 99);
    EXPECT_EQ(p.ui.sharpEdit->text(), "99");

    p.ui.sharpEdit->selectAll();
    QTest::keyClicks(p.ui.sharpEdit, "7");
    EXPECT_EQ(p.ui.sharpnessSlider->value(), 7);
    // Deleting the only digit leaves an empty field, which counts as 0 and is written back as "0".
    QTest::keyClick(p.ui.sharpEdit, Qt::Key_Backspace);
    EXPECT_EQ(p.ui.sharpEdit->text(), "0");
    EXPECT_EQ(p.ui.sharpnessSlider->value(), 0);

    // The validator keeps letters and a third digit out.
    p.ui.sharpEdit->selectAll();
    QTest::keyClicks(p.ui.sharpEdit, "x123");
    EXPECT_EQ(p.ui.sharpEdit->text(), "12");
    EXPECT_EQ(p.ui.sharpnessSlider->value(), 12);

    p.panel.setDenoisingState(true);
    p.ui.denoiseEdit->selectAll();
    // The text goes through a number, so a leading zero does not stay in the field.
    QTest::keyClicks(p.ui.denoiseEdit, "00");
    EXPECT_EQ(p.ui.denoiseEdit->text(), "0");
    EXPECT_EQ(p.ui.intensitySlider->value(), 0);
    p.panel.setDenoisingIntensity(QStringLiteral("not a number"));
    EXPECT_EQ(p.ui.intensitySlider->value(), 0);
}

TEST(SettingsPanelTest, IntensityControlsStayOffWhileDenoisingIsOff)
{
    WiredPanel p;
    // Slider and field must agree at each call. They are enabled only when the panel is enabled
    // and denoising is on.
    auto intensityEnabled = [&] {
        EXPECT_EQ(p.ui.intensitySlider->isEnabled(), p.ui.denoiseEdit->isEnabled());
        return p.ui.intensitySlider->isEnabled();
    };
    EXPECT_FALSE(intensityEnabled());
    // The check box is still disabled: a toggle does not enable them.
    p.panel.setDenoisingState(true);
    EXPECT_FALSE(intensityEnabled());
    p.panel.setDenoisingState(false);

    p.panel.enableControlFrame();
    EXPECT_TRUE(p.ui.sharpnessSlider->isEnabled());
    EXPECT_TRUE(p.ui.algorithmBox->isEnabled());
    EXPECT_FALSE(intensityEnabled());
    p.panel.enableControlFrame();
    EXPECT_FALSE(intensityEnabled());
    p.panel.setDenoisingState(true);
    EXPECT_TRUE(intensityEnabled());
    p.panel.disableControlFrame();
    EXPECT_FALSE(intensityEnabled());
    EXPECT_FALSE(p.ui.resetButton->isEnabled());
    // Denoising was on before the panel was disabled, and enabling it again brings the pair back
    // without a new toggle.
    p.panel.enableControlFrame();
    EXPECT_TRUE(intensityEnabled());
    p.panel.setDenoisingState(false);
    EXPECT_FALSE(intensityEnabled());
    // The small labels stay disabled; QUALITY+ follows the panel.
    EXPECT_FALSE(p.ui.labelSpeed->isEnabled());
    EXPECT_TRUE(p.ui.labelSuperQuality->isEnabled());
}

void sendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button)
{
    const QPoint pos(x, widget->height() / 2);
    // A release reports no button as held; a press or a move reports the left one, which makes a
    // move a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(ExtendedSliderTest, GrooveClickJumpsAndUserChangeFiresOnceOnRelease)
{
    ExtendedSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 99);
    slider.resize(200, 16);
    slider.setValue(50);
    QSignalSpy user(&slider, &ExtendedSlider::valueChangedByUser);

    // 99 * 20 / 200 + 0.5 = 10.4.
    sendMouse(&slider, QEvent::MouseButtonPress, 20, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 10);
    // The value from before the press is kept. The release at 74 differs from 50, so the signal
    // fires once.
    EXPECT_EQ(slider.pressedValue, 50);
    EXPECT_EQ(user.count(), 0);
    sendMouse(&slider, QEvent::MouseMove, 150, Qt::NoButton);
    // 99 * 150 / 200 + 0.5 = 74.75, cut to 74.
    EXPECT_EQ(slider.value(), 74);
    sendMouse(&slider, QEvent::MouseButtonRelease, 150, Qt::LeftButton);
    EXPECT_EQ(user.count(), 1);

    // A drag back to where it started says nothing.
    sendMouse(&slider, QEvent::MouseButtonPress, 20, Qt::LeftButton);
    sendMouse(&slider, QEvent::MouseMove, 150, Qt::NoButton);
    EXPECT_EQ(slider.value(), 74);
    sendMouse(&slider, QEvent::MouseButtonRelease, 150, Qt::LeftButton);
    EXPECT_EQ(user.count(), 1);

    // Past the ends the slider clamps.
    sendMouse(&slider, QEvent::MouseButtonPress, 400, Qt::LeftButton);
    // The formula would give 198 here, and the handle stops at the maximum. The change from 74 to
    // 99 counts as one by the user.
    EXPECT_EQ(slider.value(), 99);
    sendMouse(&slider, QEvent::MouseButtonRelease, 400, Qt::LeftButton);
    EXPECT_EQ(user.count(), 2);
}

// The style option the slider paints with, through its protected maker.
struct SliderPeek : QSlider {
    using QSlider::initStyleOption;
};

// The ticks' bottom row as painted, one entry per position; empty where the
// handle covers the tick.
std::vector<std::optional<QColor>> paintedTicks(ExtendedSlider* slider)
{
    QStyleOptionSlider option;
    // The using declaration makes the name accessible, yet the pointer's type still belongs to
    // QSlider. It can therefore be called on an ExtendedSlider, which is no SliderPeek.
    void (QSlider::*init)(QStyleOptionSlider*) const = &SliderPeek::initStyleOption;
    (slider->*init)(&option);
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QImage image = slider->grab().toImage();
    const int count = slider->maximum() - slider->minimum() + 1;
    const int y = groove.top() + groove.height() / 2 + 4;
    std::vector<std::optional<QColor>> ticks;
    int tickColoured = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (x >= handle.left() && x <= handle.right()) continue;
        const QColor c = image.pixelColor(x, y);
        // Adds one for each pixel in either tick colour outside the handle. The loop below takes
        // the expected ones away again, so strays are what remains.
        tickColoured += c == QColor(164, 164, 164) || c == QColor(115, 116, 114);
    }
    for (int i = 0; i < count; ++i) {
        // Ticks are spread over the groove's width less 16. With a width of 116 and 5 positions
        // they start at 0, 25, 50, 75 and 100. The slider needs at least two positions, or this
        // divides by zero.
        const int x = i * (groove.width() - 16) / (count - 1);
        // A tick fills columns x and x + 1; one of them under the handle is enough to call it
        // covered.
        if (x + 1 >= handle.left() && x <= handle.right()) {
            // What shows of a half-covered tick is not counted.
            for (int edge : {x, x + 1}) {
                const QColor c = image.pixelColor(edge, y);
                const bool outside = edge < handle.left() || edge > handle.right();
                tickColoured -= outside && (c == QColor(164, 164, 164) || c == QColor(115, 116, 114));
            }
            ticks.emplace_back();
            continue;
        }
        EXPECT_EQ(image.pixelColor(x, y), image.pixelColor(x + 1, y)) << "tick " << i << " is 2 px wide";
        ticks.emplace_back(image.pixelColor(x, y));
        // Both columns should have been counted above. A tick in some other colour drives the
        // total below zero and fails the check at the end.
        tickColoured -= 2;
    }
    EXPECT_EQ(tickColoured, 0) << "no tick-coloured pixel outside the ticks";
    return ticks;
}

TEST(ExtendedSliderTest, TicksLightLeftOfTheHandleAndDarkWhenDisabled)
{
    WiredPanel p;
    p.panel.show();
    struct Case {
        ExtendedSlider* slider;
        int position;
        int count;
    };
    const Case cases[] = {{p.ui.deconvolutionSlider, 2, 3}, {p.ui.blurSlider, 3, 5}, {p.ui.blurSlider, 1, 5}};
    const QColor light(164, 164, 164), dark(115, 116, 114);
    for (const Case& c : cases) {
        c.slider->setValue(c.position);
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(c.slider->objectName().toStdString() + " at " + std::to_string(c.position) +
                         (enabled ? " enabled" : " disabled"));
            c.slider->setEnabled(enabled);
            const std::vector<std::optional<QColor>> ticks = paintedTicks(c.slider);
            // Must stop the test on failure, as the loop below indexes ticks up to c.count.
            ASSERT_EQ(int(ticks.size()), c.count);
            int covered = 0;
            for (int i = 0; i < c.count; ++i) {
                if (!ticks[i]) {
                    ++covered;
                    continue;
                }
                // With the handle at 3 of 5 positions, ticks 0 to 2 are light and 4 is dark, while
                // 3 lies under the handle. Disabled, the visible ones are all dark.
                EXPECT_EQ(*ticks[i], enabled && i < c.position ? light : dark) << "tick " << i;
            }
            // Covered ticks skip the colour check, so more than one would leave positions
            // untested.
            EXPECT_LE(covered, 1);
        }
    }
    // The loop leaves its sliders disabled; the picture is to show the panel in use.
    p.panel.enableControlFrame();
    EXPECT_TRUE(uitest::screenshot(&p.panel, "settings-panel"));
}

// Every sharpness position goes model -> panel -> model unchanged, over the
// connections the single-image wiring makes.
TEST(SettingsPanelTest, EverySharpnessPositionSurvivesTheRoundTrip)
{
    // Saved settings from an earlier run must not reach the manager, and the clear at the end
    // leaves none behind.
    openSettingsStore()->clear();
    auto manager = std::make_shared<SettingsManager>();
    auto settings = std::make_shared<ProcessingSettings>();
    auto storage = std::make_shared<ImageDataStorage>();
    auto selection = std::make_shared<SelectionHandler>(storage);
    auto image = std::make_shared<ImageModel>(storage);
    const QString hash = storage->addImage(QStringLiteral("/photos/IMG_0.jpg"));
    settings->setCurrentImage(hash);
    ProcessingSettingsModel model{manager, settings, storage, selection, image};
    WiredPanel p;
    QObject::connect(&model, &ProcessingSettingsModel::sharpnessChanged, &p.panel,
                     qOverload<int>(&AdvancedSettings::setSharpness));
    // Closes the loop: when a load moves the slider, its valueChanged writes the position back
    // into the model.
    QObject::connect(p.ui.sharpnessSlider, &QSlider::valueChanged, &model,
                     qOverload<int>(&ProcessingSettingsModel::setSharpness));
    for (int position = 0; position < 100; ++position) {
        const double stored = sliderValueToSharpness(position);
        settings->setSharpness(stored);
        model.loadItemSettingsToUI(hash);
        EXPECT_EQ(p.ui.sharpnessSlider->value(), position);
        EXPECT_EQ(p.ui.sharpEdit->text(), QString::number(position));
        // Compared exactly, without a tolerance, so a position that comes back one step off or
        // slightly rounded fails.
        EXPECT_EQ(settings->currentParameters().sharpness, stored) << "position " << position;
    }
    openSettingsStore()->clear();
}

}  // namespace
