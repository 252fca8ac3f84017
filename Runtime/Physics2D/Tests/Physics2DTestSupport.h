#pragma once
// A started engine with the 2D settings in their slot and the 2D world made, game objects with
// rigid bodies, and the manager's fixed step driven directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"

inline Quaternionf TurnAboutZ(float radians)
{
    return Quaternionf(0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

inline Quaternionf TurnAboutX(float radians)
{
    return Quaternionf(std::sin(radians * 0.5f), 0.0f, 0.0f, std::cos(radians * 0.5f));
}

class Physics2DFixture : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        // The time manager and the 2D settings, as a game without stored ones gets them.
        CreateMissingGlobalGameManagers();
        ASSERT_NE(nullptr, GetTimeManagerPtr());
        ASSERT_NE(nullptr, GetPhysics2DSettingsPtr());
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
        ASSERT_NE(nullptr, GetPhysicsWorld2D());
        ASSERT_NE(nullptr, GetPhysicsManager2D());
    }
    void TearDown() override
    {
        for (PhysicsMaterial2D* material : m_Materials)
            DestroySingleObject(material);
        m_Materials.clear();
        // Children were made after their parents: they go first. A test may have destroyed an
        // object itself, or moved it under one made later, which takes it along: objects are kept
        // by identifier, so one already gone is not touched again.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        m_GameObjects.clear();
        RuntimeStartupTest::TearDown();
    }

    // The component of that class added to the object; the test process ends where it cannot be.
    template<class T>
    T& Add(GameObject& go)
    {
        std::string error;
        auto* component = static_cast<T*>(AddComponent(go, TypeOf<T>()->GetName(), &error));
        EXPECT_NE(nullptr, component) << error;
        if (component == nullptr)
            std::abort();
        go.SetSupportedMessagesDirty();
        return *component;
    }
    // A 2D material the fixture destroys at the end.
    PhysicsMaterial2D& MakeMaterial(float friction, float bounciness)
    {
        auto* material = static_cast<PhysicsMaterial2D*>(
            Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        m_Materials.push_back(material);
        return *material;
    }

    GameObject& MakeObject(const char* name, const Vector3f& position, const Quaternionf& rotation,
                           Transform* parent = nullptr)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        Transform& transform = *go.QueryComponentTransform();
        if (parent != nullptr)
            transform.SetParent(parent);
        transform.SetPositionAndRotation(position, rotation);
        return go;
    }

    // A body made where its transform already stands.
    Rigidbody2D& MakeBody(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity(),
                          Transform* parent = nullptr)
    {
        GameObject& go = MakeObject("Body", position, rotation, parent);
        std::string error;
        auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D", &error));
        EXPECT_NE(nullptr, body) << error;
        // Components added at run time do not refresh the object's message interest by themselves.
        go.SetSupportedMessagesDirty();
        return *body;
    }

    static Transform& TransformOf(Rigidbody2D& body) { return *body.GetGameObject().QueryComponentTransform(); }
    static float FixedDelta() { return GetTimeManager().GetFixedDeltaTime(); }
    static void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetPhysicsManager2D()->FixedUpdate();
    }

    std::vector<int> m_GameObjects; // instance identifiers, in the order made
    std::vector<PhysicsMaterial2D*> m_Materials;
};

// A 2D joint of the given class added to a body's object.
template<class T>
T& AddJoint2D(Rigidbody2D& body)
{
    std::string error;
    auto* joint = static_cast<T*>(AddComponent(body.GetGameObject(), TypeOf<T>()->GetName(), &error));
    EXPECT_NE(nullptr, joint) << error;
    if (joint == nullptr)
        std::abort();
    return *joint;
}

inline Vector2f Position2D(Rigidbody2D& body)
{
    const Vector3f p = body.GetGameObject().QueryComponentTransform()->GetPosition();
    return Vector2f(p.x, p.y);
}
