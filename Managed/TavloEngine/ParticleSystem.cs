using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

    // Emits and simulates particles; the ParticleSystemRenderer on the same game object draws them.
    public sealed class ParticleSystem : Component
    {
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
        public void Stop() { Internal_Stop((int)ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(ParticleSystemStopBehavior stopBehavior) { Internal_Stop((int)stopBehavior); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Stop(int stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Emit(int count);
    }

    public sealed class ParticleSystemRenderer : Renderer
    {
    }

    // One particle's collision in the last update, in world space, with the velocity it had.
    public struct ParticleCollisionEvent
    {
        // Written by the engine.
#pragma warning disable 649
        Vector3 m_Intersection;
        Vector3 m_Normal;
        Vector3 m_Velocity;
        int m_ColliderInstanceID;
#pragma warning restore 649

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        // What was hit: a collider, or the transform of a collision plane.
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID); } }
        public Component collider { get { return InstanceIDToCollider(m_ColliderInstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InstanceIDToCollider(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InstanceIDToColliderComponent(int instanceID);
    }

    internal sealed class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetSafeCollisionEventSize(ParticleSystem ps);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetCollisionEventsDeprecated(ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetCollisionEvents(ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents);
    }

    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps)
        {
            return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps);
        }
        // The events of the body of go in the last update: their number, from element 0 on.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, collisionEvents);
        }
    }
}
