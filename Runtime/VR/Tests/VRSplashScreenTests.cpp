// The headset splash on a virtual clock: its quad's size and the device's compositor layer, the
// lagging follow of the head, its roll, the background and the two phases before the first scene.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PreloadManagerOperation.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRSplashScreen.h"

// Named, so the test batches keep each file's helpers apart.
namespace VRSplashTesting
{
// Virtual time in seconds. The splash reads it through Now(), so nothing passes unless a test adds
// to it, and a phase boundary can be hit exactly.
double s_Now = 0.0;
std::vector<Vector3f> s_LayerScales;
// The answer Layer() gives: true plays a device that shows the splash in its own compositor layer,
// false one that leaves the drawing to the quad.
bool s_AcceptLayer = false;
int s_LayerResets = 0;
int s_Unloads = 0;
std::vector<bool> s_Starts; // async flag of each first-scene start

// Plays the background load of the first scene. It does no work itself: a test moves it along with
// SetStatus and then reads which activation flags the splash sent, in order. Release() only
// counts, so the object can be a plain member of the fixture and still be read after the splash
// has let go of it.
class ScriptedLoad : public PreloadManagerOperation
{
public:
    void Perform() override {}
    void SetAllowSceneActivation(bool allow) override { allowed.push_back(allow); }
    void Release() override { ++releases; }
    std::vector<bool> allowed;
    int releases = 0;
};
// The services are plain function pointers with no room for a fixture, so StartFirstScene()
// reaches the fixture's load through this pointer. It is set in SetUp and is null between tests.
ScriptedLoad* s_Load = nullptr;

double Now()
{
    return s_Now;
}
// Only an asynchronous start hands back an operation to wait on; a synchronous one returns null.
PreloadManagerOperation* StartFirstScene(bool async)
{
    s_Starts.push_back(async);
    return async ? s_Load : nullptr;
}
void Unload()
{
    ++s_Unloads;
}
// Each layer handed over is checked here for its depth of 3. The check is an EXPECT because an
// ASSERT can't be used in a function that returns a value.
bool Layer(Texture*, const Vector3f& position, const Vector3f& scale)
{
    EXPECT_EQ(3.0f, position.z);
    s_LayerScales.push_back(scale);
    return s_AcceptLayer;
}
void ResetLayer()
{
    ++s_LayerResets;
}

// Takes degrees and converts them, because EulerToQuaternion works in radians.
Quaternionf Euler(float x, float y, float z)
{
    const float k = float(M_PI) / 180.0f;
    return EulerToQuaternion(Vector3f(x * k, y * k, z * k));
}

// Turns the forward axis by q and measures its angle in the x-z plane, so roll has no effect. A
// forward of (0.5, 0, 0.866) gives atan2(0.5, 0.866), which is 30 degrees; a turn to the left
// comes out negative.
float YawDegrees(const Quaternionf& q)
{
    const Vector3f forward = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    return std::atan2(forward.x, forward.z) * 180.0f / float(M_PI);
}

// Wires a splash to the scripted services above and keeps a list of the objects and textures a
// test makes, so that TearDown can destroy them in a workable order.
class VRSplashScreenTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The recorded state lives at namespace scope and outlasts a fixture, so each value is put
        // back here; otherwise one test's counts would leak into the next. The clock starts at 10,
        // which puts the end of a 4.5 s splash at 14.5.
        s_Now = 10.0;
        s_LayerScales.clear();
        s_AcceptLayer = false;
        s_LayerResets = 0;
        s_Unloads = 0;
        s_Starts.clear();
        s_Load = &m_Load;
        m_Services.timeSinceStartup = &Now;
        m_Services.startFirstScene = &StartFirstScene;
        m_Services.unloadGameScene = &Unload;
        m_Services.setCompositorLayer = &Layer;
        m_Services.resetCompositorLayer = &ResetLayer;
    }
    void TearDown() override
    {
        // The quads' own meshes and materials first, while every object is still there (a root
        // takes its quads with it).
        std::vector<int> made;
        for (GameObject* go : m_Made)
            if (go != nullptr)
            {
                DestroySplashQuadAssets(*go);
                made.push_back(go->GetInstanceID());
            }
        // By identifier: a quad destroyed with its root is gone by the time its turn comes.
        for (int id : made)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // Textures go after the quads, whose materials may still refer to them.
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        // Only a test that swapped in its own player settings gets here. The saved pointer goes
        // back before the temporary object is destroyed, so the context never holds a destroyed
        // manager.
        if (m_Player != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayer);
            DestroySingleObject(m_Player);
        }
        s_Load = nullptr;
        CameraFixture::TearDown();
    }
    // Builds a splash on the services as they stand, so a test changes m_Services or the player
    // settings before calling this. The 4.5 is the showing time the phase tests step across, and
    // the 0.3 grey is the background the last test reads back.
    std::unique_ptr<VRSplashScreen> Make(bool async, int tagAlong = 1)
    {
        auto splash = std::make_unique<VRSplashScreen>(async, 4.5f, ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f), tagAlong, 1.0f,
                                                       Vector3f(0, 0, 0), m_Services);
        // Only the camera and the root exist to be listed at this point. A test that calls
        // CreateSplashObjects adds the quad to m_Made itself, so that its mesh and material are
        // freed too.
        m_Made.push_back(splash->GetCameraObject());
        m_Made.push_back(splash->GetRootObject());
        return splash;
    }
    // The tests care only about width and height, so no pixels are filled in here.
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(width, height, 1);
        m_Textures.push_back(texture);
        return texture;
    }
    static Transform& RootOf(const VRSplashScreen& splash)
    {
        return *splash.GetRootObject()->QueryComponentTransform();
    }
    // The splash's camera stands for the head: rotating this transform is how a test turns it. Not
    // to be used after the splash has ended, when GetCameraObject() is null.
    static Transform& HeadOf(const VRSplashScreen& splash)
    {
        return *splash.GetCameraObject()->QueryComponentTransform();
    }

    VRSplashScreenServices m_Services;
    ScriptedLoad m_Load;
    std::vector<GameObject*> m_Made;
    std::vector<Texture2D*> m_Textures;
    // Stays null unless a test replaces the player settings; TearDown takes null to mean there is
    // nothing to restore.
    PlayerSettings* m_Player = nullptr;
    PlayerSettings* m_SavedPlayer = nullptr;
};

