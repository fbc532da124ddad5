/*
 * Finds texts a component tree does not show whole by painting its showing components one at a
 * time into an off-screen image and recording the glyphs instead of comparing pixels. The tree
 * walk runs from parent to child; each component's glyphs are joined into lines, and a line
 * becomes a fault when it ends in an ellipsis of the layout's making or holds a clipped or covered
 * glyph. One glyph reader is shared by the whole walk, so a typeface's characters are looked up
 * once per search. Faults come out in painting order, which callers may index.
 */
#include "TextFitProbe.h"

#include <map>

namespace gallery_test
{
namespace
{
// The characters a glyph number stands for, per typeface: built from the printable ASCII range and
// the ellipsis character.
class GlyphReader
{
public:
    juce::String charactersOf (const juce::Font& font, int glyph)
    {
        // Glyph numbers belong to the typeface, so fonts that differ just in height share one
        // table, filled at the first glyph met.
        auto& table = tables[font.getTypefacePtr().get()];
        if (table.empty())
        {
            // Starts after the space (32) and stops before the delete character (127).
            for (juce::juce_wchar c = 33; c < 127; ++c)
                add (table, font, c);
            add (table, font, 0x2026);
        }
        const auto found = table.find (glyph);
        // A glyph outside the table, such as an accented letter, still leaves a "?" in the text,
        // so the line keeps its length and is still judged.
        return found != table.end() ? juce::String::charToString (found->second) : juce::String ("?");
    }

private:
    static void add (std::map<int, juce::juce_wchar>& table, const juce::Font& font, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        // A character that shapes to several glyphs or none has no single number to be found by.
        // When two characters share a number, emplace keeps the one added first.
        if (glyphs.size() == 1)
            table.emplace (glyphs.getFirst(), c);
    }

    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> tables;
};

// One glyph as it was drawn. Whether it is clipped is settled while drawing, as the clip changes
// during a paint; whether it is covered is filled in afterwards by check().
struct DrawnGlyph
{
    juce::String characters;
    juce::Rectangle<float> ink;
    float baseline = 0.0f;
    bool clipped = false;
    bool covered = false;
};

// Forwards every call to a software renderer and notes each glyph drawn: its characters, its ink
// bounds and whether that ink reaches past the clip region in force.
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    RecordingContext (juce::Image& image, GlyphReader& reader) : inner (image), glyphReader (reader) {}

    std::vector<DrawnGlyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float opacity) override { inner.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = inner.getFont();
        juce::Path outline;
        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyphNumber, outline);

        // Outlines come at a font height of 1, so they are scaled up before the drawing transform:
        // a stem 0.5 high in a 14 px font is 7 px high.
        const auto placed = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight()).followedBy (t);
        // Blank glyphs such as the space have no outline and are not noted, which is why recorded
        // texts have no spaces.
        if (! outline.isEmpty())
        {
            const auto ink = outline.getBoundsTransformed (placed);
            // One pixel of tolerance for soft edges and slight overhang: with a clip 20 high, ink
            // down to 20.8 passes and ink down to 22 counts as clipped.
            const auto clip = inner.getClipBounds().toFloat().expanded (1.0f);
            glyphs.push_back ({ glyphReader.charactersOf (font, glyphNumber), ink, t.getTranslationY(), ! clip.contains (ink) });
        }
        inner.drawGlyph (glyphNumber, t);
    }

private:
    juce::LowLevelGraphicsSoftwareRenderer inner;
    GlyphReader& glyphReader;
};

// Climbs from the component to the root, cutting its area by every parent's bounds. A child at x
// 90 in a parent 100 wide still shows; one at x 100 has nothing left and is skipped.
bool isShowingWithin (const juce::Component& c, const juce::Component& root)
{
    auto area = c.getLocalBounds();
    for (auto* p = &c; p != &root; p = p->getParentComponent())
    {
        if (p == nullptr || ! p->isVisible())
            return false;
        auto* parent = p->getParentComponent();
        if (parent == nullptr)
            return false;
        area = parent->getLocalArea (p, area).getIntersection (parent->getLocalBounds());
        if (area.isEmpty())
            return false;
    }
    return true; // the root itself is rendered whether or not it is visible
}

// The class name from typeid is spelled differently by different compilers, so match a part of it,
// not the whole.
juce::String nameOf (const juce::Component& c)
{
    return c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name());
}

// The glyphs of one paint call split into lines by their baselines, in drawing order.
std::vector<std::vector<const DrawnGlyph*>> linesOf (const std::vector<DrawnGlyph>& glyphs)
{
    // The lines point into the glyph vector passed in, which must outlive them and must not grow
    // meanwhile.
    std::vector<std::vector<const DrawnGlyph*>> lines;
    for (const auto& glyph : glyphs)
    {
        // A step back to the left also starts a line, so a text at x 4 drawn after one at x 30 on
        // the same baseline stays separate. Half a pixel of play absorbs rounding.
        if (lines.empty() || std::abs (lines.back().back()->baseline - glyph.baseline) > 0.5f
            || glyph.ink.getX() + 0.5f < lines.back().back()->ink.getX())
            lines.emplace_back();
        lines.back().push_back (&glyph);
    }
    return lines;
}

// Paints without the children, so a text is blamed on the component that draws it. A child hides
// text when it takes less than half the area: in a 200x100 parent, a 100x100 child already counts
// as a layer and is ignored.
void check (juce::Component& c, const juce::StringArray& completeTexts, GlyphReader& reader, std::vector<TextFault>& faults)
{
    if (c.getWidth() <= 0 || c.getHeight() <= 0)
        return;

    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    RecordingContext context (image, reader);
    {
        juce::Graphics g (context);
        c.paint (g);
        c.paintOverChildren (g);
    }

    // Children paint over their parent's text: a control (not a layer over the whole parent)
    // that overlaps a text hides it.
    for (auto& glyph : context.glyphs)
        for (auto* child : c.getChildren())
            if (child->isVisible() && child->getWidth() * child->getHeight() * 2 < c.getWidth() * c.getHeight()
                && child->getBounds().toFloat().intersects (glyph.ink.reduced (1.0f)))
                glyph.covered = true;

    for (const auto& line : linesOf (context.glyphs))
    {
        juce::String text;
        bool clipped = false, covered = false;
        for (const auto* glyph : line)
        {
            text << glyph->characters;
            clipped = clipped || glyph->clipped;
            covered = covered || glyph->covered;
        }

        // The comparison is exact, so "Add Folder..." passes as "AddFolder...", while
        // "DeletePr..." is a fault.
        const bool elided = (text.endsWith ("...") || text.endsWithChar (0x2026)) && ! completeTexts.contains (text);
        // A line gives one fault at most, and the first kind that applies wins: elided before
        // clipped before covered.
        if (elided || clipped || covered)
            faults.push_back ({ nameOf (c), text, elided ? "elided" : clipped ? "clipped" : "covered by a child" });
    }
}

void walk (juce::Component& c, juce::Component& root, const juce::StringArray& completeTexts, GlyphReader& reader,
           std::vector<TextFault>& faults)
{
    // Nothing below a hidden component can show, so its whole subtree is left out.
    if (! isShowingWithin (c, root))
        return;
    check (c, completeTexts, reader, faults);
    for (auto* child : c.getChildren())
        walk (*child, root, completeTexts, reader, faults);
}
} // namespace

std::vector<TextFault> findTextFaults (juce::Component& root, const juce::StringArray& completeTexts)
{
    GlyphReader reader;
    std::vector<TextFault> faults;
    walk (root, root, completeTexts, reader, faults);
    return faults;
}

} // namespace gallery_test
