#pragma once

#include <filesystem>

namespace host_test
{

// The built VST3 bundle's shared object, the file a host opens.
inline std::filesystem::path vst3ModuleBinary()
{
    const std::filesystem::path bundle (HALVO_VST3_BUNDLE);
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
}

} // namespace host_test
