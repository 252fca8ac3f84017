// The camera component: its defaults, the consistency repair, its stored form in every transfer
// kind (with the older names and masks it still reads), copying and the one-frame non-jittered
// projection.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// Appends values in file order, each reversed when swap is set.
struct CameraBytes
{
    // Applies to each value separately, so it has to be set before the first Put. Bytes already
    // appended are not revisited.
    bool swap = false;
    std::vector<uint8_t> bytes;

    // The number of bytes appended is sizeof(T), and T is usually deduced from the argument. The
    // field types in StoredCamera therefore are the stored widths: turning a uint8_t there into an
    // int would shift everything after it. Constants name T explicitly for the same reason.
    template<class T>
    CameraBytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        if (swap)
            std::reverse(raw, raw + sizeof(T));
        // The reversal works on the scratch copy of one value, so the file order of the fields
        // stays the same in both byte orders.
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Pads with zeros up to the next multiple of four, counted from the start of the buffer. After
    // 17 bytes it adds three; at 20 it adds none.
    CameraBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// Values chosen to differ from what a new camera holds, such as near 0.5 against 0.3, field of
// view 45 against 60 and occlusion off against on. A field the read skips then shows up as a
// mismatch instead of passing on its default. Near, far and path also lie where CheckConsistency
// changes nothing.
struct StoredCamera
{
    uint32_t clearFlags = 2;
    float background[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float viewport[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    float nearPlane = 0.5f, farPlane = 250.0f, fov = 45.0f;
    uint8_t orthographic = 1;
    float orthographicSize = 7.5f, depth = -2.0f;
    uint32_t cullingMask = 0x00F0F00Fu;
    int32_t renderingPath = 3, targetDisplay = 2, targetEye = 1;
    uint8_t hdr = 1, occlusion = 0;
    float convergence = 12.0f, separation = 0.05f;
    uint8_t mirror = 1;
};

// Spells out the stored layout by hand, independently of the camera's own transfer code, so that a
// reordered, resized or dropped field there makes the tests fail. The order of the Put calls is
// the format; a deliberate format change has to be repeated here and in the size sum of the
// round-trip test.
std::vector<uint8_t> StoredCameraBytes(const StoredCamera& c, bool swap)
{
    CameraBytes b;
    b.swap = swap;
    b.Put<int32_t>(0).Put<int64_t>(0); // m_GameObject
    b.Put<uint8_t>(1).Align();         // m_Enabled
    b.Put(c.clearFlags);
    for (float v : c.background)
        b.Put(v);
    for (float v : c.viewport)
        b.Put(v);
    b.Put(c.nearPlane).Put(c.farPlane).Put(c.fov).Put(c.orthographic).Align();
    b.Put(c.orthographicSize).Put(c.depth).Put(c.cullingMask).Put(c.renderingPath);
    b.Put<int32_t>(0).Put<int64_t>(0); // m_TargetTexture
    b.Put(c.targetDisplay).Put(c.targetEye).Put(c.hdr).Put(c.occlusion).Align();
    // The last byte is not followed by padding, which leaves the total at 117, not a multiple of
    // four.
    b.Put(c.convergence).Put(c.separation).Put(c.mirror);
    return b.bytes;
}

// Floats are compared exactly because reading should carry their bits over without arithmetic.
// Flags are stored as bytes and compared as zero or non-zero.
void ExpectCameraHolds(const Camera& camera, const StoredCamera& c)
{
    EXPECT_EQ(c.clearFlags, camera.GetClearFlags());
    EXPECT_EQ(c.background[2], camera.GetBackgroundColor().b);
    EXPECT_EQ(c.background[3], camera.GetBackgroundColor().a);
    EXPECT_EQ(Rectf(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]), camera.GetNormalizedViewportRect());
    EXPECT_EQ(c.nearPlane, camera.GetNear());
    EXPECT_EQ(c.farPlane, camera.GetFar());
    EXPECT_EQ(c.fov, camera.GetFov());
    EXPECT_EQ(c.orthographic != 0, camera.GetOrthographic());
    EXPECT_EQ(c.orthographicSize, camera.GetOrthographicSize());
    EXPECT_EQ(c.depth, camera.GetDepth());
    EXPECT_EQ(c.cullingMask, camera.GetCullingMask());
    EXPECT_EQ(c.renderingPath, camera.GetRenderingPath());
    EXPECT_EQ(c.targetDisplay, camera.GetTargetDisplay());
    EXPECT_EQ(c.targetEye, camera.GetTargetEye());
    EXPECT_EQ(c.hdr != 0, camera.GetHDR());
    EXPECT_EQ(c.occlusion != 0, camera.GetOcclusionCulling());
    EXPECT_EQ(c.convergence, camera.GetStereoConvergence());
    EXPECT_EQ(c.separation, camera.GetStereoSeparation());
    EXPECT_EQ(c.mirror != 0, camera.GetStereoMirrorMode());
}

// A loaded camera: no game object, values only from the stored bytes.
Camera* ProduceLoadedCamera()
{
    // The result is a raw pointer that the caller has to destroy; Loose does this by recording it
    // for TearDown.
    return static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Looks only at the direct children of the root, so a nested node such as m_Bits is not found. The
// match is exact, and a name without a match gives a default-constructed iterator.
TypeTreeIterator FindCameraField(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}
} // namespace

class CameraComponentTest : public CameraFixture
{
protected:
    void TearDown() override
    {
        // The loose cameras go first, while the base fixture is still set up.
        for (Camera* camera : m_Loose)
            DestroySingleObject(camera);
        CameraFixture::TearDown();
    }
    // The reference is to the camera itself and not to the vector's slot, so it stays valid when
    // later calls make the vector grow.
    Camera& Loose()
    {
        m_Loose.push_back(ProduceLoadedCamera());
        return *m_Loose.back();
    }
    std::vector<Camera*> m_Loose;
};

TEST_F(CameraComponentTest, ANewCameraHasTheDocumentedDefaults)
{
    // Never reset or registered, so it shows the bare construction state: an empty viewport and an
    // aspect of 1, not yet taken from the screen.
    Camera& built = Loose();
    EXPECT_EQ(Rectf(0, 0, 0, 0), built.GetNormalizedViewportRect());
    EXPECT_EQ(1.0f, built.GetAspect());
    EXPECT_EQ(kCameraTypeGame, built.GetCameraType());

    Camera& camera = MakeCamera();
    EXPECT_EQ(60.0f, camera.GetFov());
    EXPECT_EQ(0.3f, camera.GetNear());
    EXPECT_EQ(1000.0f, camera.GetFar());
    EXPECT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_EQ(0.0f, camera.GetDepth());
    EXPECT_EQ(unsigned(kClearSkybox), camera.GetClearFlags());
    EXPECT_EQ(Rectf(0, 0, 1, 1), camera.GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(49.0f / 255.0f, camera.GetBackgroundColor().r);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, camera.GetBackgroundColor().g);
    EXPECT_FLOAT_EQ(121.0f / 255.0f, camera.GetBackgroundColor().b);
    EXPECT_EQ(0.0f, camera.GetBackgroundColor().a);
    EXPECT_EQ(-1, camera.GetRenderingPath());
    EXPECT_EQ(3, camera.GetTargetEye());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetCullingMask());
    EXPECT_TRUE(camera.GetOcclusionCulling());
    EXPECT_FALSE(camera.GetHDR());
    EXPECT_FALSE(camera.GetOrthographic());
    // The implicit aspect comes from the screen once the camera is registered.
    EXPECT_FLOAT_EQ(1920.0f / 1080.0f, camera.GetAspect());
}

TEST_F(CameraComponentTest, ConsistencyRaisesNearOnlyForPerspectiveAndKeepsFarPastNear)
{
    // Near is raised to 0.01 for perspective only; far is then kept at least 0.01 beyond the
    // resulting near. In the first row near 0.001 becomes 0.01 and far 0.005 becomes 0.02, while
    // the orthographic second row keeps near and moves far to 0.011. Negative near planes survive
    // in orthographic mode. Paths are clamped to -1 through 3, so 7 gives 3 and -4 gives -1.
    const struct
    {
        bool orthographic;
        float nearIn, farIn, nearOut, farOut;
        int pathIn, pathOut;
    } cases[] = {
        {false, 0.001f, 0.005f, 0.01f, 0.02f, 7, 3},   {true, 0.001f, 0.005f, 0.001f, 0.011f, -4, -1},
        {true, -5.0f, 10.0f, -5.0f, 10.0f, 2, 2},      {false, 1.0f, 1.005f, 1.0f, 1.01f, 1, 1},
        {false, 0.3f, 1000.0f, 0.3f, 1000.0f, -1, -1},
    };
    for (const auto& c : cases)
    {
        Camera& camera = Loose();
        // A loose camera starts without the usual defaults, so they are filled in before the
        // case's own values are set over them.
        camera.Reset();
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearIn);
        camera.SetFar(c.farIn);
        camera.SetRenderingPath(c.pathIn);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.nearOut, camera.GetNear()) << c.orthographic << " " << c.nearIn;
        EXPECT_FLOAT_EQ(c.farOut, camera.GetFar()) << c.orthographic << " " << c.nearIn;
        EXPECT_EQ(c.pathOut, camera.GetRenderingPath());
    }
}

