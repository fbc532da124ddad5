/*
 * Keeps a picture of a component and, at each paint, redraws only the parts marked stale before
 * copying it to the frame. invalidate and invalidateAll collect stale areas in the component's own
 * coordinates; paint brings the picture up to date with them and empties the list.
 */
#include "ui_core/KeptComponentPicture.h"

namespace ui_core
{
void KeptComponentPicture::keepWhileOpaque (juce::Component& component)
{
    component.setCachedComponentImage (component.isOpaque() ? new KeptComponentPicture (component) : nullptr); // the component owns it
}

void KeptComponentPicture::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = bounds * scale;
    if (image.isNull() || image.getBounds() != imageBounds)
    {
        // RGB stores no alpha and the new pixels are left uncleared, so the whole bounds go stale
        // and get painted over.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, imageBounds.getWidth()), juce::jmax (1, imageBounds.getHeight()), false);
        stale = bounds;
    }

    stale.clipTo (bounds);
    stale.consolidate();
    // Copied before the list is cleared, because the copying below still needs these rectangles.
    const auto renewed = stale;
    if (! stale.isEmpty())
    {
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        imageGraphics.reduceClipRegion (stale);
        // Passing true leaves the component's alpha out of the picture; the colour set below
        // applies it once.
        owner.paintEntireComponent (imageGraphics, true);
        stale.clear();
    }

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    if (scale != 1.0f)
    {
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) imageBounds.getWidth(),
                                                                     (float) bounds.getHeight() / (float) imageBounds.getHeight()));
        return;
    }

    // What was renewed was repainted, so it lies in the frame's clip; the rest of the clip (a
    // repaint over the component from elsewhere) is copied as one rectangle around it.
    juce::Graphics::ScopedSaveState saved (g);
    for (const auto& area : renewed)
    {
        copyArea (g, area);
        // Without this the final copy would draw the area twice, which shows when the alpha is
        // below 1.
        g.excludeClipRegion (area);
    }
    if (! g.isClipEmpty())
        copyArea (g, g.getClipBounds().getIntersection (bounds));
}

bool KeptComponentPicture::invalidateAll()
{
    stale = owner.getLocalBounds();
    return true;
}

bool KeptComponentPicture::invalidate (const juce::Rectangle<int>& area)
{
    stale.add (area);
    // Returning true lets JUCE carry the repaint on to the frame.
    return true;
}

void KeptComponentPicture::copyArea (juce::Graphics& g, juce::Rectangle<int> area) const
{
    g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX(), area.getY(),
                 area.getWidth(), area.getHeight());
}
} // namespace ui_core