// The height is one over the integer quotient width / height. 1920 / 1080 is 1 in whole numbers,
// so the quad is square, where the true ratio would give 0.5625; 3000 / 1000 is 3 and gives a
// third.
TEST_F(VRSplashScreenTest, QuadSizeIsTheWholeNumberQuotientOfTheTexture)
{
    struct Case
    {
        int width, height;
        Vector3f size;
    } const cases[] = {{1920, 1080, Vector3f(1, 1, 1)},
                       {2048, 1024, Vector3f(1, 0.5f, 1)},
                       {3000, 1000, Vector3f(1, 1.0f / 3.0f, 1)},
                       {512, 512, Vector3f(1, 1, 1)}};
    for (const Case& c : cases)
    {
        const Vector3f size = VRSplashScreen::QuadSize(c.width, c.height);
        EXPECT_EQ(c.size.x, size.x) << c.width << " x " << c.height;
        EXPECT_EQ(c.size.y, size.y) << c.width << " x " << c.height;
    }
}

// 256 x 128 has the quotient 2, so the quad size is (1, 0.5), and the scale argument 2 makes the
// layer (2, 1). The layer is offered this size in both passes; only what happens to quad and
// camera afterwards differs.
TEST_F(VRSplashScreenTest, AnAcceptedCompositorLayerLeavesTheQuadToTheWindow)
{
    for (bool accept : {false, true})
    {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        s_AcceptLayer = accept;
        // Emptied for each pass, so the count of one below belongs to this splash alone.
        s_LayerScales.clear();
        auto splash = Make(false);
        splash->CreateSplashObjects(MakeTexture(256, 128), 2.0f);
        ASSERT_EQ(1u, s_LayerScales.size());
        EXPECT_EQ(2.0f, s_LayerScales[0].x);
        EXPECT_EQ(1.0f, s_LayerScales[0].y);
        Transform& root = RootOf(*splash);
        ASSERT_EQ(1u, root.GetChildrenCount());
        Transform& quad = root.GetChild(0);
        m_Made.push_back(quad.GetGameObjectPtr());
        EXPECT_EQ(Vector3f(0, 0, 1), quad.GetLocalPosition());
        // Refused, the quad carries the scaled size and the camera draws it to both eyes.
        // Accepted, the quad goes back to unit scale and the camera targets no eye.
        EXPECT_EQ(accept ? Vector3f(1, 1, 1) : Vector3f(2, 1, 1), quad.GetLocalScale());
        const Camera* camera = splash->GetCameraObject()->QueryComponent<Camera>();
        EXPECT_EQ(accept ? 0 : int(kTargetEyeMaskBoth), camera->GetTargetEye());
        EXPECT_EQ(2, int(camera->GetClearFlags()));
    }
}

