using System;

// Marks on a script's OnRenderImage that place its image filter in the camera's chains.
namespace TavloEngine
{
    // The filter's output is low dynamic range: the filters after it render into LDR targets.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}

    // The filter runs right after the opaque geometry, before the transparent objects.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}
}
