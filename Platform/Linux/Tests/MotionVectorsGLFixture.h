#pragma once
// Motion vectors on the real OpenGL device of GLCameraFixture, with a test-made motion-vector shader
// whose texture is read back as two half-float channels. UseTestMotionVectorShader (after StartGL, on
// a window of kMotionVectorsGLSize) makes the shader the graphics settings' built-in one;
// RenderAndReadMotion renders a camera and reads the texture it published.
//
// The shader's camera-motion passes take every pixel to lie on the plane z = 0 (a real one reads the
// depth texture); motion is stored as the texture coordinate now less the one a frame before. Its
// object pass takes an object's position of a frame before from the normal channel where the object
// supplies last-position data ("_HasLastPositionData" 1), which is where the draw puts that stream.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/MotionVectorRenderLoop.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/SampleSceneAssets.h"

// The window side the shader's camera passes are written for.
constexpr int kMotionVectorsGLSize = 64;

class MotionVectorsGLFixture : public GLCameraFixture
{
protected:
    // Pass 0, an object's: the clip positions now and a frame before, from the object's previous
    // matrix and the previous view-projection the loop hands each draw.
    static constexpr const char* kObjectMotionGlsl =
        "#version 150\n"
        "#ifdef VERTEX\n"
        "uniform mat4 glstate_matrix_mvp;\n"
        "uniform mat4 tavlo_ObjectToWorld;\n"
        "uniform mat4 _PreviousM;\n"
        "uniform mat4 _PreviousVP;\n"
        "uniform mat4 _NonJitteredVP;\n"
        "uniform float _HasLastPositionData;\n"
        "in vec4 in_POSITION0;\n"
        "in vec3 in_NORMAL0;\n"
        "out vec4 vs_NOW;\n"
        "out vec4 vs_BEFORE;\n"
        "void main() {\n"
        "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
        "    vec4 before = _HasLastPositionData > 0.5 ? vec4(in_NORMAL0, 1.0) : in_POSITION0;\n"
        "    vs_NOW = _NonJitteredVP * (tavlo_ObjectToWorld * in_POSITION0);\n"
        "    vs_BEFORE = _PreviousVP * (_PreviousM * before);\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "in vec4 vs_NOW;\n"
        "in vec4 vs_BEFORE;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec2 motion = (vs_NOW.xy / vs_NOW.w - vs_BEFORE.xy / vs_BEFORE.w) * 0.5;\n"
        "    SV_Target0 = vec4(motion, 0.0, 1.0);\n"
        "}\n"
        "#endif\n";

    // Passes 1 and 2, the camera's: the pixel's point on the plane z = 0 through the inverse of the
    // view-projection now, taken back through the previous one; depth written as far.
    static constexpr const char* kCameraMotionGlsl =
        "#version 150\n"
        "#ifdef VERTEX\n"
        "uniform mat4 glstate_matrix_mvp;\n"
        "in vec4 in_POSITION0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform mat4 _PreviousVP;\n"
        "uniform mat4 _NonJitteredVP;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec2 uv = gl_FragCoord.xy / 64.0;\n"
        "    mat4 back = inverse(_NonJitteredVP);\n"
        "    vec4 a = back * vec4(uv * 2.0 - 1.0, -0.5, 1.0);\n"
        "    vec4 b = back * vec4(uv * 2.0 - 1.0, 0.5, 1.0);\n"
        "    a /= a.w;\n"
        "    b /= b.w;\n"
        "    vec3 world = mix(a.xyz, b.xyz, -a.z / (b.z - a.z));\n"
        "    vec4 before = _PreviousVP * vec4(world, 1.0);\n"
        "    SV_Target0 = vec4(uv - (before.xy / before.w * 0.5 + 0.5), 0.0, 1.0);\n"
        "    gl_FragDepth = 1.0;\n"
        "}\n"
        "#endif\n";

    static SampleScene::StoredShader MotionVectorShader()
    {
        const float always = 0.0f, cullOff = 0.0f;
        SampleScene::StoredShader stored;
        stored.m_Name = "Hidden/Test Motion Vectors";
        stored.parsed.m_Name = "Hidden/Test Motion Vectors";
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(SampleScene::GlslPass(0, 2, "MotionVectors"));
        for (int i = 0; i < 2; ++i)
        {
            Lumivex::SerializedPass camera = SampleScene::GlslPass(1, 2, nullptr);
            camera.m_State.zTest = Lumivex::SerializedShaderFloatValue(always);
            camera.m_State.culling = Lumivex::SerializedShaderFloatValue(cullOff);
            subShader.m_Passes.push_back(camera);
        }
        stored.parsed.m_SubShaders.push_back(subShader);
        SampleScene::PackGLCoreTable(
            stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kObjectMotionGlsl),
                                               SampleScene::GlslBlob(kCameraMotionGlsl), SampleScene::GlslBlob("")}));
        return stored;
    }

    void UseTestMotionVectorShader()
    {
        ASSERT_EQ(kMotionVectorsGLSize, m_WindowSize);
        m_UsesMotionVectorShader = true;
        if (Material* stale = ResetMotionVectorMaterial())
            DestroySingleObject(stale);
        GraphicsSettings& graphics = UseOwnGraphicsSettings();
        Shader* shader = LoadShader(MotionVectorShader());
        ASSERT_NE(nullptr, shader);
        BuiltinShaderSettings& motion = graphics.GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
        motion.m_Shader = shader;
        motion.m_Mode = 1;
    }
    void TearDown() override
    {
        // The motion-vector material goes before its shader.
        if (m_UsesMotionVectorShader)
            if (Material* material = ResetMotionVectorMaterial())
                m_Objects.push_back(material);
        GLCameraFixture::TearDown();
    }
    // Renders the camera and reads the motion vector texture it published (bottom row first).
    std::vector<float> RenderAndReadMotion(Camera& camera)
    {
        CullAndRender(camera);
        RenderTexture::SetActive(nullptr);
        std::vector<float> texels;
        const int at = m_Pass.properties.FindProperty(Lumivex::FastPropertyName("_CameraMotionVectorsTexture"),
                                                      ShaderPropertySheet::kTexture);
        EXPECT_GE(at, 0) << "no motion vector texture was published";
        if (at < 0)
            return texels;
        const GLESTexture* record =
            TextureIdMapGLES_Query(TextureID(m_Pass.properties.GetTextureProperty(at)->texEnv.m_TextureID));
        EXPECT_TRUE(record != nullptr && record->texture != 0);
        if (record == nullptr || record->texture == 0)
            return texels;
        texels.assign(size_t(kMotionVectorsGLSize * kMotionVectorsGLSize * 2), -100.0f);
        gGL.BindTexture(0, record->texture, 2);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texels.data());
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
        return texels;
    }
    static testing::AssertionResult MotionAt(const std::vector<float>& texels, int x, int y, float wantX, float wantY)
    {
        if (texels.empty())
            return testing::AssertionFailure() << "nothing read";
        const float* t = &texels[size_t(y * kMotionVectorsGLSize + x) * 2];
        if (std::fabs(t[0] - wantX) <= 1e-3f && std::fabs(t[1] - wantY) <= 1e-3f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "at (" << x << ", " << y << ") got (" << t[0] << ", " << t[1]
                                           << "), want (" << wantX << ", " << wantY << ")";
    }

private:
    bool m_UsesMotionVectorShader = false;
};