// Follows a head turned away by the given yaw over 6 s at 60 frames a second.
struct FollowCase
{
    // Degrees. The dead zone is 7.5, so 5 should leave the splash where it is and 30 should pull
    // it along.
    float headYaw;
    bool turns;
};

TEST_F(VRSplashScreenTest, TheSplashFollowsAHeadTurnedFarAndIgnoresASmallTurn)
{
    for (const FollowCase c : {FollowCase{5.0f, false}, FollowCase{30.0f, true}})
    {
        SCOPED_TRACE(c.headYaw);
        auto splash = Make(false);
        Transform& head = HeadOf(*splash);
        Transform& root = RootOf(*splash);
        // The first call places the splash straight at the head with no lag. It has to come before
        // the head turns, or the splash would start at the new yaw and have nothing to follow.
        splash->UpdateTagalongTransform(nullptr); // the splash starts where the head looks
        head.SetRotation(Euler(0, c.headYaw, 0));
        float previous = YawDegrees(root.GetRotation());
        EXPECT_NEAR(0.0f, previous, 1e-4f);
        for (int frame = 0; frame < 360; ++frame)
        {
            // The clock moves before the update, so each call sees a frame 1/60 s later than the
            // last. With the head at 30 and the splash at 0, one such frame may turn it by at most
            // 1.5 degrees; from 20 by at most 0.5.
            s_Now += 1.0 / 60.0;
            splash->UpdateTagalongTransform(nullptr);
            const float yaw = YawDegrees(root.GetRotation());
            // At most 5 % of what is left per frame, never past the head.
            EXPECT_LE(yaw - previous, 0.05f * (c.headYaw - previous) + 1e-3f) << frame;
            EXPECT_LE(yaw, c.headYaw + 1e-3f);
            EXPECT_LE(splash->GetFollowSpeed(), 0.05f);
            EXPECT_LE(splash->GetFollowAmount(), 0.05f);
            previous = yaw;
        }
        if (c.turns)
        {
            // It came within the dead zone of the head.
            EXPECT_GT(previous, c.headYaw - 7.5f);
        }
        else
        {
            EXPECT_NEAR(0.0f, previous, 1e-4f);
            EXPECT_EQ(0.0f, splash->GetFollowAmount());
        }
        // The splash sits at its distance in front of where it looks.
        const Vector3f ahead = RotateVectorByQuat(root.GetRotation(), Vector3f(0, 0, 1));
        EXPECT_NEAR(0.0f, Magnitude(root.GetPosition() - ahead), 1e-4f);
    }
}

// A single update is enough because the first one takes the head's direction without lag. Yaw must
// come through unchanged while roll drops to zero; the angles are compared in radians.
TEST_F(VRSplashScreenTest, TheSplashKeepsNoRollOfTheHead)
{
    auto splash = Make(false);
    HeadOf(*splash).SetRotation(Euler(10, 20, 35));
    splash->UpdateTagalongTransform(nullptr);
    const Vector3f euler = QuaternionToEuler(RootOf(*splash).GetRotation());
    EXPECT_NEAR(0.0f, euler.z, 1e-4f);
    EXPECT_NEAR(20.0f * float(M_PI) / 180.0f, euler.y, 1e-4f);
}

