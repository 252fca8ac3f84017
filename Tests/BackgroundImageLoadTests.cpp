// Images decoded into new textures on a worker thread: the texture stays out of the object table
// and off the device until its main-thread job gives it an instance identifier, uploads it and wakes it.
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class BackgroundImageLoad : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        if (!JobQueueCreated())
            CreateJobSystem();
    }
    void TearDown() override
    {
        DestroyJobSystem();
        RuntimeStartupTest::TearDown();
    }
};

TEST_F(BackgroundImageLoad, TheMainThreadJobRegistersUploadsAndWakesTheTexture)
{
    const std::string png = MakeTestPng(Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
    for (const std::string& bytes : {png, std::string("not an image")})
    {
        Texture2D* texture = nullptr;
        JobGroupID job;
        std::thread worker(
            [&]
            {
                job = CreateTextureFromBufferOnBackgroundThread(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                bytes.size(), true, texture);
            });
        worker.join();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(0, texture->GetInstanceID()) << "no identifier before the main thread gives one";
        EXPECT_EQ(0, texture->GetUploadCount());
        EXPECT_FALSE(texture->IsReadable());
        // The pixels are read before the upload: a texture that is not readable drops them there.
        if (bytes == png)
        {
            EXPECT_EQ(0, memcmp("\xFF\x01\x02\x03\xFF\x04\x05\x06", texture->GetRawImageData(), 8));
        }

        GetJobQueue()->WaitForJobGroup(job, true);
        const int id = texture->GetInstanceID();
        EXPECT_NE(0, id);
        EXPECT_EQ(texture, Object::IDToPointer(id));
        EXPECT_LE(1, texture->GetUploadCount());
        if (bytes == png)
        {
            EXPECT_EQ(2, texture->GetDataWidth());
            EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
            EXPECT_EQ(nullptr, texture->GetSharedTextureData());
        }
        else
            EXPECT_EQ(8, texture->GetDataWidth()) << "the error image";
        DestroySingleObject(texture);
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    }
}
} // namespace
