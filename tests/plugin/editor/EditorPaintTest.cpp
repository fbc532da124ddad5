#include "plugin/editor/EditorTestSupport.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/KeptComponentPicture.h"

// How the editor paints its own background.
namespace editor_paint_test {

using namespace editor_test;

struct EditorPaintTest : EditorFixture
{
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    // The editor painted with `keeper` painting itself afresh instead of copying its picture;
    // the picture is then made again as it stands.
    juce::Image paintedAfresh (juce::Component& keeper)
    {
        keeper.setCachedComponentImage (nullptr);
        auto image = snapshot();
        keeper.setCachedComponentImage (new ui_core::KeptComponentPicture (keeper));
        snapshot();
        return image;
    }

    void hover (halvo_test::HeadlessWindow& window, juce::Point<float> position)
    {
        window.mouse (position + juce::Point<float> (0.0f, 300.0f), {}, juce::Time::currentTimeMillis());
        window.mouse (position, {}, juce::Time::currentTimeMillis() + 20);
    }

    // A kept picture is drawn at its keeper's own origin and renewed by repaints of single
    // controls: JUCE lays a shape's rim a level or three differently then, as it does for
    // repaints of other sizes.
    static constexpr int rim = 3;
};

// Pixels of `area` where a channel differs by more than `tolerance`.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    const auto far = [tolerance] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) > tolerance; };
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            count += far (p.getRed(), q.getRed()) || far (p.getGreen(), q.getGreen()) || far (p.getBlue(), q.getBlue()) ? 1 : 0;
        }
    return count;
}

// The editor tells the window it is opaque, so the window (a host's wrapper) paints nothing
// beneath it: its own paint must then cover every pixel, at every size, on whatever lay there.
TEST_F (EditorPaintTest, TheEditorIsOpaqueAndItsOwnPaintCoversEveryPixel)
{
    open();
    ASSERT_TRUE (editor->isOpaque());

    const auto marker = juce::Colour (0xffff00ff);
    for (const auto& size : { juce::Point<int> (530, 615), juce::Point<int> (900, 700), juce::Point<int> (1600, 2000) })
    {
        editor->setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, size.x, size.y, false);
        image.clear (image.getBounds(), marker);
        {
            juce::Graphics g (image);
            editor->paint (g);
        }

        int uncovered = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                uncovered += image.getPixelAt (x, y) == marker || image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ (uncovered, 0) << size.toString();
    }
}

// The settings strip keeps its picture (the glow beneath the curve view repaints over it in every
// frame of a moving curve): what the editor shows from it is what painting it afresh shows, and it
// still follows its controls' hover and state, given by the mouse as the window delivers it.
TEST_F (EditorPaintTest, TheSettingsStripKeepsItsPictureAndStillFollowsItsControls)
{
    open();
    halvo_test::HeadlessWindow window (*editor);
    auto& strip = *editor->getSettingsPanel();
    ASSERT_NE (dynamic_cast<ui_core::KeptComponentPicture*> (strip.getCachedComponentImage()), nullptr);

    juce::ToggleButton* toggle = nullptr;
    for (auto* child : strip.getChildren())
        if (toggle == nullptr && child->isShowing())
            toggle = dynamic_cast<juce::ToggleButton*> (child);
    ASSERT_NE (toggle, nullptr);
    const auto toggleArea = editor->getLocalArea (toggle, toggle->getLocalBounds());

    const auto before = snapshot();
    EXPECT_EQ (differingPixels (before, paintedAfresh (strip), editor->getLocalBounds(), rim), 0);

    hover (window, toggleArea.getCentre().toFloat());
    const auto hovered = snapshot();
    EXPECT_GT (differingPixels (before, hovered, toggleArea, rim), 0) << "the hover shows";
    EXPECT_EQ (differingPixels (hovered, paintedAfresh (strip), editor->getLocalBounds(), rim), 0);

    const bool wasOn = toggle->getToggleState();
    window.click (toggleArea.getCentre().toFloat(), 80);
    ASSERT_NE (toggle->getToggleState(), wasOn);
    const auto toggled = snapshot();
    EXPECT_GT (differingPixels (hovered, toggled, toggleArea, rim), 0) << "the new state shows";
    EXPECT_EQ (differingPixels (toggled, paintedAfresh (strip), editor->getLocalBounds(), rim), 0);
}

// The lane mixer keeps its picture too (the glow above the curve view repaints over its lower
// rows): a fader still follows its lane's amount, and a button its hover.
TEST_F (EditorPaintTest, TheLaneMixerKeepsItsPictureAndStillFollowsFadersAndButtons)
{
    open();
    halvo_test::HeadlessWindow window (*editor);
    auto& lanes = *editor->getTransferFunctionPanel()->getLaneMixerPanel();
    ASSERT_NE (dynamic_cast<ui_core::KeptComponentPicture*> (lanes.getCachedComponentImage()), nullptr);
    ASSERT_GT (lanes.getNumLanes(), 0);
    auto& fader = *lanes.getSlider (0);
    const auto faderArea = editor->getLocalArea (&fader, fader.getLocalBounds());
    auto& button = lanes.getAddLaneButton();
    const auto buttonArea = editor->getLocalArea (&button, button.getLocalBounds());

    const auto before = snapshot();
    EXPECT_EQ (differingPixels (before, paintedAfresh (lanes), editor->getLocalBounds(), rim), 0);

    const double amount = controller().getLaneMixer().lanes[0].amplitude.load() > 0.5 ? 0.2 : 0.8;
    controller().setLaneAmplitude (0, amount);
    lanes.refresh();
    ASSERT_DOUBLE_EQ (fader.getValue(), amount);
    const auto moved = snapshot();
    EXPECT_GT (differingPixels (before, moved, faderArea, rim), 0) << "the fader follows its amount";
    EXPECT_EQ (differingPixels (moved, paintedAfresh (lanes), editor->getLocalBounds(), rim), 0);

    hover (window, buttonArea.getCentre().toFloat());
    const auto hovered = snapshot();
    EXPECT_GT (differingPixels (moved, hovered, buttonArea, rim), 0) << "the hover shows";
    EXPECT_EQ (differingPixels (hovered, paintedAfresh (lanes), editor->getLocalBounds(), rim), 0);
}

} // namespace editor_paint_test
