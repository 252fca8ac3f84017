#pragma once
// A base for tests of styles and controls that draw through GUI state 0: the object classes once for
// the suite, objects made for the test, and, after it, the GUI states, the draw and text hooks and the
// textures drawing makes on first use taken down again. Below it, the same with text laid out at a
// fixed pitch and every texture drawn recorded.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

class GUIDrawingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void InitGUIStateForTest()
    {
        InitGUIState(0);
        m_State = &GetSpecificGUIState(0);
    }
    void TearDown() override
    {
        CleanupGUIState(0);
        CleanupGlobalGUIState();
        GUIStyle::SetDrawTextureFunction(nullptr);
        TextRendering::SetITextRendering(nullptr);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        // The marks' white texture and the clip texture are made on first use and kept for the
        // engine's life, which ends without its object clean-up here.
        builtintex::CleanupBuiltinTextures();
        if (Texture2D* clip = GetGUIClipTexture())
            DestroySingleObject(clip);
    }
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }

    std::vector<Object*> m_Made;
    GUIState* m_State = nullptr;
};

class GUIRecordedDrawingTest : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        TextRendering::SetITextRendering(&m_Text);
        s_Drawn = &m_Drawn;
        GUIStyle::SetDrawTextureFunction(&RecordDraw);
        InitGUIStateForTest();
    }
    void TearDown() override
    {
        s_Drawn = nullptr;
        GUIDrawingTest::TearDown();
    }

    FixedPitchText m_Text;
    std::vector<Drawn> m_Drawn;
};
