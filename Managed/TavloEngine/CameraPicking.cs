using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 }

    public sealed partial class Camera
    {
        // The mouse events' picking: the first object under the ray on the layers the camera draws
        // and sends events to.
        internal GameObject RaycastTry(Ray ray, float distance, int layerMask)
        {
            return INTERNAL_CALL_RaycastTry(this, ref ray, distance, layerMask, QueryTriggerInteraction.UseGlobal);
        }
        internal GameObject RaycastTry(Ray ray, float distance, int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return INTERNAL_CALL_RaycastTry(this, ref ray, distance, layerMask, queryTriggerInteraction);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance, int layerMask, QueryTriggerInteraction queryTriggerInteraction);
        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask)
        {
            return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance, layerMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance, int layerMask);
    }
}
