#pragma once
// A directional light's cascaded shadow map resolved into a screen-sized shadow mask: one
// full-screen quad drawn with the graphics settings' screen-space shadow collector, in the camera's
// view. The mask starts as (1, 0, 1, 0) where the collector draws nothing. The light's command
// buffers of the before- and after-mask events run around the quad. Main thread.
class Camera;
class Material;
class RenderTexture;
class SharedLightData;
struct ShaderPassContext;

// Takes over shadowMap: it is handed back to the render buffer manager, except in stereo, where
// the caller keeps it for the other eye. Returns the mask (a temporary texture the caller
// releases), or null when the graphics settings have no collector shader (a repeating message).
RenderTexture* ComputeScreenSpaceShadowMap(const Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                           int shadowType, int shadowProjection, ShaderPassContext& context);
// The sub-shader of the collector's "ShadowmapFilter" tag for the filter: soft shadows take
// "PCF_5x5" (the inverse-projection form first when forceInverse), hard ones only the
// inverse-projection form. 0 when the shader has none of them.
int ChooseScreenSpaceShadowFilter(const Material& collector, bool soft, bool forceInverse);
// Forgets the collector material (its object belongs to the object system). Runtime clean-up.
void CleanupShadows(void* userData);
