#pragma once

namespace plugin_core
{

// A plug-in that sets some parameter values by itself (the gain link's output gain). The VST3
// wrapper asks while it hears a value announced: a value of the plug-in's own is no edit of the
// user's, so it reaches the host as an output parameter change of the next process call rather
// than as an edit, whatever thread announces it.
class OwnParameterChanges
{
public:
    virtual ~OwnParameterChanges() = default;

    // True while the calling thread announces a value the plug-in set by itself.
    virtual bool isAnnouncingOwnChange() const noexcept = 0;
};

} // namespace plugin_core
