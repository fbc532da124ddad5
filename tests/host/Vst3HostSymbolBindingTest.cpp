// A host that loaded a library of its own into its global scope before the plug-in, one that
// defines names the module's statically linked code defines too (its own build of the equation
// parser): the module's calls and references stay in the module, whatever that library's version.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/SelfSpawn.h"
#include "HostStateSupport.h"
#include "ModuleBinary.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vst3_host_symbol_binding_test
{
namespace
{
constexpr const char* childVariable = "HALVO_SYMBOL_BINDING_CHILD";

using host_test::vst3ModuleBinary;

std::string demangled (const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> text (abi::__cxa_demangle (name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text != nullptr ? std::string (text.get()) : std::string (name);
}

// The module's file, and its section headers; empty when it is no 64-bit ELF file.
struct ElfFile
{
    explicit ElfFile (const std::filesystem::path& binary)
    {
        std::ifstream file (binary, std::ios::binary);
        bytes.assign ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
            return;

        Elf64_Ehdr header {};
        std::memcpy (&header, bytes.data(), sizeof (header));
        for (size_t i = 0; i < header.e_shnum; ++i)
        {
            const auto at = header.e_shoff + i * header.e_shentsize;
            if (at + sizeof (Elf64_Shdr) > bytes.size())
                return;
            Elf64_Shdr section {};
            std::memcpy (&section, bytes.data() + at, sizeof (section));
            if (section.sh_type != SHT_NOBITS && section.sh_offset + section.sh_size > bytes.size())
                return;
            sections.push_back (section);
        }
    }

    template <typename Entry>
    std::vector<Entry> entries (const Elf64_Shdr& section) const
    {
        std::vector<Entry> result (section.sh_size / sizeof (Entry));
        std::memcpy (result.data(), bytes.data() + section.sh_offset, result.size() * sizeof (Entry));
        return result;
    }

    std::string name (const Elf64_Shdr& symbols, const Elf64_Sym& symbol) const
    {
        if (symbols.sh_link >= sections.size() || symbol.st_name >= sections[symbols.sh_link].sh_size)
            return {};
        return std::string (bytes.data() + sections[symbols.sh_link].sh_offset + symbol.st_name);
    }

    std::vector<char> bytes;
    std::vector<Elf64_Shdr> sections;
};

// The names the module defines for other objects to bind to.
std::vector<std::string> exportedNames (const ElfFile& elf)
{
    std::vector<std::string> names;
    for (const auto& section : elf.sections)
        if (section.sh_type == SHT_DYNSYM)
            for (const auto& symbol : elf.entries<Elf64_Sym> (section))
                if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_BIND (symbol.st_info) != STB_LOCAL
                    && ELF64_ST_VISIBILITY (symbol.st_other) == STV_DEFAULT && ELF64_ST_TYPE (symbol.st_info) != STT_NOTYPE)
                    names.push_back (elf.name (section, symbol));
    return names;
}

struct SymbolSlot
{
    std::string name;
    Elf64_Addr offset; // where the loader writes the symbol's address, from the module's base
};

// Every place in the module's data the dynamic loader fills with the address of a named symbol
// (the module's relocations against its dynamic symbol table).
std::vector<SymbolSlot> namedRelocationSlots (const ElfFile& elf)
{
    std::vector<SymbolSlot> slots;
    for (const auto& relocations : elf.sections)
    {
        if (relocations.sh_type != SHT_RELA || relocations.sh_link >= elf.sections.size()
            || elf.sections[relocations.sh_link].sh_type != SHT_DYNSYM)
            continue;
        const auto& symbolSection = elf.sections[relocations.sh_link];
        const auto symbols = elf.entries<Elf64_Sym> (symbolSection);
        for (const auto& relocation : elf.entries<Elf64_Rela> (relocations))
        {
            const auto type = ELF64_R_TYPE (relocation.r_info);
            const auto index = ELF64_R_SYM (relocation.r_info);
            if (index != 0 && index < symbols.size()
                && (type == R_X86_64_GLOB_DAT || type == R_X86_64_JUMP_SLOT || type == R_X86_64_64))
                slots.push_back ({ elf.name (symbolSection, symbols[index]), relocation.r_offset });
        }
    }
    return slots;
}
} // namespace

TEST (Vst3HostSymbolBinding, ChildLoadingThePluginAfterALibraryWithItsOwnEquationParser)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs as the child of the case below";

    // The host's library first, into the global scope, as a library the host links is.
    // Built beside this executable (tests/host/CMakeLists.txt).
    const auto shadowPath = std::filesystem::canonical ("/proc/self/exe").parent_path() / "libhalvo_shadow_equation_parser.so";
    void* shadow = ::dlopen (shadowPath.c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE (shadow, nullptr) << ::dlerror();
    // It defines the names the parser's template code gives the module (here its list of value
    // readers): without that this case would prove nothing.
    ASSERT_NE (::dlsym (shadow, "_ZNSt7__cxx1110_List_baseIPFiPKcPiPdESaIS6_EE8_M_clearEv"), nullptr)
        << "the host's library does not define the parser's names";
    Dl_info shadowInfo {};
    ASSERT_NE (::dladdr (::dlsym (shadow, "halvoShadowParserEvaluate"), &shadowInfo), 0);
    const std::filesystem::path shadowFile = std::filesystem::canonical (shadowInfo.dli_fname);

    // Every relocation of the module resolved now, before anything of it runs.
    const auto module = vst3ModuleBinary();
    void* handle = ::dlopen (module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << ::dlerror();
    link_map* loaded = nullptr;
    ASSERT_EQ (::dlinfo (handle, RTLD_DI_LINKMAP, &loaded), 0) << ::dlerror();

    const ElfFile elf (module);
    ASSERT_FALSE (elf.sections.empty()) << "cannot read " << module;
    const auto slots = namedRelocationSlots (elf);
    std::vector<std::string> boundToTheHostsLibrary;
    for (const auto& slot : slots)
    {
        const void* target = *reinterpret_cast<void* const*> (loaded->l_addr + slot.offset);
        Dl_info info {};
        if (target != nullptr && ::dladdr (target, &info) != 0 && info.dli_fname != nullptr
            && std::filesystem::exists (info.dli_fname) && std::filesystem::canonical (info.dli_fname) == shadowFile)
            boundToTheHostsLibrary.push_back (demangled (slot.name.c_str()));
    }
    EXPECT_TRUE (boundToTheHostsLibrary.empty())
        << boundToTheHostsLibrary.size() << " of the module's references bound to the host's library, the first: "
        << boundToTheHostsLibrary.front();

    // The plug-in then loads and plays in that host.
    auto plugin = host_state::loadPlugin();
    ASSERT_NE (plugin, nullptr) << "the plug-in did not load";
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * std::sin ((float) (block * 512 + i) * 0.05f));
        plugin->processBlock (buffer, midi);
    }
    plugin->releaseResources();
    plugin.reset();

    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

TEST (Vst3HostSymbolBinding, TheModulesReferencesStayInItWhenTheHostLoadedItsOwnEquationParserFirst)
{
    EXPECT_EQ (test_support::failureOfChildCase ("Vst3HostSymbolBinding.ChildLoadingThePluginAfterALibraryWithItsOwnEquationParser", childVariable, std::chrono::minutes (2)), "");
}

// What the module offers a host to bind to: the VST3 entry points, nothing of the code inside.
TEST (Vst3HostSymbolBinding, TheModuleExportsOnlyTheVst3EntryPoints)
{
    const ElfFile elf (vst3ModuleBinary());
    ASSERT_FALSE (elf.sections.empty()) << "cannot read " << vst3ModuleBinary();
    std::vector<std::string> others;
    int entryPoints = 0;
    for (const auto& name : exportedNames (elf))
    {
        if (name == "GetPluginFactory" || name == "ModuleEntry" || name == "ModuleExit")
            ++entryPoints;
        else
            others.push_back (demangled (name.c_str()));
    }
    EXPECT_EQ (entryPoints, 3);
    EXPECT_TRUE (others.empty()) << others.size() << " names besides the entry points, the first: " << others.front();
}

} // namespace vst3_host_symbol_binding_test
