#pragma once
// A fixture for tests of font assets and what is made from them: the object classes once for the
// suite, a graphics device of the test's choice with a 4096-texel limit, and objects made for the
// test and destroyed after it.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"

template<class Device>
class TextObjectsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }
    // A dynamic font of DejaVu Sans at 20 pixels writing into a texture of its own, not yet awake.
    TextRendering::Font& MakeDynamicFont()
    {
        TextRendering::Font& font = Make<TextRendering::Font>();
        font.SetName("DejaVu Sans");
        TextRenderingPrivate::FontImpl& impl = font.GetImpl();
        impl.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
        impl.m_FontSize = 20.0F;
        font.m_FontData.assign(TestFontData().begin(), TestFontData().end());
        font.m_FontNames = {"DejaVu Sans"};
        font.m_Texture = &Make<Texture2D>();
        return font;
    }

    Device m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<Object*> m_Made;
};
