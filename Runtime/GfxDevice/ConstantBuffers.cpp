/*
 * Defines the one object behind each constant-buffer property name that the header declares.
 * Static constructors in other source files must not rely on these names, since C++ fixes no order
 * of construction between files.
 */
#include "Runtime/GfxDevice/ConstantBuffers.h"

Lumivex::FastPropertyName StereoGlobalsConstantBuffer::kShaderPropertyName("TavloStereoGlobals");
Lumivex::FastPropertyName StereoGlobalsConstantBuffer::kInternalStereoPropertyName(
    "TavloStereoGlobals_LeftRight");
Lumivex::FastPropertyName StereoEyeIndexConstantBuffer::kShaderPropertyName("TavloStereoEyeIndex");
Lumivex::FastPropertyName StereoEyeIndexConstantBuffer::kInternalStereoPropertyNames[2] = {
    Lumivex::FastPropertyName("TavloEyeIndex_Left"), Lumivex::FastPropertyName("TavloEyeIndex_Right")};
Lumivex::FastPropertyName DrawCallInfoConstantBuffer::kShaderPropertyName("TavloDrawCallInfo");
