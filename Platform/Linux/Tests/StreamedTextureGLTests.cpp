// Textures whose pixels lie in a resource file, streamed through the upload manager onto the GL
// device: what GL holds afterwards must be the file's bytes, level by level and face by face.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Before the X11 headers, whose macros (Status) clash with the read manager's names.
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/StreamedTextureRecord.h"
#include "Tests/Support/TemporaryFolder.h"

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
// Adds to the live GL device what streaming needs: the runtime's registered initializers, a data
// folder for the upload manager, and a read manager. The two flags record how far SetUp got, so
// TearDown undoes only what was started.
class StreamedTextureGLTest : public GfxDeviceGLESLiveTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESLiveTest::SetUp();
        // A skip or fatal failure in the base only leaves the base's own SetUp, so it is asked for
        // here before anything more is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_Initialized = true;
        AsyncUploadManager::SetDataFolder(m_Data.Path());
        // A read manager that is already running is used as it is and left running by TearDown.
        if (GetAsyncReadManager() == nullptr)
        {
            InitializeAsyncReadManager();
            m_StartedReader = true;
        }
    }
    void TearDown() override
    {
        // The textures go first, while the read manager, the runtime and the device they were
        // loaded through are still up.
        m_Textures.clear();
        if (m_StartedReader)
            CleanupAsyncReadManager();
        if (m_Initialized)
        {
            AsyncUploadManager::SetDataFolder(std::string());
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        }
        GfxDeviceGLESLiveTest::TearDown();
    }
    // A width x height RGBA32 record (six faces for a cube) whose bytes lie at offset 8 of its file.
    template<class T>
    T* Load(const std::string& file, int width, int height, bool cube, std::vector<uint8_t>& stored)
    {
        StreamedTextureRecord record = MakeStreamedRGBA32Record(m_Data, file, width, height, cube, stored);
        auto texture = std::make_unique<T>(kMemBaseObject, kCreateObjectFromNonMainThread);
        ReadStreamedRecord(*texture, record);
        // The raw pointer is taken before the move empties the unique_ptr. m_Textures owns the
        // object, so the result stays valid until TearDown.
        T* result = texture.get();
        m_Textures.push_back(std::move(texture));
        return result;
    }
    // Level 0 of one GL target of the texture, as RGBA bytes.
    static std::vector<uint8_t> ReadBack(const Texture& texture, GLenum bindTarget, GLenum imageTarget, int width,
                                         int height)
    {
        // A texture without a GL object gives an empty vector, which the callers' size checks turn
        // into a failure.
        const GLESTexture* record = TextureIdMapGLES_Query(texture.GetTextureID());
        if (record == nullptr || record->texture == 0)
            return {};
        // The filler keeps bytes that GL never wrote from passing as zeros.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xAB);
        glBindTexture(bindTarget, record->texture);
        // Rows must follow each other without padding to fit the width x height x 4 buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(imageTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(bindTarget, 0);
        // Any pending GL error, even one raised before this call, gives an empty result.
        return glGetError() == GL_NO_ERROR ? pixels : std::vector<uint8_t>();
    }

    TemporaryFolder m_Data;
    bool m_Initialized = false;
    bool m_StartedReader = false;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
};

TEST_F(StreamedTextureGLTest, AStreamedTextureAndCubemapHoldTheFilesBytesInGL)
{
    std::vector<uint8_t> plainBytes, cubeBytes;
    Texture2D* plain = Load<Texture2D>("plain.resS", 64, 64, false, plainBytes);
    Cubemap* cube = Load<Cubemap>("cube.resS", 16, 16, true, cubeBytes);
    plain->AwakeFromLoadThreaded();
    cube->AwakeFromLoadThreaded();
    // The threaded half must leave a fence behind, which shows that an upload was queued.
    ASSERT_NE(nullptr, plain->GetAsyncFence().instruction);
    ASSERT_NE(nullptr, cube->GetAsyncFence().instruction);
    plain->AwakeFromLoad(AwakeFromLoadMode(0));
    cube->AwakeFromLoad(AwakeFromLoadMode(0));
    // Nothing waits between AwakeFromLoad and this check, so the upload must be complete once that
    // call returns.
    ASSERT_TRUE(AsyncUploadManager::HasCompleted(plain->GetAsyncFence()));
    ASSERT_TRUE(AsyncUploadManager::HasCompleted(cube->GetAsyncFence()));

    const std::vector<uint8_t> plainGL = ReadBack(*plain, GL_TEXTURE_2D, GL_TEXTURE_2D, 64, 64);
    ASSERT_EQ(plainBytes.size(), plainGL.size());
    EXPECT_TRUE(plainGL == plainBytes) << "the 2D texture's texels differ from the file's";

    const size_t face = 16 * 16 * 4;
    ASSERT_EQ(6 * face, cubeBytes.size());
    // The faces lie one after another in the order of GL's consecutive face targets: f = 2 is
    // positive Y and starts at byte 2 x 1024 = 2048.
    for (int f = 0; f < 6; ++f)
    {
        const std::vector<uint8_t> faceGL =
            ReadBack(*cube, GL_TEXTURE_CUBE_MAP, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 16, 16);
        // This must stop the test on an empty read-back, because std::equal over no bytes is true.
        ASSERT_EQ(face, faceGL.size()) << "face " << f;
        EXPECT_TRUE(std::equal(faceGL.begin(), faceGL.end(), cubeBytes.begin() + f * face)) << "face " << f;
    }
}
} // namespace
