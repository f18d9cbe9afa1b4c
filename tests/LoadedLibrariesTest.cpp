// Libraries the game loads at run time instead of at its start: what a
// missing library or function says, and the GL driver found before SDL asks
// for it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/native/SharedLibrary.h"
#include "platform/native/DriverPreload.h"

namespace {

TEST(SharedLibraryTest, FindsFunctionsAndSaysWhatIsMissing) {
    engine::SharedLibrary missing("libhuemunch-no-such-library.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("libhuemunch-no-such-library.so.9"), std::string::npos) << missing.error();
    double (*cosine)(double) = nullptr;
    EXPECT_FALSE(missing.find("cos", cosine));
    EXPECT_EQ(cosine, nullptr);

    engine::SharedLibrary math("libm.so.6");
    ASSERT_TRUE(math.loaded()) << math.error();
    ASSERT_TRUE(math.find("cos", cosine));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    int (*nothing)() = nullptr;
    EXPECT_FALSE(math.find("huemunch_no_such_function", nothing));
    EXPECT_NE(math.error().find("huemunch_no_such_function"), std::string::npos) << math.error();
}

bool mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Mesa's GL driver is in the process once the preload is done, without a
// display: the path to it is worked out from where Mesa's GLX library is.
TEST(DriverPreloadTest, LoadsMesasDriverBeforeAnyDisplay) {
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("LIBGL_DRIVERS_PATH");
    void* mesa = dlopen("libGLX_mesa.so.0", RTLD_LAZY);
    char folder[4096] = {};
    if (!mesa || dlinfo(mesa, RTLD_DI_ORIGIN, folder) != 0 ||
        !std::ifstream(std::string(folder) + "/dri/swrast_dri.so"))
        GTEST_SKIP() << "no Mesa driver on this machine";
    ASSERT_FALSE(mapped("_dri.so"));
    { DriverPreload preload; }
    EXPECT_TRUE(mapped("/dri/swrast_dri.so"));
}

}  // namespace
