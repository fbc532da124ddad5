#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace halvo_test
{

/**
    A folder on a FUSE mount whose stuck files' lookups never answer, as a network share that
    stopped answering: listing the folder answers, asking about a stuck file (what a walk does for
    every preset it lists) waits for ever. The mount's own process serves it (tests/support/
    stalled_folder.py, Debian's python3-fusepy); it is killed and the folder unmounted when this
    goes, which ends every request still waiting, so nothing is left hung or mounted.

    Given `answerAfterSeconds`, the stuck files answer after that long instead (a slow share:
    that they are gone). Given a backing folder, its files are served too (read-only, as a share
    that answers), and stuck files answer from it after the delay. `stopAnswering` makes every
    request of the share, or of the files it names, wait as the stuck files' do (the whole share,
    or files listed earlier, gone quiet) until `answerAgain`. Writes are refused as on a read-only
    share, unless Writes::pass is given: then they go through to the backing folder (a share the
    user may write to; served one lookup at a time).

    Served as Debian's python3-fusepy serves it (libfuse 2), the kernel lets one lookup at a time
    into a folder: while a stuck entry's lookup waits, every other lookup and the listing of that
    folder wait behind it. Given Lookups::inParallel (python3-pyfuse3, libfuse 3), lookups in a
    folder run side by side, as on NFS, SMB or a FUSE share on libfuse 3: the listing names each
    entry with its kind, and every lookup of an entry asks the server again, so only a stuck
    entry's own lookup waits; the backing folder's sub-folders and symbolic links are served too.
    Lookups::inParallelUntyped serves the same share with a listing that gives no kind for the
    stuck entries (DT_UNKNOWN), as some file systems' listings give none. The kernel keeps no
    entry for those, so it looks each up as a new name, one at a time in the folder: while one
    waits, the other untyped entries' lookups and a new listing of that folder wait behind it
    (entries listed with their kind are asked again side by side).

    Where the machine has no FUSE (no /dev/fuse, no python3-fusepy, no right to mount),
    `isMounted` is false and `whyNot` says why: the test skips.
*/
class StalledFolder
{
public:
    /** The entries whose lookup never answers: a preset of each kind. */
    static constexpr const char* stuckName = "Stuck.plvpreset";
    static constexpr const char* stuckNames = "Stuck.plvpreset,Stuck.tfunc";

    enum class Lookups
    {
        oneAtATime,
        inParallel,
        inParallelUntyped
    };

    enum class Writes
    {
        refuse,
        pass
    };

    explicit StalledFolder (const juce::File& mountPointToUse, double answerAfterSecondsToUse = -1.0)
        : mountPoint (mountPointToUse), log (mountPointToUse.getSiblingFile (mountPointToUse.getFileName() + "-requests.log")),
          deadSwitch (log.withFileExtension ("dead")), answerAfterSeconds (answerAfterSecondsToUse)
    {
        mount();
    }

    /** Also serves the files of `backingFolder`; with `delaySeconds` above zero the stuck entries
        (`stuck`, comma-separated, may be empty) answer after that long (from the backing folder)
        instead of never, and so does every request once stopAnswering was called. */
    StalledFolder (const juce::File& mountPointToUse, const juce::File& backingFolder, double delaySeconds = 0.0,
                   const char* stuck = stuckNames, Lookups lookupsToUse = Lookups::oneAtATime,
                   Writes writesToUse = Writes::refuse)
        : mountPoint (mountPointToUse), log (mountPointToUse.getSiblingFile (mountPointToUse.getFileName() + "-requests.log")),
          deadSwitch (log.withFileExtension ("dead")), backing (backingFolder),
          answerAfterSeconds (delaySeconds > 0.0 ? delaySeconds : -1.0), stuckEntries (stuck), lookups (lookupsToUse),
          writes (writesToUse)
    {
        mount();
    }

    ~StalledFolder()
    {
        release();
        log.deleteFile();
        log.withFileExtension ("err").deleteFile();
        deadSwitch.deleteFile();
    }

    /** From now on every request of the share waits as a stuck file's does. */
    void stopAnswering() const { deadSwitch.create(); }

    /** From now on only the requests of these entries (names in the share's top folder) wait as a
        stuck file's do: files that stop answering after they were listed. */
    void stopAnswering (const juce::StringArray& names) const { deadSwitch.replaceWithText (names.joinIntoString ("\n")); }

    /** Ends stopAnswering: what it held answers now (on a slow share, once its delay is over). */
    void answerAgain() const { deadSwitch.deleteFile(); }

    /** A description for a test's trace. */
    juce::String kind() const { return answerAfterSeconds < 0 ? "a share that never answers" : "a share that answers after " + juce::String (answerAfterSeconds) + " s"; }

    /** Ends the stall: the server is killed, which fails every request waiting on the mount, and
        the lazy unmount takes the folder away even while a thread still stands in it. */
    void release()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        mounted = false;
    }

    bool isMounted() const { return mounted; }
    const juce::String& getWhyNot() const { return whyNot; }
    const juce::File& getFolder() const { return mountPoint; }
    juce::File getStuckFile() const { return mountPoint.getChildFile (stuckName); }

    /** The requests the mount received, one a line ("readdir /", "getattr /Stuck.plvpreset"). */
    juce::StringArray requests() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** True once a request came in for the stuck file (it will never be answered). */
    bool stuckFileWasAsked() const { return requests().contains (juce::String ("getattr /") + stuckName); }

    StalledFolder (const StalledFolder&) = delete;
    StalledFolder& operator= (const StalledFolder&) = delete;

private:
    juce::File mountPoint, log, deadSwitch, backing;
    double answerAfterSeconds = -1.0;
    const char* stuckEntries = stuckNames;
    Lookups lookups = Lookups::oneAtATime;
    Writes writes = Writes::refuse;
    pid_t pid = -1;
    bool mounted = false;
    juce::String whyNot;

    static constexpr const char* python = "/usr/bin/python3";

    void mount()
    {
        if (const int fd = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC); fd < 0)
        {
            whyNot = "no usable /dev/fuse on this machine";
            return;
        }
        else
        {
            ::close (fd);
        }
        if (::access (python, X_OK) != 0)
        {
            whyNot = juce::String ("no ") + python;
            return;
        }
        if (! mountPoint.createDirectory())
        {
            whyNot = "cannot make the mount point";
            return;
        }
        log.deleteFile();
        deadSwitch.deleteFile();

        const auto script = juce::File (HALVO_TESTS_DIR).getChildFile ("support/stalled_folder.py").getFullPathName();
        const auto at = mountPoint.getFullPathName();
        const auto delay = juce::String (answerAfterSeconds);
        const auto dead = deadSwitch.getFullPathName();
        const auto backingPath = backing.getFullPathName();
        const char* argv[] = { python, script.toRawUTF8(), at.toRawUTF8(), stuckEntries, log.getFullPathName().toRawUTF8(),
                               delay.toRawUTF8(), dead.toRawUTF8(), backingPath.toRawUTF8(),
                               lookups == Lookups::inParallel          ? "parallel"
                               : lookups == Lookups::inParallelUntyped ? "parallel,untyped"
                               : writes == Writes::pass                ? "writable"
                                                                       : "one-at-a-time",
                               nullptr };
        // What the server says goes to a file of its own, for the reason a test skips.
        const auto errors = log.withFileExtension ("err");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, 2, errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto spawned = ::posix_spawn (&pid, python, &actions, nullptr, const_cast<char* const*> (argv), environ);
        ::posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            pid = -1;
            whyNot = "cannot start the FUSE server";
            return;
        }

        // Mounted once the folder lies on another device than its parent.
        struct stat parent {};
        ::stat (mountPoint.getParentDirectory().getFullPathName().toRawUTF8(), &parent);
        for (int i = 0; i < 500; ++i)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                whyNot = "the FUSE server ended at once: " + errors.loadFileAsString().trim().fromLastOccurrenceOf ("\n", false, false);
                errors.deleteFile();
                return;
            }
            struct stat here {};
            if (::stat (at.toRawUTF8(), &here) == 0 && here.st_dev != parent.st_dev)
            {
                mounted = true;
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        whyNot = "the FUSE mount never came up";
    }
};

} // namespace halvo_test
