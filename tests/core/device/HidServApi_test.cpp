/*
 * Checks how the device service library is loaded from a folder. A folder without libHidServ.so
 * gives no API, and starting from it returns nothing, with a reason that names the full path it
 * tried. The program's own build folder gives an API in which every entry is bound.
 */
#include "core/device/HidServApi.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <filesystem>

namespace brindle {
namespace {

namespace fs = std::filesystem;

TEST(HidServApi, NoLibraryInFolder_nothingBound_startingSaysWhy) {
    // mkdtemp needs a writable buffer ending in six X characters and replaces them in place with a
    // unique name, so the std::string's own data() is passed and the folder path is read back from
    // pattern afterwards.
    std::string pattern = fs::temp_directory_path() / "brindle-nolib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path empty = pattern;
    EXPECT_FALSE(LoadHidServ(empty.string()).has_value());
    // Started from a folder without the library: nothing, and the reason names the file.
    std::string why;
    EXPECT_FALSE(StartHidServ(empty.string(), &why).has_value());
    // The reason must hold the folder joined with /libHidServ.so. On a mismatch, the streamed why
    // shows the text that was reported instead.
    EXPECT_NE(why.find(empty.string() + "/libHidServ.so"), std::string::npos) << why;
    fs::remove_all(empty);
}

TEST(HidServApi, LoadHidServ_programFolder_bindsAllTwelveAndTheReason) {
    // When the library is not built, the test is skipped rather than failed, so the suite still
    // runs without it.
    if (!fs::exists(std::string(BRINDLE_BIN_DIR) + "/libHidServ.so"))
        GTEST_SKIP() << "libHidServ.so is not built";
    const std::optional<HidServApi> api = LoadHidServ(BRINDLE_BIN_DIR);
    ASSERT_TRUE(api.has_value());
    // Each function pointer is cast to const void* so that one array and one loop can check all
    // twelve calls plus AbsentReason for null.
    const void* entries[] = {
        reinterpret_cast<const void*>(api->Debug),
        reinterpret_cast<const void*>(api->Init),
        reinterpret_cast<const void*>(api->End),
        reinterpret_cast<const void*>(api->RequestGetDeviceCount),
        reinterpret_cast<const void*>(api->DeleteRequestFromUnitId),
        reinterpret_cast<const void*>(api->DeleteRequestFromHandle),
        reinterpret_cast<const void*>(api->RequestWrite),
        reinterpret_cast<const void*>(api->RequestWriteOne),
        reinterpret_cast<const void*>(api->RequestStatusWrite),
        reinterpret_cast<const void*>(api->RequestStatusGet),
        reinterpret_cast<const void*>(api->RequestAsyncRead),
        reinterpret_cast<const void*>(api->RequestStatusSetFeature),
        reinterpret_cast<const void*>(api->AbsentReason),
    };
    for (const void* entry : entries)
        EXPECT_NE(entry, nullptr);
}

} // namespace
} // namespace brindle