TEST_F(VRSplashScreenTest, AfterItsTimeTheSplashHidesThenTheLoadedSceneActivates)
{
    auto splash = Make(true);
    GameObject* root = splash->GetRootObject();
    // The first update starts the load and at once forbids activation, so the scene can't appear
    // under the splash.
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_EQ(std::vector<bool>{true}, s_Starts);
    EXPECT_EQ(std::vector<bool>{false}, m_Load.allowed);
    s_Now += 4.4;
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_TRUE(splash->GetShowing());
    // Time is up but the load has not finished its background part: still showing.
    s_Now += 0.2;
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_TRUE(splash->GetShowing());
    EXPECT_TRUE(root->IsActive());
    m_Load.SetStatus(PreloadManagerOperation::kStatusPerformed);
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_FALSE(splash->GetShowing());
    EXPECT_FALSE(root->IsActive());
    // Activation is allowed one update after the hiding, not in the same one. The compositor layer
    // stays until the scene is done.
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_EQ((std::vector<bool>{false, true}), m_Load.allowed);
    EXPECT_EQ(0, s_LayerResets);
    m_Load.SetStatus(PreloadManagerOperation::kStatusDone);
    EXPECT_FALSE(splash->Update(nullptr));
    EXPECT_EQ(1, s_LayerResets);
    EXPECT_EQ(1, m_Load.releases);
    EXPECT_EQ(nullptr, splash->GetCameraObject());
    EXPECT_EQ(std::vector<bool>{true}, s_Starts);
    // Nothing is unloaded on this path, unlike the synchronous one below.
    EXPECT_EQ(0, s_Unloads);
}

TEST_F(VRSplashScreenTest, WithoutABackgroundLoadTheFirstSceneLoadsWhenTheSplashEnds)
{
    auto splash = Make(false);
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_TRUE(s_Starts.empty());
    // 10 + 4.5 is exact in binary, so the clock lands right on the end: reaching the limit is
    // enough to hide the splash.
    s_Now += 4.5;
    EXPECT_TRUE(splash->Update(nullptr));
    EXPECT_FALSE(splash->GetShowing());
    // The closing update does all the rest: it unloads, starts the first scene synchronously and
    // resets the layer, then returns false.
    EXPECT_FALSE(splash->Update(nullptr));
    EXPECT_EQ(std::vector<bool>{false}, s_Starts);
    EXPECT_EQ(1, s_Unloads);
    EXPECT_EQ(1, s_LayerResets);
    EXPECT_FALSE(splash->Update(nullptr));
}

TEST_F(VRSplashScreenTest, AGamesOwnSplashTextureClearsToTransparentBlack)
{
    m_SavedPlayer = GetPlayerSettingsPtr();
    m_Player = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // From here on a splash sees settings of the test's own, at first without a splash texture, so
    // the colour passed to the constructor must come through.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Player);
    {
        auto splash = Make(false);
        const ColorRGBAf plain = splash->GetCameraObject()->QueryComponent<Camera>()->GetBackgroundColor();
        EXPECT_EQ(0.3f, plain.r);
        EXPECT_EQ(1.0f, plain.a);
    }
    // Set before the splash is made, because the background colour is checked straight after
    // construction.
    m_Player->GetSplashScreenSettings().m_VirtualRealitySplashScreen = MakeTexture(64, 32);
    auto splash = Make(false);
    const ColorRGBAf custom = splash->GetCameraObject()->QueryComponent<Camera>()->GetBackgroundColor();
    EXPECT_EQ(0.0f, custom.r);
    EXPECT_EQ(0.0f, custom.a);
    // The game's texture is the one shown: 64 x 32 is twice as wide as high.
    splash->CreateSplashObjects(nullptr, 1.0f);
    ASSERT_EQ(1u, s_LayerScales.size());
    EXPECT_EQ(0.5f, s_LayerScales[0].y);
    m_Made.push_back(RootOf(*splash).GetChild(0).GetGameObjectPtr());
}
} // namespace VRSplashTesting
