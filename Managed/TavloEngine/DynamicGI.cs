using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public sealed class DynamicGI
    {
        public static extern float indirectScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float updateThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool synchronousMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateMaterialsForRenderer(Renderer renderer);
        // A terrain is a component; the engine only needs the object's identity.
        public static void UpdateMaterialsForTerrain(Component terrain, Rect uvBounds) { INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UpdateMaterialsForTerrain(Component terrain, ref Rect uvBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateEnvironment();
    }
}

namespace TavloEngineInternal
{
    public sealed class GIDebugVisualisation
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopCycleMode();
        public static extern bool cycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool pauseCycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int texType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipSystems(int skip);
    }
}