TEST_F(CameraComponentTest, StoredFormReadsInEveryKindAndWritesBackTheSameBytes)
{
    const StoredCamera stored;
    const std::vector<uint8_t> plain = StoredCameraBytes(stored, false);
    // Checks the hand-written layout itself, group by group, before any camera reads it. The sum
    // is 117 bytes.
    ASSERT_EQ(plain.size(), 16u + 4 + 16 + 16 + 12 + 4 + 16 + 12 + 8 + 4 + 8 + 1);

    Camera& streamed = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(streamed, plain, kNoTransferInstructionFlags, &consumed));
    // A read can succeed and still stop early; equal counts show that no stored byte was left
    // over.
    EXPECT_EQ(plain.size(), consumed);
    ExpectCameraHolds(streamed, stored);
    EXPECT_EQ(plain, TransferTest::Write(streamed));

    Camera& swapped = Loose();
    const std::vector<uint8_t> swappedBytes = StoredCameraBytes(stored, true);
    ASSERT_TRUE(TransferTest::Read<true>(swapped, swappedBytes, kTransferSwapEndian));
    ExpectCameraHolds(swapped, stored);
    EXPECT_EQ(swappedBytes, TransferTest::Write<true>(swapped, kTransferSwapEndian));

    TypeTree tree;
    GenerateTypeTree(streamed, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ("Camera", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    const std::string layout = TransferTest::DescribeTree(tree);
    for (const char* line : {" BitField m_CullingMask 4 0x0\n", "  unsigned int m_Bits 4 0x400001\n",
                             " PPtr<RenderTexture> m_TargetTexture 12 0x0\n", " bool orthographic 1 0x4000\n",
                             " bool m_OcclusionCulling 1 0x4000\n", " bool m_StereoMirrorMode 1 0x0\n"})
        EXPECT_NE(std::string::npos, layout.find(line)) << line << layout;
    EXPECT_EQ(2, FindCameraField(tree, "m_CullingMask").GetNode()->m_Version);
    EXPECT_EQ(2, FindCameraField(tree, "m_NormalizedViewPortRect").GetNode()->m_Version);

    Camera& safe = Loose();
    // This path is guided by the type tree generated above, so the tree and the bytes have to
    // describe the same layout.
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, plain));
    ExpectCameraHolds(safe, stored);
    EXPECT_EQ(plain, TransferTest::Write(safe));
}

