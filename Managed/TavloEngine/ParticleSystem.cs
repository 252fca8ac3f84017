using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

    // The trigger module's lists: particles inside a collider, outside all of them, entering, leaving.
    public enum ParticleSystemTriggerEventType { Inside = 0, Outside = 1, Enter = 2, Exit = 3 }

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

        // One particle as scripts read and write it; the engine fills it in its own layout.
        public struct Particle
        {
#pragma warning disable 169, 649
            Vector3 m_Position;
            Vector3 m_Velocity;
            Vector3 m_AnimatedVelocity;
            Vector3 m_InitialVelocity;
            Vector3 m_AxisOfRotation;
            Vector3 m_Rotation;
            Vector3 m_AngularVelocity;
            Vector3 m_StartSize;
            Color32 m_StartColor;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            float m_EmitAccumulator0;
            float m_EmitAccumulator1;
#pragma warning restore 169, 649

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
        }
    }

    public sealed class ParticleSystemRenderer : Renderer
    {
    }

    // One particle's collision in the last update, in world space, with the velocity it had.
    public struct ParticleCollisionEvent
    {
        // Written by the engine.
#pragma warning disable 169, 649
        Vector3 m_Intersection;
        Vector3 m_Normal;
        Vector3 m_Velocity;
        int m_ColliderInstanceID;
#pragma warning restore 169, 649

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
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetSafeTriggerParticlesSize(ParticleSystem ps, int type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetTriggerParticles(ParticleSystem ps, int type, List<ParticleSystem.Particle> particles);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetTriggerParticles(ParticleSystem ps, int type, List<ParticleSystem.Particle> particles, int offset, int count);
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
        public static int GetSafeTriggerParticlesSize(this ParticleSystem ps, ParticleSystemTriggerEventType type)
        {
            return ParticleSystemExtensionsImpl.GetSafeTriggerParticlesSize(ps, (int)type);
        }
        // The particles of the trigger list of the last update; the list's count is their number.
        public static int GetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            return ParticleSystemExtensionsImpl.GetTriggerParticles(ps, (int)type, particles);
        }
        // Writes the particles back over those of the trigger list, from its first entry on.
        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, 0, particles != null ? particles.Count : 0);
        }
        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles, int offset, int count)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, offset, count);
        }
    }
}
