#include "plugin/editor/EditorTestSupport.h"

// How the editor paints its own background.
namespace editor_paint_test {

using namespace editor_test;

struct EditorPaintTest : EditorFixture
{
};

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

} // namespace editor_paint_test
