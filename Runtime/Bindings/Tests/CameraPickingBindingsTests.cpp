// Picking from scripts on the real runtime against scripted 3D and 2D physics: the mask the camera
// picks with, the ray it casts, and the early answers that come before the camera is looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/RaycastHit.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Tests/Support/Physics2DModuleDouble.h"

namespace
{
// The objects along the ray, nearest first: a query hits the first whose layer is in the mask.
struct ScriptedScene
{
    // Set by the test; a query reads it in this order, so an earlier entry hides later ones on
    // accepted layers.
    std::vector<GameObject*> alongTheRay;
    // Together with rays, this keeps the arguments of each query in call order. An empty list
    // means that no query reached the scene.
    std::vector<uint32_t> masks;
    std::vector<Ray> rays;
    std::vector<int> triggerInteractions;

    GameObject* FirstHit(const Ray& ray, uint32_t mask)
    {
        // Recorded before the search, so a query that hits nothing is noted as well.
        masks.push_back(mask);
        rays.push_back(ray);
        // The layer number selects a bit of the mask: an object on layer 3 is hit when mask & 8 is
        // not zero.
        for (GameObject* object : alongTheRay)
            if ((mask & (1u << object->GetLayer())) != 0)
                return object;
        return nullptr;
    }
};

// Takes the place of 3D physics. Raycast hands the ray and mask to the shared scene and remembers
// the object found, which GetGameObjectForRaycastHit then returns. The hit record does not
// identify the object, so the answer belongs to the latest Raycast and the two calls must follow
// each other.
class ScriptedRaycast : public IRaycast
{
public:
    explicit ScriptedRaycast(ScriptedScene& scene) : m_Scene(scene) {}
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>&, size_t, dynamic_array<BatchedRaycastResult, 16>&,
                        uint32_t, bool, int, QueryTriggerInteraction, bool) const override
    {
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>&, Collider**, int) const override {}
    bool Raycast(const Ray& ray, float, uint32_t layerMask, QueryTriggerInteraction triggerInteraction,
                 RaycastHit& hit) const override
    {
        m_Scene.triggerInteractions.push_back(int(triggerInteraction));
        m_Hit = m_Scene.FirstHit(ray, layerMask);
        hit.distance = 1.0f;
        return m_Hit != nullptr;
    }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return m_Hit; }

private:
    ScriptedScene& m_Scene;
    // Mutable because Raycast is const in the interface but has to leave its result for the next
    // call.
    mutable GameObject* m_Hit = nullptr;
};

// The 2D counterpart over the same scene, with the same link between the last Raycast and the
// object returned for a hit.
class ScriptedPhysics2D : public Physics2DModuleDouble
{
public:
    explicit ScriptedPhysics2D(ScriptedScene& scene) : m_Scene(scene) {}
    bool Raycast(const Ray& ray, float, int layerMask, RaycastHit2D& hit) override
    {
        // This interface takes the mask as a signed int. The cast restores the bit pattern, so -1
        // is recorded as all 32 bits set.
        m_Hit = m_Scene.FirstHit(ray, uint32_t(layerMask));
        hit.fraction = 0.5f;
        return m_Hit != nullptr;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit2D&) override { return m_Hit; }

private:
    ScriptedScene& m_Scene;
    GameObject* m_Hit = nullptr;
};

