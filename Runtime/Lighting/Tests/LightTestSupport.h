#pragma once
// Lights on game objects of their own, placed and aimed by the test, over the engine brought up
// without graphics; player settings of the test's own so that it can pick the colour space.
#include <gtest/gtest.h>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"

class LightFixture : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedPlayerSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_PlayerSettings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_PlayerSettings->Reset();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
    }
    void TearDown() override
    {
        CameraFixture::TearDown();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayerSettings);
        DestroySingleObject(m_PlayerSettings);
    }

    // An enabled light of the type at position, its forward axis turned by eulerDegrees.
    Light& MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0),
                     const Vector3f& eulerDegrees = Vector3f(0, 0, 0), const char* name = "Light")
    {
        GameObject& go = CreateGameObject(name, "Transform", "Light", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        Light* light = go.QueryComponent<Light>();
        EXPECT_NE(nullptr, light);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetPosition(position);
        transform.SetLocalEulerAngles(eulerDegrees);
        light->SetLightType(type);
        return *light;
    }

    Object* m_SavedPlayerSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
};
