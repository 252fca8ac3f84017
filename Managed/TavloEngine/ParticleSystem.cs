using System;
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
}
