// A host whose process has no static thread-local storage left when it loads the plug-in: GL
// drivers and other plug-ins loaded before take the small surplus glibc keeps for libraries opened
// later with initial-exec TLS. A module that needs any of it (DF_STATIC_TLS) then fails to load.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/SelfSpawn.h"
#include "HostStateSupport.h"

#include <dlfcn.h>
#include <elf.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vst3_host_static_tls_test
{
namespace
{
constexpr const char* childVariable = "HALVO_STATIC_TLS_CHILD";

std::filesystem::path moduleBinary()
{
    const std::filesystem::path bundle (HALVO_VST3_BUNDLE);
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

// The module's dynamic flags (DT_FLAGS), read from its file; nullopt when it has no such entry.
std::optional<Elf64_Xword> dynamicFlags (const std::filesystem::path& binary)
{
    std::ifstream file (binary, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof (Elf64_Ehdr))
        return std::nullopt;

    Elf64_Ehdr header {};
    std::memcpy (&header, bytes.data(), sizeof (header));
    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment {};
        const auto at = header.e_phoff + (size_t) i * header.e_phentsize;
        if (at + sizeof (segment) > bytes.size())
            break;
        std::memcpy (&segment, bytes.data() + at, sizeof (segment));
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (auto entry = segment.p_offset; entry + sizeof (Elf64_Dyn) <= segment.p_offset + segment.p_filesz
                                            && entry + sizeof (Elf64_Dyn) <= bytes.size(); entry += sizeof (Elf64_Dyn))
        {
            Elf64_Dyn dynamic {};
            std::memcpy (&dynamic, bytes.data() + entry, sizeof (dynamic));
            if (dynamic.d_tag == DT_NULL)
                break;
            if (dynamic.d_tag == DT_FLAGS)
                return dynamic.d_un.d_val;
        }
    }
    return std::nullopt;
}

// Opens copies of a filler library (each copy a library of its own) until the static surplus
// refuses one; true when it did.
bool fillWith (const std::filesystem::path& filler, const std::filesystem::path& folder, int& copies)
{
    for (int i = 0; i < 4096; ++i)
    {
        const auto copy = folder / (filler.stem().string() + "-" + std::to_string (copies++) + ".so");
        std::filesystem::copy_file (filler, copy);
        if (dlopen (copy.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
        {
            const std::string error = dlerror();
            std::fprintf (stderr, "filler %s refused: %s\n", copy.c_str(), error.c_str());
            return error.find ("static TLS") != std::string::npos;
        }
    }
    return false;
}
} // namespace

TEST (Vst3HostStaticTls, ChildLoadingThePluginWithTheStaticTlsSurplusTaken)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs as the child of the case below";

    // OpenMP's runtime, which a library the plug-in links takes in, is loaded already, as in a host
    // that uses it: what is left to the plug-in's module is its own need.
    ASSERT_NE (dlopen ("libgomp.so.1", RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();

    const auto folder = std::filesystem::temp_directory_path() / ("halvo-static-tls-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);
    int copies = 0;
    const bool filled = fillWith (HALVO_STATIC_TLS_FILLER_LARGE, folder, copies)
                        && fillWith (HALVO_STATIC_TLS_FILLER_SMALL, folder, copies);
    std::filesystem::remove_all (folder); // the mapped copies stay loaded
    ASSERT_TRUE (filled) << "the static TLS surplus was not used up";

    auto plugin = host_state::loadPlugin();
    ASSERT_NE (plugin, nullptr) << "the module did not load";

    constexpr int blockSize = 512;
    plugin->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    plugin->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (77);
    double energy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = (double) buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (sample));
                energy += sample * sample;
            }
    }
    EXPECT_GT (energy, 1.0) << "the plug-in played silence";
    plugin->releaseResources();
    plugin.reset();

    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

TEST (Vst3HostStaticTls, ThePluginLoadsAndPlaysWhenLibrariesBeforeItTookTheStaticTlsSurplus)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto child = test_support::spawnSelf (self, "--gtest_filter=Vst3HostStaticTls.ChildLoadingThePluginWithTheStaticTlsSurplusTaken",
                                                childVariable, "1");
    ASSERT_GT (child, 0) << "the child host did not start";
    const int status = test_support::waitForChild (child, std::chrono::minutes (2));
    ASSERT_NE (status, -1) << "the child host hung";
    EXPECT_FALSE (WIFSIGNALED (status)) << "the child host died of signal " << WTERMSIG (status);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child's checks failed (see its output)";
}

TEST (Vst3HostStaticTls, TheModuleAsksForNoStaticTls)
{
    const auto flags = dynamicFlags (moduleBinary());
    EXPECT_EQ (flags.value_or (0) & DF_STATIC_TLS, 0u) << "the module is marked DF_STATIC_TLS";
}

} // namespace vst3_host_static_tls_test
