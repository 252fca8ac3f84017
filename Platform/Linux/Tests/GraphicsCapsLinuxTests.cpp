/*
 * Runs the Linux capability routine against a scripted driver and compares the record it fills,
 * and the lines it logs, with expected values. The fixture hands the routine a set of query
 * callbacks and a temporary folder in place of the system's device tree, so results do not depend
 * on the machine. Each test changes the fake's shared static state and then calls Run, which
 * starts from a fresh record every time. SetUp puts that state back to a plain desktop driver, so
 * tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <map>
#include <set>
#include <string>

#include "Platform/Linux/GraphicsCapsLinux.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The driver and system the routine sees in one test.
struct FakeDriver
{
    // The callbacks are static functions without an object, so what they answer from has to be
    // static too.
    static std::set<std::string> gl, glx;
    static std::map<uint32_t, int> integers;
    static int mesaMemory; // -1: the query does not answer
    static std::string renderer, vendor, version;

    static const char* GetString(uint32_t name)
    {
        if (name == GL_RENDERER)
            return renderer.c_str();
        if (name == GL_VENDOR)
            return vendor.c_str();
        return name == GL_VERSION ? version.c_str() : "";
    }
    static bool GL(const char* name) { return gl.count(name) != 0; }
    static bool GLX(const char* name) { return glx.count(name) != 0; }
    // A value that was not set answers 0. The count test keeps operator[] from adding an entry for
    // each name asked.
    static int Integer(uint32_t name) { return integers.count(name) ? integers[name] : 0; }
    static bool Mesa(int attribute, unsigned* value)
    {
        EXPECT_EQ(0x8187, attribute);
        // Returning false leaves the caller's value untouched, which stands for a driver that
        // knows the query but gives no answer.
        if (mesaMemory < 0)
            return false;
        *value = unsigned(mesaMemory);
        return true;
    }
};
std::set<std::string> FakeDriver::gl, FakeDriver::glx;
std::map<uint32_t, int> FakeDriver::integers;
int FakeDriver::mesaMemory = -1;
std::string FakeDriver::renderer, FakeDriver::vendor, FakeDriver::version;

class GLCapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeDriver::gl.clear();
        FakeDriver::glx.clear();
        FakeDriver::integers.clear();
        FakeDriver::mesaMemory = -1;
        FakeDriver::renderer = "llvmpipe";
        FakeDriver::vendor = "Mesa";
        FakeDriver::version = "4.5 (Core Profile) Fake 1.0";
        // Device files are looked up below this folder, which is empty until a test writes into
        // it.
        m_Queries.sysfsRoot = m_Sys.Path();
        m_Queries.getString = FakeDriver::GetString;
        m_Queries.glExtension = FakeDriver::GL;
        m_Queries.glxExtension = FakeDriver::GLX;
        m_Queries.getInteger = FakeDriver::Integer;
        m_Queries.queryRendererInteger = FakeDriver::Mesa;
    }
    GraphicsCaps Run()
    {
        GraphicsCaps caps;
        // The level given here is the one the last test finds again as featureLevel.
        InitCapsLinux(m_Queries, caps, 12);
        return caps;
    }

    TemporaryFolder m_Sys;
    GLCapsQueries m_Queries;
    LogCapture m_Log;
};

TEST_F(GLCapsTest, PciIdentifiersFromTheFirstDrmCard)
{
    EXPECT_EQ(0, Run().vendorID); // no files: 0
    m_Sys.WriteFile("class/drm/card0/device/vendor", "0x10de\n");
    m_Sys.WriteFile("class/drm/card0/device/device", "1b80\nsecond line\n");
    m_Sys.WriteFile("class/drm/card1/device/vendor", "0x8086\n");
    const GraphicsCaps caps = Run();
    // 0x10de is 4318. The file of card1 must not replace it, and the device file shows that digits
    // without 0x are read as hexadecimal too and that text after the first line is ignored.
    EXPECT_EQ(4318, caps.vendorID);
    EXPECT_EQ(0x1b80, caps.rendererID);
}

TEST_F(GLCapsTest, SwapIntervalMaximumOnlyWithSwapControl)
{
    EXPECT_EQ(0, Run().maxVSyncInterval);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Setting maxVSyncInterval to 0\n"));
    m_Log.Clear();
    FakeDriver::glx = {"GLX_SGI_swap_control"};
    EXPECT_EQ(4, Run().maxVSyncInterval);
    // The whole text is compared, so the order of the lines and the padding after each label count
    // as well.
    EXPECT_EQ("Setting maxVSyncInterval to 4\nRenderer: llvmpipe\nVendor:   Mesa\nVersion:  4.5 (Core Profile) Fake "
              "1.0\nGLES:     0\n",
              m_Log.Text());
}

TEST_F(GLCapsTest, VersionTextGivesTheESVersionLineAndTheDriverVersion)
{
    // The start-up line said 1 for every ES context (and 0 for an ES text on a desktop request)
    // instead of the ES major version the driver reports.
    FakeDriver::version = "OpenGL ES 3.0 Mesa 22.3 (git 1a2b)";
    const GraphicsCaps es = Run();
    EXPECT_NE(std::string::npos, m_Log.Text().find("GLES:     3\n")) << m_Log.Text();
    // For an ES text the driver version is what follows the version number, while the device
    // version keeps the text whole.
    EXPECT_EQ("Mesa 22.3 (git 1a2b)", std::string(es.driverVersionString.c_str()));
    EXPECT_EQ("OpenGL ES 3.0 Mesa 22.3 (git 1a2b)", std::string(es.deviceVersionString.c_str()));
    m_Log.Clear();
    FakeDriver::version = "4.5 (Core Profile) Fake 1.0";
    const GraphicsCaps core = Run();
    EXPECT_NE(std::string::npos, m_Log.Text().find("GLES:     0\n"));
    EXPECT_EQ("n/a", std::string(core.driverVersionString.c_str()));
    // A desktop text does not name the API itself, so the device version has "OpenGL " put in
    // front.
    EXPECT_EQ("OpenGL 4.5 (Core Profile) Fake 1.0", std::string(core.deviceVersionString.c_str()));
}

TEST_F(GLCapsTest, VideoMemoryTakesTheLastAnsweringSourceWithFloors)
{
    struct Case
    {
        const char* name;
        std::set<std::string> gl, glx;
        int nvx, ati, mesa;
        float expected;
    };
    // NVX and ATI answer in kilobytes, Mesa in megabytes: 2097152 / 1024 = 2048, while 3000 from
    // Mesa stays 3000. In the last row 1000 / 1024 is 0 whole megabytes, which counts as no answer
    // and gives the 512 of the first row.
    const Case cases[] = {
        {"none of the three", {}, {}, 0, 0, -1, 512.0f},
        {"NVX in kilobytes", {"GL_NVX_gpu_memory_info"}, {}, 2097152, 0, -1, 2048.0f},
        {"ATI overrides NVX", {"GL_NVX_gpu_memory_info", "GL_ATI_meminfo"}, {}, 2097152, 1048576, -1, 1024.0f},
        {"Mesa overrides both",
         {"GL_NVX_gpu_memory_info", "GL_ATI_meminfo"},
         {"GLX_MESA_query_renderer"},
         2097152,
         1048576,
         3000,
         3000.0f},
        {"Mesa 64 is raised to 128", {}, {"GLX_MESA_query_renderer"}, 0, 0, 64, 128.0f},
        {"Mesa without an answer keeps the earlier value",
         {"GL_NVX_gpu_memory_info"},
         {"GLX_MESA_query_renderer"},
         524288,
         0,
         -1,
         512.0f},
        {"below one megabyte is unknown", {"GL_NVX_gpu_memory_info"}, {}, 1000, 0, -1, 512.0f},
    };
    for (const Case& c : cases)
    {
        FakeDriver::gl = c.gl;
        FakeDriver::glx = c.glx;
        // The map is replaced as a whole, so no answer of the previous case is left over.
        FakeDriver::integers = {{0x9047, c.nvx}, {0x87FC, c.ati}};
        FakeDriver::mesaMemory = c.mesa;
        EXPECT_EQ(c.expected, Run().videoMemoryMB) << c.name;
    }
}

TEST_F(GLCapsTest, VivanteIsFoundInTheVendorOtherFamiliesInTheRenderer)
{
    // The renderer names both families but the vendor neither: only the Intel flag may be set.
    FakeDriver::renderer = "Vivante GC2000 Intel";
    FakeDriver::vendor = "Someone";
    GraphicsCaps caps = Run();
    EXPECT_FALSE(caps.gles.isVivanteGpu);
    EXPECT_TRUE(caps.gles.isIntelGpu);
    FakeDriver::renderer = "GC2000";
    FakeDriver::vendor = "Vivante Corporation";
    caps = Run();
    EXPECT_TRUE(caps.gles.isVivanteGpu);
    EXPECT_FALSE(caps.gles.isIntelGpu);
}
TEST_F(GLCapsTest, TheVersionTextGivesTheStartUpCheckItsVersion)
{
    const GraphicsCaps caps = Run();
    EXPECT_EQ(12, caps.gles.featureLevel);
    EXPECT_EQ(4, caps.gles.majorVersion);
    EXPECT_EQ(5, caps.gles.minorVersion);
    // An empty text means the check has no objection to this version.
    EXPECT_STREQ("", caps.CheckGPUSupported(17, 0).c_str());
}
} // namespace
