#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace heap_trim_test
{

// The heap trim built into a module that this process opens, as a host opens the plug-in: the
// heap is the host's, and a trim there stalls every other thread's allocations for as long as it
// walks a fragmented heap (seconds in a large host).
class HeapTrimInAHostsProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built beside this executable (tests/CMakeLists.txt).
        const auto path = std::filesystem::canonical ("/proc/self/exe").parent_path() / "libhalvo_heap_trim_module.so";
        module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << ::dlerror();
    }

    void TearDown() override
    {
        if (module != nullptr)
            ::dlclose (module);
    }

    template <typename Result>
    Result call (const char* name)
    {
        auto* function = reinterpret_cast<Result (*)()> (::dlsym (module, name));
        EXPECT_NE (function, nullptr) << name;
        return function != nullptr ? function() : Result {};
    }

    int trims() { return call<int> ("halvoHeapTrims"); }
    int tunings() { return call<int> ("halvoHeapTunings"); }

    void* module = nullptr;
};

TEST_F (HeapTrimInAHostsProcess, NeitherTrimsNorTunesTheHostsHeap)
{
    // The module's counters see the C library's calls.
    const auto before = trims();
    call<void> ("halvoTrimDirectly");
    ASSERT_EQ (trims(), before + 1);

    call<void> ("halvoHeapTrimRelease");
    EXPECT_EQ (trims(), before + 1) << "a trim of the host's heap";

    EXPECT_FALSE (call<bool> ("halvoHeapTrimReleaseAfterLargeTransient")) << "told of a trim";
    EXPECT_EQ (trims(), before + 1) << "a trim of the host's heap after a large transient";

    call<void> ("halvoHeapTrimKeepLargeBlocksOutOfArenas");
    EXPECT_EQ (tunings(), 0) << "the host's allocator limits changed";
}

} // namespace heap_trim_test
