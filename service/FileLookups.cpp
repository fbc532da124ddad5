#include "service/FileLookups.h"

#include "service/UserFolderWork.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace Service::FileLookups
{

std::optional<std::any> read (const juce::String& key, const juce::File& file, std::function<std::any()> readFile,
                              std::function<bool (const std::any&, const std::any&)> same, std::function<void()> whenChanged)
{
    // Named by the path itself: a look that hangs is no walk of its folder.
    const auto folder = file;
    UserFolderWork::Work work = [readFile] (const UserFolderWork::Progress&) { return readFile(); };

    // What this call gives, filled in before the answer's post can run (both on this thread).
    auto given = std::make_shared<std::optional<std::any>>();
    std::function<void()> whenAnswered;
    if (whenChanged)
        whenAnswered = [key, folder, work, given, same, whenChanged]
        {
            // What the look that just ended found, as kept (round 0: anything kept will do).
            const auto now = UserFolderWork::ask (key, folder, 0, work, {}).fresh;
            if (now.has_value() != given->has_value() || (now.has_value() && ! same (*now, **given)))
                whenChanged();
        };

    const auto known = UserFolderWork::ask (key, folder, UserFolderWork::newRound(), work, std::move (whenAnswered));
    *given = known.fresh.has_value() ? known.fresh : known.last;
    return *given;
}

namespace
{
std::any lookAt (const juce::String& path)
{
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return std::any (errno == ELOOP ? Kind::loop : Kind::gone);
    return std::any (S_ISDIR (info.st_mode) ? Kind::folder : Kind::file);
}
} // namespace

std::optional<Kind> look (const juce::File& file, std::function<void()> whenChanged)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return Kind::gone;

    const auto found = read ("look:" + path, file, [path] { return lookAt (path); },
                             [] (const std::any& a, const std::any& b) { return std::any_cast<Kind> (a) == std::any_cast<Kind> (b); },
                             std::move (whenChanged));
    if (! found.has_value())
        return std::nullopt;
    return std::any_cast<Kind> (*found);
}

void lookThen (const juce::File& file, std::function<void (Kind)> answer)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        answer (Kind::gone);
        return;
    }

    const auto key = "look:" + path;
    // Named by the path itself: a look that hangs is no walk of its folder.
    const auto folder = file;
    UserFolderWork::Work work = [path] (const UserFolderWork::Progress&) { return lookAt (path); };
    const auto round = UserFolderWork::newRound();
    const auto known = UserFolderWork::ask (key, folder, round, work, [key, folder, work, answer]
    {
        // What the look that just ended found, as kept (round 0: anything kept will do).
        if (const auto found = UserFolderWork::ask (key, folder, 0, work, {}).fresh; found.has_value())
            answer (std::any_cast<Kind> (*found));
    });
    if (known.fresh.has_value())
        answer (std::any_cast<Kind> (*known.fresh));
}

} // namespace Service::FileLookups
