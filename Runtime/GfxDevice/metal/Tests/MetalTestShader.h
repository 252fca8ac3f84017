/*
 * Builds a one-pass shader in memory, in serialized form, and loads it into a Shader the caller
 * supplies, so tests can draw with known Metal programs and buffer layouts. BuildMetalTestShader
 * fills the parsed form with properties, programs, constant buffers and bindings, using the two
 * helpers for the program bytes and the colour parameter. Loading runs last, on the finished form.
 */
#pragma once
// "Test/Metal Color" and "Test/Metal Textured", shaders whose one pass has Metal programs: the
// vertex program reads the built-in MVP (offset 0) and "_Color" (offset 64) from "MwDraw" (80 bytes,
// index 0); the fragment program "_Color" from "MwColor" (16 bytes, index 0) and, when textured,
// samples "_MainTex" at texture and sampler index 0 in "fs_textured".
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace metal
{
// Packs a program as a 4-byte offset to the source, the entry name with its closing zero, then the
// source. For "vs_color" the offset is 4 + 8 + 1 = 13.
inline dynamic_array<uint8_t> MetalTestProgramBlob(const char* entry, const std::string& source)
{
    dynamic_array<uint8_t> blob(kMemShader);
    const uint32_t offset = uint32_t(4 + strlen(entry) + 1);
    blob.resize_initialized(offset + source.size());
    memcpy(blob.data(), &offset, 4);
    memcpy(blob.data() + 4, entry, strlen(entry) + 1);
    // The source gets no closing zero; it ends where the blob ends.
    memcpy(blob.data() + offset, source.data(), source.size());
    return blob;
}

// The offset is in bytes: 64 places the colour right behind a 4x4 float matrix, 0 at the start of
// a buffer.
inline Lumivex::VectorParameter MetalTestColorParam(int offset)
{
    Lumivex::VectorParameter color;
    color.m_Name = "_Color";
    color.m_Index = offset;
    color.m_Dim = 4;
    return color;
}

inline void BuildMetalTestShader(Shader& shader, bool textured)
{
    Lumivex::SerializedShader& parsed = *shader.GetParsedForm();
    parsed.m_Name = textured ? "Test/Metal Textured" : "Test/Metal Color";
    Lumivex::SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Type = Lumivex::SerializedProperty::kColor;
    color.m_DefValue[3] = 1.0f;
    parsed.m_PropInfo.m_Props.push_back(color);
    if (textured)
    {
        Lumivex::SerializedProperty texture;
        texture.m_Name = "_MainTex";
        texture.m_Type = Lumivex::SerializedProperty::kTexture;
        texture.m_DefTexture.m_DefaultName = "white";
        texture.m_DefTexture.m_TexDim = kTexDim2D;
        parsed.m_PropInfo.m_Props.push_back(texture);
    }

    Lumivex::SerializedPass pass;
    // Bits 1 and 2 match the m_Programs indices filled below: 1 for vertex, 2 for fragment.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    Lumivex::SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
    vertex.m_GpuProgramType = Lumivex::kGpuProgramMetalVS;
    vertex.m_ProgramCode = MetalTestProgramBlob("vs_color", "vertex float4 vs_color(float4 p [[attribute(0)]]) {}");
    vertex.m_Channels.Bind(0, 12, false, nullptr); // position into attribute 0
    Lumivex::ConstantBuffer draw;
    draw.m_Name = "MwDraw";
    // 64 bytes of matrix plus 16 of colour.
    draw.m_Size = 80;
    Lumivex::MatrixParameter mvp;
    mvp.m_Name = "glstate_matrix_mvp";
    mvp.m_RowCount = 4;
    draw.m_MatrixParams.push_back(mvp);
    draw.m_VectorParams.push_back(MetalTestColorParam(64));
    vertex.m_ConstantBuffers.push_back(draw);
    Lumivex::BufferBinding drawBinding;
    // Buffer and binding are tied by name, so both must be spelled alike.
    drawBinding.m_Name = "MwDraw";
    vertex.m_ConstantBufferBindings.push_back(drawBinding);

    pass.m_Programs[2].m_SubPrograms.resize(1);
    Lumivex::SerializedSubProgram& fragment = pass.m_Programs[2].m_SubPrograms[0];
    fragment.m_GpuProgramType = Lumivex::kGpuProgramMetalFS;
    fragment.m_ProgramCode = textured ? MetalTestProgramBlob("fs_textured", "fragment half4 fs_textured() {}")
                                      : MetalTestProgramBlob("fs_color", "fragment half4 fs_color() {}");
    Lumivex::ConstantBuffer colorBuffer;
    colorBuffer.m_Name = "MwColor";
    colorBuffer.m_Size = 16;
    colorBuffer.m_VectorParams.push_back(MetalTestColorParam(0));
    fragment.m_ConstantBuffers.push_back(colorBuffer);
    Lumivex::BufferBinding colorBinding;
    colorBinding.m_Name = "MwColor";
    fragment.m_ConstantBufferBindings.push_back(colorBinding);
    if (textured)
        fragment.AddTextureParam("_MainTex", 0, 0, kTexDim2D);

    Lumivex::SerializedSubShader subShader;
    // push_back copies, so the pass has to be complete here; later changes to it would not reach
    // the shader.
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    // Both load steps read what was built above, so nothing may be added to the parsed form after
    // them.
    shader.AwakeFromLoadThreaded();
    shader.CreateAndPostLoad();
}
} // namespace metal
