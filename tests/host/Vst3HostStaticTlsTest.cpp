// A host whose process has no static thread-local storage left when it loads the plug-in: GL
// drivers and other plug-ins loaded before take the small surplus glibc keeps for libraries opened
// later with initial-exec TLS. A module that needs any of it (DF_STATIC_TLS), or a library it
// brings in that does, then fails to load.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/SelfSpawn.h"
#include "HostStateSupport.h"
#include "ModuleBinary.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vst3_host_static_tls_test
{
namespace
{
constexpr const char* childVariable = "HALVO_STATIC_TLS_CHILD";

using host_test::vst3ModuleBinary;

// What the dynamic loader reads from a shared object to decide whether it needs static TLS.
struct SharedObjectFacts
{
    std::string soname;
    std::vector<std::string> needed;
    bool hasTlsBlock = false; // a PT_TLS segment of its own
    Elf64_Xword flags = 0;    // DT_FLAGS
};

// Read from the object's file; nullopt when it is no 64-bit ELF file with a dynamic section.
std::optional<SharedObjectFacts> readSharedObject (const std::filesystem::path& binary)
{
    std::ifstream file (binary, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0
        || bytes[EI_CLASS] != ELFCLASS64)
        return std::nullopt;

    Elf64_Ehdr header {};
    std::memcpy (&header, bytes.data(), sizeof (header));
    std::vector<Elf64_Phdr> segments;
    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment {};
        const auto at = header.e_phoff + (size_t) i * header.e_phentsize;
        if (at + sizeof (segment) > bytes.size())
            return std::nullopt;
        std::memcpy (&segment, bytes.data() + at, sizeof (segment));
        segments.push_back (segment);
    }

    // Dynamic entries name strings by their address once loaded: the loadable segments map it back.
    const auto fileOffsetOf = [&segments] (Elf64_Addr address) -> std::optional<size_t>
    {
        for (const auto& segment : segments)
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz)
                return (size_t) (address - segment.p_vaddr + segment.p_offset);
        return std::nullopt;
    };

    SharedObjectFacts facts;
    std::vector<Elf64_Dyn> entries;
    bool hasDynamic = false;
    for (const auto& segment : segments)
    {
        facts.hasTlsBlock = facts.hasTlsBlock || (segment.p_type == PT_TLS && segment.p_memsz > 0);
        if (segment.p_type != PT_DYNAMIC)
            continue;
        hasDynamic = true;
        for (auto entry = segment.p_offset; entry + sizeof (Elf64_Dyn) <= segment.p_offset + segment.p_filesz
                                            && entry + sizeof (Elf64_Dyn) <= bytes.size(); entry += sizeof (Elf64_Dyn))
        {
            Elf64_Dyn dynamic {};
            std::memcpy (&dynamic, bytes.data() + entry, sizeof (dynamic));
            if (dynamic.d_tag == DT_NULL)
                break;
            entries.push_back (dynamic);
        }
    }
    if (! hasDynamic)
        return std::nullopt;

    std::optional<size_t> strings;
    for (const auto& entry : entries)
        if (entry.d_tag == DT_STRTAB)
            strings = fileOffsetOf (entry.d_un.d_ptr);
    const auto stringAt = [&] (Elf64_Xword offset) -> std::string
    {
        if (! strings || *strings + offset >= bytes.size())
            return {};
        const auto* begin = bytes.data() + *strings + offset;
        return std::string (begin, strnlen (begin, bytes.size() - (*strings + offset)));
    };

    for (const auto& entry : entries)
    {
        if (entry.d_tag == DT_FLAGS)
            facts.flags = entry.d_un.d_val;
        else if (entry.d_tag == DT_NEEDED)
            facts.needed.push_back (stringAt (entry.d_un.d_val));
        else if (entry.d_tag == DT_SONAME)
            facts.soname = stringAt (entry.d_un.d_val);
    }
    return facts;
}

// The files of every object loaded in this process, under their sonames (and file names), as
// DT_NEEDED names them.
std::map<std::string, std::filesystem::path> loadedObjectsByName()
{
    std::vector<std::filesystem::path> paths;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
    {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
            static_cast<std::vector<std::filesystem::path>*> (data)->emplace_back (info->dlpi_name);
        return 0;
    }, &paths);

    std::map<std::string, std::filesystem::path> byName;
    for (const auto& path : paths)
    {
        byName.emplace (path.filename().string(), path);
        if (const auto facts = readSharedObject (path); facts && ! facts->soname.empty())
            byName.emplace (facts->soname, path);
    }
    return byName;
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

    // First a library of 1700 bytes of initial-exec TLS, as a GL driver has, then smaller ones
    // until not even 8 bytes are left.
    const auto folder = std::filesystem::temp_directory_path() / ("halvo-static-tls-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);
    int copies = 0;
    const bool filled = fillWith (HALVO_STATIC_TLS_FILLER_HOST, folder, copies)
                        && fillWith (HALVO_STATIC_TLS_FILLER_LARGE, folder, copies)
                        && fillWith (HALVO_STATIC_TLS_FILLER_SMALL, folder, copies);
    std::filesystem::remove_all (folder); // the mapped copies stay loaded
    ASSERT_TRUE (filled) << "the static TLS surplus was not used up";

    auto plugin = host_state::loadPlugin();
    if (plugin == nullptr && dlopen (vst3ModuleBinary().c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
        FAIL() << "the module did not load: " << dlerror();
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
    EXPECT_EQ (test_support::failureOfChildCase ("Vst3HostStaticTls.ChildLoadingThePluginWithTheStaticTlsSurplusTaken", childVariable, std::chrono::minutes (2)), "");
}

// The module and every library it brings in, down to the last DT_NEEDED: none may hold TLS of
// its own accessed as initial-exec, and the module is not marked DF_STATIC_TLS at all. The C
// library is the one exception: every process has it from its start, its TLS in the block set
// aside then.
TEST (Vst3HostStaticTls, TheModuleAndEveryLibraryItLoadsAskForNoStaticTls)
{
    const auto module = vst3ModuleBinary();
    ASSERT_NE (dlopen (module.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror(); // kept mapped, as the other cases keep it
    const auto loaded = loadedObjectsByName();

    std::vector<std::filesystem::path> pending { module };
    std::set<std::filesystem::path> seen { module };
    std::string needingStaticTls;
    while (! pending.empty())
    {
        const auto path = pending.back();
        pending.pop_back();
        const auto facts = readSharedObject (path);
        ASSERT_TRUE (facts.has_value()) << "cannot read " << path;

        const auto name = facts->soname.empty() ? path.filename().string() : facts->soname;
        // libc's own TLS is set aside at start-up; a sanitizer's runtime is in a test build only.
        const bool exempt = name == "libc.so.6" || name.rfind ("libasan", 0) == 0 || name.rfind ("libubsan", 0) == 0
                            || name.rfind ("libtsan", 0) == 0;
        if ((facts->flags & DF_STATIC_TLS) != 0 && (facts->hasTlsBlock || path == module) && ! exempt)
            needingStaticTls += " " + name + " (" + path.string() + ")";

        for (const auto& needed : facts->needed)
        {
            const auto found = loaded.find (needed);
            ASSERT_NE (found, loaded.end()) << path << " needs " << needed << ", which is not loaded";
            if (seen.insert (found->second).second)
                pending.push_back (found->second);
        }
    }

    EXPECT_GT (seen.size(), 1u) << "the module needs no library at all: the walk read nothing";
    EXPECT_EQ (needingStaticTls, "") << "these need static TLS";
}

} // namespace vst3_host_static_tls_test