TEST_F(CameraComponentTest, OlderDataReadsTheFormerOrthographicNameAndWidensSixteenLayerMasks)
{
    Camera& sample = Loose();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    // Only a name and a version in the tree are altered, not sizes or order, so bytes from
    // StoredCameraBytes still fit it and pass for older data.
    tree.AssignNameString(FindCameraField(tree, "orthographic"), "is ortho graphic");
    tree.NodeOf(FindCameraField(tree, "m_CullingMask")).m_Version = 1;

    // In version 1 masks, bit 5 decides whether the upper sixteen layers are switched on: 0x20 has
    // it and reads as 0xFFFF0020, 0x10 lacks it and stays 0x10. A full 0xFFFF therefore becomes
    // all 32 layers, and an empty mask stays empty.
    const struct
    {
        uint32_t stored;
        uint32_t read;
    } masks[] = {{0x20u, 0xFFFF0020u}, {0x10u, 0x10u}, {0xFFFFu, 0xFFFFFFFFu}, {0x0u, 0x0u}};
    for (const auto& m : masks)
    {
        StoredCamera stored;
        stored.cullingMask = m.stored;
        stored.orthographic = 1;
        Camera& camera = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(camera, tree, StoredCameraBytes(stored, false)));
        EXPECT_TRUE(camera.GetOrthographic());
        EXPECT_EQ(m.read, camera.GetCullingMask()) << std::hex << m.stored;
    }
    // A current (version 2) mask is taken as stored.
    Camera& current = Loose();
    StoredCamera stored;
    stored.cullingMask = 0x20u;
    // The plain read is given no tree, so the same 0x20 that was widened above comes through
    // unchanged.
    ASSERT_TRUE(TransferTest::Read<false>(current, StoredCameraBytes(stored, false)));
    EXPECT_EQ(0x20u, current.GetCullingMask());
}

