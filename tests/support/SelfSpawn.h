#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support
{

/** A change to the environment a child starts with: the variable set to the value, or removed
    when there is none. */
struct EnvironmentChange
{
    std::string variable;
    std::optional<std::string> value;
};

/** Starts `executable` with `arguments` and this process's environment as `changes` leave it, its
    standard output discarded and its standard error written to `errorFile` (inherited when
    empty); given `outputFd`, both its standard output and error go there instead (the write end
    of a pipe, as a launcher or a test runner gives it). Returns the child's pid, or -1 when it
    could not be started. */
inline pid_t spawnProgram (const std::string& executable, const std::vector<std::string>& arguments,
                           const std::vector<EnvironmentChange>& changes, const std::string& errorFile = {},
                           int outputFd = -1)
{
    std::vector<std::string> environment;
    for (const auto& change : changes)
        if (change.value.has_value())
            environment.push_back (change.variable + "=" + *change.value);
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view assignment (*entry);
        const auto changed = [&] (const EnvironmentChange& c)
        { return assignment.size() > c.variable.size() && assignment.substr (0, c.variable.size()) == c.variable && assignment[c.variable.size()] == '='; };
        if (std::none_of (changes.begin(), changes.end(), changed))
            environment.emplace_back (assignment);
    }

    std::vector<char*> argv { const_cast<char*> (executable.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (outputFd >= 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, outputFd, STDERR_FILENO);
    }
    else
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (outputFd < 0 && ! errorFile.empty())
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const auto result = ::posix_spawn (&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

/** Starts this executable again with one argument and one environment variable set (any inherited
    variable of that name is replaced), its standard output discarded: a child that runs one case
    in a fresh process. The child inherits the rest of the environment, and with it the parent's
    isolated user folder, which it uses without owning (tests/support/IsolatedUserData.cpp).
    Returns the child's pid, or -1 when it could not be started. */
inline pid_t spawnSelf (const std::string& executable, const std::string& argument,
                        const std::string& variable, const std::string& value)
{
    return spawnProgram (executable, { argument }, { { variable, value } });
}

/** Waits up to `limit` for a child to end; its wait status, or -1 when it hung (it is killed). */
inline int waitForChild (pid_t child, std::chrono::milliseconds limit)
{
    int status = 0;
    pid_t ended = 0;
    for (auto waited = std::chrono::milliseconds (0); waited < limit && ended == 0; waited += std::chrono::milliseconds (50))
    {
        ended = ::waitpid (child, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    if (ended != child)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        return -1;
    }
    return status;
}

/** Runs one case of this executable in a child process (`variable` set to "1", which the case
    checks to run at all) and waits up to `limit`: empty when the child passed, else what went
    wrong, in words. */
inline std::string failureOfChildCase (const std::string& gtestFilter, const std::string& variable, std::chrono::milliseconds limit)
{
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    const auto child = spawnSelf (self, "--gtest_filter=" + gtestFilter, variable, "1");
    if (child <= 0)
        return "the child did not start";
    const int status = waitForChild (child, limit);
    if (status == -1)
        return "the child hung";
    if (WIFSIGNALED (status))
        return "the child died of signal " + std::to_string (WTERMSIG (status));
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return "the child's checks failed (see its output)";
    return {};
}

} // namespace test_support