// Puts both scripted physics modules in place of the installed ones for the length of a test and
// builds one camera to pick with. Both modules write to the same scene, so a test can run the 3D
// and 2D calls through one body and clear the records between rounds.
class CameraPickingBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The installed modules are read before they are replaced, so that TearDown can put them
        // back.
        m_SavedRaycast = GetRaycastInterface();
        m_SavedPhysics2D = GetIPhysics2D();
        SetRaycastInterface(&m_Raycast);
        SetIPhysics2D(&m_Physics2D);
        m_Camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Camera);
    }
    void TearDown() override
    {
        // The scripted modules are members of the fixture, so the global pointers must stop naming
        // them before the fixture goes away.
        SetRaycastInterface(m_SavedRaycast);
        SetIPhysics2D(m_SavedPhysics2D);
        if (m_Camera != nullptr)
            DestroySingleObject(m_Camera);
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
    }
    GameObject* OnLayer(int layer)
    {
        GameObject& object = CreateGameObject(("Picked" + std::to_string(layer)).c_str(), "Transform", nullptr);
        object.SetLayer(layer);
        m_Objects.push_back(&object);
        return &object;
    }
    // The 3D or the 2D picking call, as the mouse events make it.
    StaticCallResult Pick(bool twoD, MonoObject* camera, Ray ray, float distance, int layerMask = -1)
    {
        int trigger = 2;
        std::vector<void*> arguments = {camera, &ray, &distance, &layerMask};
        // The 3D call takes a fifth argument, the trigger interaction. The method is looked up by
        // argument count too: five for 3D, four for 2D.
        if (!twoD)
            arguments.push_back(&trigger);
        // Taken after the last push_back, which may move the vector's storage.
        void** data = arguments.data();
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Camera",
                                twoD ? "INTERNAL_CALL_RaycastTry2D" : "INTERNAL_CALL_RaycastTry", int(arguments.size()),
                                data);
    }
    MonoObject* DestroyedCamera()
    {
        DestroySingleObject(m_Camera);
        m_Camera = nullptr;
        return m_Wrapper;
    }

    // Declared before the two modules, which are built with a reference to it.
    ScriptedScene m_Scene;
    ScriptedRaycast m_Raycast{m_Scene};
    ScriptedPhysics2D m_Physics2D{m_Scene};
    IRaycast* m_SavedRaycast = nullptr;
    IPhysics2D* m_SavedPhysics2D = nullptr;
    Camera* m_Camera = nullptr;
    MonoObject* m_Wrapper = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(CameraPickingBindingsTest, PicksOnTheLayersTheCameraDrawsAndSendsEventsToButNeverLayerTwo)
{
    GameObject* ignored = OnLayer(2);
    GameObject* hidden = OnLayer(5);
    GameObject* picked = OnLayer(3);
    // The objects on layers 2 and 5 are nearer than the one to be picked, so the right answer
    // depends on the mask passing over both.
    m_Scene.alongTheRay = {ignored, hidden, picked};
    // Layer 9 is dropped by the culling mask and layer 5 by the event mask, so each leaves its own
    // gap in the combined mask.
    m_Camera->SetCullingMask(~0u & ~(1u << 9));
    m_Camera->SetEventMask(~(1u << 5));
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 4));
    for (bool twoD : {false, true})
    {
        m_Scene.masks.clear();
        m_Scene.rays.clear();
        // A layer mask of 0 would match nothing if it were used, yet a hit is expected.
        const StaticCallResult result = Pick(twoD, m_Wrapper, ray, 100.0f, 0);
        EXPECT_EQ("", result.exception);
        EXPECT_EQ(Scripting::ScriptingWrapperFor(picked), result.value) << twoD;
        ASSERT_EQ(1u, m_Scene.masks.size());
        // Clearing bits 9, 5 and 2 leaves 0xFFFFFDDB.
        EXPECT_EQ(~0u & ~(1u << 9) & ~(1u << 5) & ~4u, m_Scene.masks[0]) << "the layer mask argument is not used";
        EXPECT_EQ(Vector3f(0, 0, 1), m_Scene.rays[0].direction) << "the direction is made unit length";
    }
    // The 3D round alone records an interaction, so the list has one entry: the 2 that Pick
    // passes.
    EXPECT_EQ(std::vector<int>{2}, m_Scene.triggerInteractions);
    // With nothing but the layer 2 object left, even the default layer mask of -1 does not make it
    // pickable.
    m_Scene.alongTheRay = {ignored};
    EXPECT_EQ(nullptr, Pick(false, m_Wrapper, ray, 100.0f).value);
    EXPECT_EQ(nullptr, Pick(true, m_Wrapper, ray, 100.0f).value);
}

TEST_F(CameraPickingBindingsTest, ShortRaysAndMissingPhysicsAnswerNullBeforeTheCameraIsLookedAt)
{
    // This object would be hit by any query with bit 0 in its mask, and the destroyed camera would
    // raise if it were looked at. A null answer without an exception therefore means that the call
    // stopped before both.
    m_Scene.alongTheRay = {OnLayer(0)};
    MonoObject* dead = DestroyedCamera();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f direction;
        float distance;
    };
    for (bool twoD : {false, true})
    {
        // Three distances are refused with a good direction, then two directions with a good
        // distance. NaN is among them because ordering comparisons with it are false, which a
        // check written the other way round would let through.
        for (const Case& c :
             {Case{Vector3f(0, 1, 0), 0.0f}, Case{Vector3f(0, 1, 0), 1.1e-07f}, Case{Vector3f(0, 1, 0), nan},
              Case{Vector3f(0, 0, 0), 10.0f}, Case{Vector3f(1e-5f, 0, 0), 10.0f}})
        {
            const StaticCallResult result = Pick(twoD, dead, Ray(Vector3f(0, 0, 0), c.direction), c.distance);
            EXPECT_EQ("", result.exception) << twoD << " " << c.distance << " " << c.direction.x;
            EXPECT_EQ(nullptr, result.value);
        }
        // Both values are just large enough here, so the early answer no longer applies and the
        // missing camera raises. The distance limit thus lies between 1.1e-07 and 1.2e-07, and the
        // length limit between 1e-05 and 2e-05.
        EXPECT_EQ("NullReferenceException",
                  Pick(twoD, dead, Ray(Vector3f(0, 0, 0), Vector3f(0, 2e-5f, 0)), 1.2e-07f).exception)
            << twoD;
    }
    EXPECT_TRUE(m_Scene.masks.empty()) << "no query was made";
    // With no physics module a ray that would otherwise do also ends early, before the destroyed
    // camera can raise. TearDown puts the modules back.
    SetRaycastInterface(nullptr);
    SetIPhysics2D(nullptr);
    for (bool twoD : {false, true})
        EXPECT_EQ("", Pick(twoD, dead, Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), 10.0f).exception) << twoD;
}
} // namespace