TEST_F(CameraComponentTest, TruncatedStoredFormsFailToReadInsteadOfRunningPastTheirEnd)
{
    const std::vector<uint8_t> full = StoredCameraBytes(StoredCamera(), false);
    Camera& sample = Loose();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    // The cuts fall at different places: nothing at all, inside the first four-byte value, right
    // after the clear flags, inside the far plane at 58 bytes, and just before the final mirror
    // byte.
    for (const size_t keep : {size_t(0), size_t(3), size_t(20), full.size() / 2, full.size() - 1})
    {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
        // New cameras for each cut and each reader keep a partly filled object from influencing
        // the next attempt.
        Camera& streamed = Loose();
        EXPECT_FALSE(TransferTest::Read<false>(streamed, cut)) << keep;
        Camera& safe = Loose();
        EXPECT_FALSE(TransferTest::SafeReadObject(safe, tree, cut)) << keep;
    }
}

TEST_F(CameraComponentTest, CopyFromTakesStateAndPoseButLeavesTheRenderOrder)
{
    Camera& front = MakeCamera(1.0f, "front");
    Camera& back = MakeCamera(5.0f, "back");
    TransformOf(back).SetPosition(Vector3f(1, 2, 3));
    // The layer belongs to the game object and not to the camera, so the copy has to reach beyond
    // the component, as it does for the position.
    back.GetGameObject().SetLayer(4);
    back.SetFov(33.0f);
    back.SetCullingMask(0x12u);
    front.CopyFrom(back);
    EXPECT_EQ(33.0f, front.GetFov());
    EXPECT_EQ(0x12u, front.GetCullingMask());
    EXPECT_EQ(5.0f, front.GetDepth());
    EXPECT_EQ(4u, front.GetGameObject().GetLayer());
    EXPECT_EQ(Vector3f(1, 2, 3), TransformOf(front).GetPosition());
    const RenderManager::CameraContainer& order = GetRenderManager().GetOnscreenCameras();
    // Both cameras now have depth 5, yet the one created with depth 1 still has to come first in
    // the manager's list.
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(&front, order.front().GetPtr());
    EXPECT_EQ(&back, order.back().GetPtr());
}

TEST_F(CameraComponentTest, ANonJitteredProjectionLastsUntilThePreviousFrameUpdate)
{
    Camera& camera = MakeCamera();
    Matrix4x4f jitterFree;
    // Angle and aspect differ from the camera's own 60 degrees and screen aspect, so the two
    // matrices have different first elements and the last check can tell them apart.
    jitterFree.SetPerspective(70.0f, 1.0f, 0.1f, 10.0f);
    camera.SetNonJitteredProjectionMatrix(jitterFree);
    EXPECT_EQ(jitterFree.Get(0, 0), camera.GetNonJitteredProjectionMatrix().Get(0, 0));
    camera.UpdatePreviousViewProjectionMatrix();
    EXPECT_EQ(camera.GetProjectionMatrix().Get(0, 0), camera.GetNonJitteredProjectionMatrix().Get(0, 0));
    EXPECT_NE(jitterFree.Get(0, 0), camera.GetNonJitteredProjectionMatrix().Get(0, 0));
}

TEST_F(CameraComponentTest, AnExplicitFieldOfViewAndAspectStayUntilReset)
{
    Camera& camera = MakeCamera();
    camera.SetFov(30.0f);
    camera.SetAspect(2.0f);
    CameraTesting::s_ScreenWidth = 1000;
    CameraTesting::s_ScreenHeight = 1000;
    // Called directly on the camera to show that a window change leaves an explicit aspect of 2
    // alone.
    camera.WindowSizeHasChanged();
    EXPECT_EQ(2.0f, camera.GetAspect());
    // Drops the explicit value and takes the aspect from the current 1000 by 1000 screen, giving
    // 1.
    camera.ResetAspect();
    EXPECT_EQ(1.0f, camera.GetAspect());
    camera.ResetFieldOfView();
    EXPECT_EQ(60.0f, camera.GetFov());
    // An implicit aspect follows the window.
    CameraTesting::s_ScreenWidth = 500;
    // This time the change arrives through the manager, which has to pass it on to its cameras:
    // 500 by 1000 gives 0.5.
    GetRenderManager().OnWindowSizeHasChanged();
    EXPECT_EQ(0.5f, camera.GetAspect());
}
