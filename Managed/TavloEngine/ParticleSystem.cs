using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 }

    // The trigger module's lists: particles inside a collider, outside all of them, entering, leaving.
    public enum ParticleSystemTriggerEventType { Inside = 0, Outside = 1, Enter = 2, Exit = 3 }

    // Emits and simulates particles; the ParticleSystemRenderer on the same game object draws them.
    public sealed partial class ParticleSystem : Component
    {
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isEmitting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startLifetime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float gravityModifier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxParticles { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSimulationSpace simulationSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemScalingMode scalingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern uint randomSeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useAutoRandomSeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color startColor { get { Color c; INTERNAL_get_startColor(out c); return c; } set { INTERNAL_set_startColor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startColor(ref Color value);
        public Vector3 startRotation3D { get { Vector3 v; INTERNAL_get_startRotation3D(out v); return v; } set { INTERNAL_set_startRotation3D(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_startRotation3D(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_startRotation3D(ref Vector3 value);

        public void Play() { Internal_Play(this); }
        public void Stop() { Internal_Stop((int)ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(ParticleSystemStopBehavior stopBehavior) { Internal_Stop((int)stopBehavior); }
        public void Pause() { Internal_Pause(this); }
        public void Clear() { Internal_Clear(this); }
        public bool IsAlive() { return Internal_IsAlive(this); }
        public void Simulate(float t) { Internal_Simulate(this, t, true, true); }
        public void Simulate(float t, bool restart) { Internal_Simulate(this, t, restart, true); }
        public void Simulate(float t, bool restart, bool fixedTimeStep) { Internal_Simulate(this, t, restart, fixedTimeStep); }
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        public void Emit(Particle particle) { Internal_EmitOld(this, ref particle); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(this, ref emitParams, count); }
        public int GetParticles(Particle[] particles) { return GetParticles(this, particles); }
        public void SetParticles(Particle[] particles, int size) { SetParticles(this, particles, size); }
        public void SetParticles(Particle[] particles) { SetParticles(this, particles, -1); }
        public int GetCustomParticleData(List<Vector4> customData, int streamIndex) { return GetCustomParticleDataInternal(this, customData, streamIndex); }
        public void SetCustomParticleData(List<Vector4> customData, int streamIndex) { SetCustomParticleDataInternal(this, customData, streamIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Stop(int stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Play(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Pause(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Clear(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_IsAlive(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Simulate(ParticleSystem self, float t, bool restart, bool fixedTimeStep);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Emit(ParticleSystem self, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_EmitOld(ParticleSystem self, ref Particle particle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Emit(ParticleSystem self, ref EmitParams emitParams, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParticles(ParticleSystem self, Particle[] particles);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetParticles(ParticleSystem self, Particle[] particles, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCustomParticleDataInternal(ParticleSystem self, List<Vector4> customData, int streamIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCustomParticleDataInternal(ParticleSystem self, List<Vector4> customData, int streamIndex);

        // Start values for Emit: those set replace what the modules would give.
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            Particle m_Particle;
            bool m_PositionSet;
            bool m_VelocitySet;
            bool m_AxisOfRotationSet;
            bool m_RotationSet;
            bool m_AngularVelocitySet;
            bool m_StartSizeSet;
            bool m_StartColorSet;
            bool m_RandomSeedSet;
            bool m_StartLifetimeSet;
            bool m_ApplyShapeToPosition;
            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public float startLifetime { get { return m_Particle.startLifetime; } set { m_Particle.startLifetime = value; m_Particle.remainingLifetime = value; m_StartLifetimeSet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
        }

        // The module views: each reads and writes this system's module.
        public VelocityOverLifetimeModule velocityOverLifetime { get { return new VelocityOverLifetimeModule(this); } }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime { get { return new LimitVelocityOverLifetimeModule(this); } }
        public InheritVelocityModule inheritVelocity { get { return new InheritVelocityModule(this); } }
        public ForceOverLifetimeModule forceOverLifetime { get { return new ForceOverLifetimeModule(this); } }
        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }
        public LightsModule lights { get { return new LightsModule(this); } }
        public TrailModule trails { get { return new TrailModule(this); } }
        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }
        public TriggerModule trigger { get { return new TriggerModule(this); } }
        public SubEmittersModule subEmitters { get { return new SubEmittersModule(this); } }
        public MainModule main { get { return new MainModule(this); } }
        public EmissionModule emission { get { return new EmissionModule(this); } }
        public ShapeModule shape { get { return new ShapeModule(this); } }
        public ColorOverLifetimeModule colorOverLifetime { get { return new ColorOverLifetimeModule(this); } }
        public ColorBySpeedModule colorBySpeed { get { return new ColorBySpeedModule(this); } }
        public SizeOverLifetimeModule sizeOverLifetime { get { return new SizeOverLifetimeModule(this); } }
        public SizeBySpeedModule sizeBySpeed { get { return new SizeBySpeedModule(this); } }
        public RotationOverLifetimeModule rotationOverLifetime { get { return new RotationOverLifetimeModule(this); } }
        public RotationBySpeedModule rotationBySpeed { get { return new RotationBySpeedModule(this); } }
        public NoiseModule noise { get { return new NoiseModule(this); } }
        public CollisionModule collision { get { return new CollisionModule(this); } }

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
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system) { Vector3 v; INTERNAL_CALL_GetCurrentSize3D(system, ref this, out v); return v; }
            public Color32 GetCurrentColor(ParticleSystem system) { Color32 c; INTERNAL_CALL_GetCurrentColor(system, ref this, out c); return c; }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCurrentSize3D(ParticleSystem system, ref Particle particle, out Vector3 size);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 color);
        }
    }

    public enum ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 }
    public enum ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 }
    public enum ParticleSystemInheritVelocityMode { Initial = 0, Current = 1 }
    public enum ParticleSystemTrailTextureMode { Stretch = 0, Tile = 1 }
    public enum ParticleSystemAnimationType { WholeSheet = 0, SingleRow = 1 }
    public enum ParticleSystemOverlapAction { Ignore = 0, Kill = 1, Callback = 2 }
    public enum ParticleSystemSubEmitterType { Birth = 0, Collision = 1, Death = 2 }
    public enum ParticleSystemSimulationSpace { Local = 0, World = 1, Custom = 2 }
    public enum ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 }
    public enum ParticleSystemShapeType { Sphere = 0, SphereShell = 1, Hemisphere = 2, HemisphereShell = 3, Cone = 4, Box = 5, Mesh = 6, ConeShell = 7, ConeVolume = 8, ConeVolumeShell = 9, Circle = 10, CircleEdge = 11, SingleSidedEdge = 12, MeshRenderer = 13, SkinnedMeshRenderer = 14, BoxShell = 15, BoxEdge = 16 }
    public enum ParticleSystemMeshShapeType { Vertex = 0, Edge = 1, Triangle = 2 }
    public enum ParticleSystemNoiseQuality { Low = 0, Medium = 1, High = 2 }
    public enum ParticleSystemCollisionType { Planes = 0, World = 1 }
    public enum ParticleSystemCollisionMode { Collision3D = 0, Collision2D = 1 }
    public enum ParticleSystemCollisionQuality { High = 0, Medium = 1, Low = 2 }
    public enum ParticleSystemRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4, None = 5 }
    public enum ParticleSystemSortMode { None = 0, Distance = 1, OldestInFront = 2, YoungestInFront = 3 }
    public enum ParticleSystemRenderSpace { View = 0, World = 1, Local = 2, Facing = 3 }
    [Flags] public enum ParticleSystemVertexStreams { Position = 1, Normal = 2, Tangent = 4, Color = 8, UV = 16, UV2BlendAndFrame = 32, CenterAndVertexID = 64, Size = 128, Rotation = 256, Velocity = 512, Lifetime = 1024, Custom1 = 2048, Custom2 = 4096, Random = 8192, None = 0, All = 0x7fffffff }
    [Flags] public enum ParticleSystemSubEmitterProperties { InheritNothing = 0, InheritEverything = 7, InheritColor = 1, InheritSize = 2, InheritRotation = 4 }

    public sealed partial class ParticleSystem
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            ParticleSystemCurveMode m_Mode;
            float m_CurveMultiplier;
            AnimationCurve m_CurveMin;
            AnimationCurve m_CurveMax;
            float m_ConstantMin;
            float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = ParticleSystemCurveMode.Constant; m_CurveMultiplier = 0; m_CurveMin = null; m_CurveMax = null;
                m_ConstantMin = 0; m_ConstantMax = constant;
            }
            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = ParticleSystemCurveMode.Curve; m_CurveMultiplier = multiplier; m_CurveMin = null; m_CurveMax = curve;
                m_ConstantMin = 0; m_ConstantMax = 0;
            }
            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = ParticleSystemCurveMode.TwoCurves; m_CurveMultiplier = multiplier; m_CurveMin = min; m_CurveMax = max;
                m_ConstantMin = 0; m_ConstantMax = 0;
            }
            public MinMaxCurve(float min, float max)
            {
                m_Mode = ParticleSystemCurveMode.TwoConstants; m_CurveMultiplier = 0; m_CurveMin = null; m_CurveMax = null;
                m_ConstantMin = min; m_ConstantMax = max;
            }
            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            ParticleSystemGradientMode m_Mode;
            Gradient m_GradientMin;
            Gradient m_GradientMax;
            Color m_ColorMin;
            Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color; m_GradientMin = null; m_GradientMax = null;
                m_ColorMin = new Color(); m_ColorMax = color;
            }
            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors; m_GradientMin = null; m_GradientMax = null;
                m_ColorMin = min; m_ColorMax = max;
            }
            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = ParticleSystemGradientMode.Gradient; m_GradientMin = null; m_GradientMax = gradient;
                m_ColorMin = new Color(); m_ColorMax = new Color();
            }
            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
        }
        public struct VelocityOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool inWorldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
        }
        public struct LimitVelocityOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve limitX { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float limitXMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve limitY { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float limitYMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve limitZ { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float limitZMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public MinMaxCurve limit { get { MinMaxCurve c = new MinMaxCurve(); GetMagnitude(m_ParticleSystem, ref c); return c; } set { SetMagnitude(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            public float limitMultiplier { get { return GetMagnitudeMultiplier(m_ParticleSystem); } set { SetMagnitudeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMagnitudeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMagnitudeMultiplier(ParticleSystem system);
            public float dampen { get { return GetDampen(m_ParticleSystem); } set { SetDampen(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDampen(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDampen(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            public bool inWorldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
        }
        public struct InheritVelocityModule
        {
            ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public ParticleSystemInheritVelocityMode mode { get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            public MinMaxCurve curve { get { MinMaxCurve c = new MinMaxCurve(); GetCurve(m_ParticleSystem, ref c); return c; } set { SetCurve(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurve(ParticleSystem system, ref MinMaxCurve curve);
            public float curveMultiplier { get { return GetCurveMultiplier(m_ParticleSystem); } set { SetCurveMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurveMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurveMultiplier(ParticleSystem system);
        }
        public struct ForceOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool inWorldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
            public bool randomized { get { return GetRandomized(m_ParticleSystem); } set { SetRandomized(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomized(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRandomized(ParticleSystem system);
        }
        public struct ExternalForcesModule
        {
            ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMultiplier(ParticleSystem system);
        }
        public struct LightsModule
        {
            ParticleSystem m_ParticleSystem;
            internal LightsModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRatio(ParticleSystem system);
            public bool useRandomDistribution { get { return GetUseRandomDistribution(m_ParticleSystem); } set { SetUseRandomDistribution(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseRandomDistribution(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseRandomDistribution(ParticleSystem system);
            public Light light { get { return GetLightPrefab(m_ParticleSystem); } set { SetLightPrefab(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightPrefab(ParticleSystem system, Light value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Light GetLightPrefab(ParticleSystem system);
            public bool useParticleColor { get { return GetUseParticleColor(m_ParticleSystem); } set { SetUseParticleColor(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseParticleColor(ParticleSystem system);
            public bool sizeAffectsRange { get { return GetSizeAffectsRange(m_ParticleSystem); } set { SetSizeAffectsRange(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsRange(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsRange(ParticleSystem system);
            public bool alphaAffectsIntensity { get { return GetAlphaAffectsIntensity(m_ParticleSystem); } set { SetAlphaAffectsIntensity(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAlphaAffectsIntensity(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetAlphaAffectsIntensity(ParticleSystem system);
            public MinMaxCurve range { get { MinMaxCurve c = new MinMaxCurve(); GetRange(m_ParticleSystem, ref c); return c; } set { SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRange(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRange(ParticleSystem system, ref MinMaxCurve curve);
            public float rangeMultiplier { get { return GetRangeMultiplier(m_ParticleSystem); } set { SetRangeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRangeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRangeMultiplier(ParticleSystem system);
            public MinMaxCurve intensity { get { MinMaxCurve c = new MinMaxCurve(); GetIntensity(m_ParticleSystem, ref c); return c; } set { SetIntensity(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntensity(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetIntensity(ParticleSystem system, ref MinMaxCurve curve);
            public float intensityMultiplier { get { return GetIntensityMultiplier(m_ParticleSystem); } set { SetIntensityMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntensityMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetIntensityMultiplier(ParticleSystem system);
            public int maxLights { get { return GetMaxLights(m_ParticleSystem); } set { SetMaxLights(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxLights(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxLights(ParticleSystem system);
        }
        public struct TrailModule
        {
            ParticleSystem m_ParticleSystem;
            internal TrailModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRatio(ParticleSystem system);
            public MinMaxCurve lifetime { get { MinMaxCurve c = new MinMaxCurve(); GetLifetime(m_ParticleSystem, ref c); return c; } set { SetLifetime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetLifetime(ParticleSystem system, ref MinMaxCurve curve);
            public float lifetimeMultiplier { get { return GetLifetimeMultiplier(m_ParticleSystem); } set { SetLifetimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLifetimeMultiplier(ParticleSystem system);
            public float minVertexDistance { get { return GetMinVertexDistance(m_ParticleSystem); } set { SetMinVertexDistance(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMinVertexDistance(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMinVertexDistance(ParticleSystem system);
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
            public bool dieWithParticles { get { return GetDieWithParticles(m_ParticleSystem); } set { SetDieWithParticles(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDieWithParticles(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetDieWithParticles(ParticleSystem system);
            public bool sizeAffectsWidth { get { return GetSizeAffectsWidth(m_ParticleSystem); } set { SetSizeAffectsWidth(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsWidth(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsWidth(ParticleSystem system);
            public bool sizeAffectsLifetime { get { return GetSizeAffectsLifetime(m_ParticleSystem); } set { SetSizeAffectsLifetime(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsLifetime(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsLifetime(ParticleSystem system);
            public bool inheritParticleColor { get { return GetInheritParticleColor(m_ParticleSystem); } set { SetInheritParticleColor(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInheritParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetInheritParticleColor(ParticleSystem system);
            public MinMaxGradient colorOverLifetime { get { MinMaxGradient g = new MinMaxGradient(); GetColorOverLifetime(m_ParticleSystem, ref g); return g; } set { SetColorOverLifetime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColorOverLifetime(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorOverLifetime(ParticleSystem system, ref MinMaxGradient gradient);
            public MinMaxCurve widthOverTrail { get { MinMaxCurve c = new MinMaxCurve(); GetWidthOverTrail(m_ParticleSystem, ref c); return c; } set { SetWidthOverTrail(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWidthOverTrail(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetWidthOverTrail(ParticleSystem system, ref MinMaxCurve curve);
            public float widthOverTrailMultiplier { get { return GetWidthOverTrailMultiplier(m_ParticleSystem); } set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWidthOverTrailMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetWidthOverTrailMultiplier(ParticleSystem system);
            public MinMaxGradient colorOverTrail { get { MinMaxGradient g = new MinMaxGradient(); GetColorOverTrail(m_ParticleSystem, ref g); return g; } set { SetColorOverTrail(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColorOverTrail(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorOverTrail(ParticleSystem system, ref MinMaxGradient gradient);
            // The mode crosses as a float.
            public ParticleSystemTrailTextureMode textureMode { get { return (ParticleSystemTrailTextureMode)GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, (float)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTextureMode(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTextureMode(ParticleSystem system);
        }
        public struct TextureSheetAnimationModule
        {
            ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesX(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesX(ParticleSystem system);
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesY(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesY(ParticleSystem system);
            public ParticleSystemAnimationType animation { get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAnimationType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnimationType(ParticleSystem system);
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseRandomRow(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseRandomRow(ParticleSystem system);
            public MinMaxCurve frameOverTime { get { MinMaxCurve c = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref c); return c; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            public float frameOverTimeMultiplier { get { return GetFrameOverTimeMultiplier(m_ParticleSystem); } set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrameOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFrameOverTimeMultiplier(ParticleSystem system);
            public MinMaxCurve startFrame { get { MinMaxCurve c = new MinMaxCurve(); GetStartFrame(m_ParticleSystem, ref c); return c; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartFrame(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartFrame(ParticleSystem system, ref MinMaxCurve curve);
            public float startFrameMultiplier { get { return GetStartFrameMultiplier(m_ParticleSystem); } set { SetStartFrameMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartFrameMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartFrameMultiplier(ParticleSystem system);
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCycleCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCycleCount(ParticleSystem system);
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRowIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRowIndex(ParticleSystem system);
            public int uvChannelMask { get { return GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUVChannelMask(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetUVChannelMask(ParticleSystem system);
            public float flipU { get { return GetFlipU(m_ParticleSystem); } set { SetFlipU(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlipU(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlipU(ParticleSystem system);
            public float flipV { get { return GetFlipV(m_ParticleSystem); } set { SetFlipV(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlipV(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlipV(ParticleSystem system);
        }
        public struct TriggerModule
        {
            ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public ParticleSystemOverlapAction inside { get { return (ParticleSystemOverlapAction)GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInside(ParticleSystem system);
            public ParticleSystemOverlapAction outside { get { return (ParticleSystemOverlapAction)GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOutside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutside(ParticleSystem system);
            public ParticleSystemOverlapAction enter { get { return (ParticleSystemOverlapAction)GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnter(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetEnter(ParticleSystem system);
            public ParticleSystemOverlapAction exit { get { return (ParticleSystemOverlapAction)GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetExit(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetExit(ParticleSystem system);
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusScale(ParticleSystem system);
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }
            public int maxColliderCount { get { return GetMaxColliderCount(m_ParticleSystem); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollider(ParticleSystem system, int index, Component collider);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Component GetCollider(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxColliderCount(ParticleSystem system);
        }
        public struct SubEmittersModule
        {
            ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public int subEmittersCount { get { return GetSubEmittersCount(m_ParticleSystem); } }
            public void AddSubEmitter(ParticleSystem subEmitter, ParticleSystemSubEmitterType type, ParticleSystemSubEmitterProperties properties)
            {
                AddSubEmitter(m_ParticleSystem, subEmitter, (int)type, (int)properties);
            }
            public void RemoveSubEmitter(int index) { RemoveSubEmitter(m_ParticleSystem, index); }
            public void SetSubEmitterSystem(int index, ParticleSystem subEmitter) { SetSubEmitterSystem(m_ParticleSystem, index, subEmitter); }
            public void SetSubEmitterType(int index, ParticleSystemSubEmitterType type) { SetSubEmitterType(m_ParticleSystem, index, (int)type); }
            public void SetSubEmitterProperties(int index, ParticleSystemSubEmitterProperties properties) { SetSubEmitterProperties(m_ParticleSystem, index, (int)properties); }
            public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterSystem(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterType GetSubEmitterType(int index) { return (ParticleSystemSubEmitterType)GetSubEmitterType(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterProperties GetSubEmitterProperties(int index) { return (ParticleSystemSubEmitterProperties)GetSubEmitterProperties(m_ParticleSystem, index); }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmittersCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddSubEmitter(ParticleSystem system, ParticleSystem subEmitter, int type, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveSubEmitter(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterSystem(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterType(ParticleSystem system, int index, int type);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterProperties(ParticleSystem system, int index, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetSubEmitterSystem(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmitterType(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmitterProperties(ParticleSystem system, int index);
            // The older per-kind form: the index counts the entries of that kind.
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBirth(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollision(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDeath(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetDeath(ParticleSystem system, int index);
        }
        // One burst of the emission module: its time in the cycle and its count range.
        public struct Burst
        {
            float m_Time;
            ushort m_MinCount;
            ushort m_MaxCount;
            public Burst(float time, ushort count) { m_Time = time; m_MinCount = count; m_MaxCount = count; }
            public Burst(float time, ushort minCount, ushort maxCount) { m_Time = time; m_MinCount = minCount; m_MaxCount = maxCount; }
            public float time { get { return m_Time; } set { m_Time = value; } }
            public ushort minCount { get { return m_MinCount; } set { m_MinCount = value; } }
            public ushort maxCount { get { return m_MaxCount; } set { m_MaxCount = value; } }
        }
        public struct MainModule
        {
            ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public float duration { get { return GetDuration(m_ParticleSystem); } set { SetDuration(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDuration(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDuration(ParticleSystem system);
            public bool loop { get { return GetLoop(m_ParticleSystem); } set { SetLoop(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoop(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetLoop(ParticleSystem system);
            public bool prewarm { get { return GetPrewarm(m_ParticleSystem); } set { SetPrewarm(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPrewarm(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPrewarm(ParticleSystem system);
            public MinMaxCurve startDelay { get { MinMaxCurve c = new MinMaxCurve(); GetStartDelay(m_ParticleSystem, ref c); return c; } set { SetStartDelay(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelay(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartDelay(ParticleSystem system, ref MinMaxCurve curve);
            public float startDelayMultiplier { get { return GetStartDelayMultiplier(m_ParticleSystem); } set { SetStartDelayMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelayMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartDelayMultiplier(ParticleSystem system);
            public MinMaxCurve startLifetime { get { MinMaxCurve c = new MinMaxCurve(); GetStartLifetime(m_ParticleSystem, ref c); return c; } set { SetStartLifetime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartLifetime(ParticleSystem system, ref MinMaxCurve curve);
            public float startLifetimeMultiplier { get { return GetStartLifetimeMultiplier(m_ParticleSystem); } set { SetStartLifetimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartLifetimeMultiplier(ParticleSystem system);
            public MinMaxCurve startSpeed { get { MinMaxCurve c = new MinMaxCurve(); GetStartSpeed(m_ParticleSystem, ref c); return c; } set { SetStartSpeed(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartSpeed(ParticleSystem system, ref MinMaxCurve curve);
            public float startSpeedMultiplier { get { return GetStartSpeedMultiplier(m_ParticleSystem); } set { SetStartSpeedMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSpeedMultiplier(ParticleSystem system);
            public bool startSize3D { get { return GetStartSize3D(m_ParticleSystem); } set { SetStartSize3D(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSize3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetStartSize3D(ParticleSystem system);
            public MinMaxCurve startSize { get { MinMaxCurve c = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref c); return c; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartSizeX(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSizeXMultiplier(ParticleSystem system);
            public MinMaxCurve startSizeX { get { MinMaxCurve c = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref c); return c; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public float startSizeXMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSizeY { get { MinMaxCurve c = new MinMaxCurve(); GetStartSizeY(m_ParticleSystem, ref c); return c; } set { SetStartSizeY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartSizeY(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeYMultiplier { get { return GetStartSizeYMultiplier(m_ParticleSystem); } set { SetStartSizeYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSizeYMultiplier(ParticleSystem system);
            public MinMaxCurve startSizeZ { get { MinMaxCurve c = new MinMaxCurve(); GetStartSizeZ(m_ParticleSystem, ref c); return c; } set { SetStartSizeZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartSizeZ(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeZMultiplier { get { return GetStartSizeZMultiplier(m_ParticleSystem); } set { SetStartSizeZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartSizeZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartSizeZMultiplier(ParticleSystem system);
            public bool startRotation3D { get { return GetStartRotation3D(m_ParticleSystem); } set { SetStartRotation3D(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotation3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetStartRotation3D(ParticleSystem system);
            public MinMaxCurve startRotation { get { MinMaxCurve c = new MinMaxCurve(); GetStartRotationZ(m_ParticleSystem, ref c); return c; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartRotationZ(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartRotationZMultiplier(ParticleSystem system);
            public MinMaxCurve startRotationX { get { MinMaxCurve c = new MinMaxCurve(); GetStartRotationX(m_ParticleSystem, ref c); return c; } set { SetStartRotationX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartRotationX(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationXMultiplier { get { return GetStartRotationXMultiplier(m_ParticleSystem); } set { SetStartRotationXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartRotationXMultiplier(ParticleSystem system);
            public MinMaxCurve startRotationY { get { MinMaxCurve c = new MinMaxCurve(); GetStartRotationY(m_ParticleSystem, ref c); return c; } set { SetStartRotationY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartRotationY(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationYMultiplier { get { return GetStartRotationYMultiplier(m_ParticleSystem); } set { SetStartRotationYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartRotationYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartRotationYMultiplier(ParticleSystem system);
            public MinMaxCurve startRotationZ { get { MinMaxCurve c = new MinMaxCurve(); GetStartRotationZ(m_ParticleSystem, ref c); return c; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            public float startRotationZMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            public float randomizeRotationDirection { get { return GetRandomizeRotationDirection(m_ParticleSystem); } set { SetRandomizeRotationDirection(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomizeRotationDirection(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRandomizeRotationDirection(ParticleSystem system);
            public MinMaxGradient startColor { get { MinMaxGradient g = new MinMaxGradient(); GetStartColor(m_ParticleSystem, ref g); return g; } set { SetStartColor(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            public MinMaxCurve gravityModifier { get { MinMaxCurve c = new MinMaxCurve(); GetGravityModifier(m_ParticleSystem, ref c); return c; } set { SetGravityModifier(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGravityModifier(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGravityModifier(ParticleSystem system, ref MinMaxCurve curve);
            public float gravityModifierMultiplier { get { return GetGravityModifierMultiplier(m_ParticleSystem); } set { SetGravityModifierMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGravityModifierMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetGravityModifierMultiplier(ParticleSystem system);
            public ParticleSystemSimulationSpace simulationSpace { get { return (ParticleSystemSimulationSpace)GetSimulationSpace(m_ParticleSystem); } set { SetSimulationSpace(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSimulationSpace(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSimulationSpace(ParticleSystem system);
            public Transform customSimulationSpace { get { return GetCustomSimulationSpace(m_ParticleSystem); } set { SetCustomSimulationSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCustomSimulationSpace(ParticleSystem system, Transform value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Transform GetCustomSimulationSpace(ParticleSystem system);
            public float simulationSpeed { get { return GetSimulationSpeed(m_ParticleSystem); } set { SetSimulationSpeed(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSimulationSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSimulationSpeed(ParticleSystem system);
            public ParticleSystemScalingMode scalingMode { get { return (ParticleSystemScalingMode)GetScalingMode(m_ParticleSystem); } set { SetScalingMode(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScalingMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetScalingMode(ParticleSystem system);
            public bool playOnAwake { get { return GetPlayOnAwake(m_ParticleSystem); } set { SetPlayOnAwake(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlayOnAwake(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPlayOnAwake(ParticleSystem system);
            public int maxParticles { get { return GetMaxParticles(m_ParticleSystem); } set { SetMaxParticles(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxParticles(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxParticles(ParticleSystem system);
        }
        public struct EmissionModule
        {
            ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve rateOverTime { get { MinMaxCurve c = new MinMaxCurve(); GetRateOverTime(m_ParticleSystem, ref c); return c; } set { SetRateOverTime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
            public float rateOverTimeMultiplier { get { return GetRateOverTimeMultiplier(m_ParticleSystem); } set { SetRateOverTimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRateOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRateOverTimeMultiplier(ParticleSystem system);
            public MinMaxCurve rateOverDistance { get { MinMaxCurve c = new MinMaxCurve(); GetRateOverDistance(m_ParticleSystem, ref c); return c; } set { SetRateOverDistance(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRateOverDistance(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRateOverDistance(ParticleSystem system, ref MinMaxCurve curve);
            public float rateOverDistanceMultiplier { get { return GetRateOverDistanceMultiplier(m_ParticleSystem); } set { SetRateOverDistanceMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRateOverDistanceMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRateOverDistanceMultiplier(ParticleSystem system);
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBurstCount(ParticleSystem system);
            public void SetBursts(Burst[] bursts) { SetBursts(m_ParticleSystem, bursts, -1); }
            public void SetBursts(Burst[] bursts, int size) { SetBursts(m_ParticleSystem, bursts, size); }
            public int GetBursts(Burst[] bursts) { return GetBursts(m_ParticleSystem, bursts); }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBursts(ParticleSystem system, Burst[] bursts, int size);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBursts(ParticleSystem system, Burst[] bursts);
        }
        public struct ShapeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public ParticleSystemShapeType shapeType { get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetShapeType(ParticleSystem system);
            public float randomDirectionAmount { get { return GetRandomDirectionAmount(m_ParticleSystem); } set { SetRandomDirectionAmount(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRandomDirectionAmount(ParticleSystem system);
            public float sphericalDirectionAmount { get { return GetSphericalDirectionAmount(m_ParticleSystem); } set { SetSphericalDirectionAmount(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSphericalDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSphericalDirectionAmount(ParticleSystem system);
            public bool alignToDirection { get { return GetAlignToDirection(m_ParticleSystem); } set { SetAlignToDirection(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAlignToDirection(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetAlignToDirection(ParticleSystem system);
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadius(ParticleSystem system);
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAngle(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAngle(ParticleSystem system);
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLength(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLength(ParticleSystem system);
            public Vector3 box { get { Vector3 v; INTERNAL_CALL_GetBox(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBox(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetBox(ParticleSystem system, out Vector3 value);
            public ParticleSystemMeshShapeType meshShapeType { get { return (ParticleSystemMeshShapeType)GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshShapeType(ParticleSystem system);
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMesh(ParticleSystem system, Mesh value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Mesh GetMesh(ParticleSystem system);
            public MeshRenderer meshRenderer { get { return GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshRenderer(ParticleSystem system, MeshRenderer value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern MeshRenderer GetMeshRenderer(ParticleSystem system);
            public SkinnedMeshRenderer skinnedMeshRenderer { get { return GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSkinnedMeshRenderer(ParticleSystem system, SkinnedMeshRenderer value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern SkinnedMeshRenderer GetSkinnedMeshRenderer(ParticleSystem system);
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshMaterialIndex(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshMaterialIndex(ParticleSystem system);
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshMaterialIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshMaterialIndex(ParticleSystem system);
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshColors(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshColors(ParticleSystem system);
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNormalOffset(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetNormalOffset(ParticleSystem system);
            public float meshScale { get { return GetMeshScale(m_ParticleSystem); } set { SetMeshScale(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMeshScale(ParticleSystem system);
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArc(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetArc(ParticleSystem system);
        }
        public struct ColorOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxGradient color { get { MinMaxGradient g = new MinMaxGradient(); GetColor(m_ParticleSystem, ref g); return g; } set { SetColor(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
        }
        public struct ColorBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxGradient color { get { MinMaxGradient g = new MinMaxGradient(); GetColor(m_ParticleSystem, ref g); return g; } set { SetColor(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct SizeOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve size { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float sizeMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
        }
        public struct SizeBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve size { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float sizeMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct RotationOverLifetimeModule
        {
            ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
        }
        public struct RotationBySpeedModule
        {
            ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetX(ParticleSystem system, ref MinMaxCurve curve);
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetXMultiplier(ParticleSystem system);
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetY(ParticleSystem system, ref MinMaxCurve curve);
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetYMultiplier(ParticleSystem system);
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetZ(ParticleSystem system, ref MinMaxCurve curve);
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetZMultiplier(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }
        public struct NoiseModule
        {
            ParticleSystem m_ParticleSystem;
            internal NoiseModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSeparateAxes(ParticleSystem system);
            public MinMaxCurve strength { get { MinMaxCurve c = new MinMaxCurve(); GetStrengthX(m_ParticleSystem, ref c); return c; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStrengthX(ParticleSystem system, ref MinMaxCurve curve);
            public float strengthMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStrengthXMultiplier(ParticleSystem system);
            public MinMaxCurve strengthX { get { MinMaxCurve c = new MinMaxCurve(); GetStrengthX(m_ParticleSystem, ref c); return c; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            public float strengthXMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthY { get { MinMaxCurve c = new MinMaxCurve(); GetStrengthY(m_ParticleSystem, ref c); return c; } set { SetStrengthY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStrengthY(ParticleSystem system, ref MinMaxCurve curve);
            public float strengthYMultiplier { get { return GetStrengthYMultiplier(m_ParticleSystem); } set { SetStrengthYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStrengthYMultiplier(ParticleSystem system);
            public MinMaxCurve strengthZ { get { MinMaxCurve c = new MinMaxCurve(); GetStrengthZ(m_ParticleSystem, ref c); return c; } set { SetStrengthZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStrengthZ(ParticleSystem system, ref MinMaxCurve curve);
            public float strengthZMultiplier { get { return GetStrengthZMultiplier(m_ParticleSystem); } set { SetStrengthZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStrengthZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStrengthZMultiplier(ParticleSystem system);
            public float frequency { get { return GetFrequency(m_ParticleSystem); } set { SetFrequency(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrequency(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFrequency(ParticleSystem system);
            public bool damping { get { return GetDamping(m_ParticleSystem); } set { SetDamping(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDamping(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetDamping(ParticleSystem system);
            public int octaveCount { get { return GetOctaveCount(m_ParticleSystem); } set { SetOctaveCount(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOctaveCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOctaveCount(ParticleSystem system);
            public float octaveMultiplier { get { return GetOctaveMultiplier(m_ParticleSystem); } set { SetOctaveMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOctaveMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetOctaveMultiplier(ParticleSystem system);
            public float octaveScale { get { return GetOctaveScale(m_ParticleSystem); } set { SetOctaveScale(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOctaveScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetOctaveScale(ParticleSystem system);
            public ParticleSystemNoiseQuality quality { get { return (ParticleSystemNoiseQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetQuality(ParticleSystem system);
            public MinMaxCurve scrollSpeed { get { MinMaxCurve c = new MinMaxCurve(); GetScrollSpeed(m_ParticleSystem, ref c); return c; } set { SetScrollSpeed(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScrollSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetScrollSpeed(ParticleSystem system, ref MinMaxCurve curve);
            public float scrollSpeedMultiplier { get { return GetScrollSpeedMultiplier(m_ParticleSystem); } set { SetScrollSpeedMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScrollSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetScrollSpeedMultiplier(ParticleSystem system);
            public bool remapEnabled { get { return GetRemapEnabled(m_ParticleSystem); } set { SetRemapEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRemapEnabled(ParticleSystem system);
            public MinMaxCurve remap { get { MinMaxCurve c = new MinMaxCurve(); GetRemapX(m_ParticleSystem, ref c); return c; } set { SetRemapX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRemapX(ParticleSystem system, ref MinMaxCurve curve);
            public float remapMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRemapXMultiplier(ParticleSystem system);
            public MinMaxCurve remapX { get { MinMaxCurve c = new MinMaxCurve(); GetRemapX(m_ParticleSystem, ref c); return c; } set { SetRemapX(m_ParticleSystem, ref value); } }
            public float remapXMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapY { get { MinMaxCurve c = new MinMaxCurve(); GetRemapY(m_ParticleSystem, ref c); return c; } set { SetRemapY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRemapY(ParticleSystem system, ref MinMaxCurve curve);
            public float remapYMultiplier { get { return GetRemapYMultiplier(m_ParticleSystem); } set { SetRemapYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRemapYMultiplier(ParticleSystem system);
            public MinMaxCurve remapZ { get { MinMaxCurve c = new MinMaxCurve(); GetRemapZ(m_ParticleSystem, ref c); return c; } set { SetRemapZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRemapZ(ParticleSystem system, ref MinMaxCurve curve);
            // Draws the noise field of the present settings into the texture (its whole size, grey, one strip per axis with separate axes).
            public void GeneratePreviewTexture(Texture2D texture) { GeneratePreviewTexture(m_ParticleSystem, texture); }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GeneratePreviewTexture(ParticleSystem system, Texture2D texture);
            public float remapZMultiplier { get { return GetRemapZMultiplier(m_ParticleSystem); } set { SetRemapZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemapZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRemapZMultiplier(ParticleSystem system);
        }
        public struct CollisionModule
        {
            ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            public ParticleSystemCollisionType type { get { return (ParticleSystemCollisionType)GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetType(ParticleSystem system);
            public ParticleSystemCollisionMode mode { get { return (ParticleSystemCollisionMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            public MinMaxCurve dampen { get { MinMaxCurve c = new MinMaxCurve(); GetDampen(m_ParticleSystem, ref c); return c; } set { SetDampen(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDampen(ParticleSystem system, ref MinMaxCurve curve);
            public float dampenMultiplier { get { return GetDampenMultiplier(m_ParticleSystem); } set { SetDampenMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDampenMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDampenMultiplier(ParticleSystem system);
            public MinMaxCurve bounce { get { MinMaxCurve c = new MinMaxCurve(); GetBounce(m_ParticleSystem, ref c); return c; } set { SetBounce(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetBounce(ParticleSystem system, ref MinMaxCurve curve);
            public float bounceMultiplier { get { return GetBounceMultiplier(m_ParticleSystem); } set { SetBounceMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBounceMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetBounceMultiplier(ParticleSystem system);
            public MinMaxCurve lifetimeLoss { get { MinMaxCurve c = new MinMaxCurve(); GetLifetimeLoss(m_ParticleSystem, ref c); return c; } set { SetLifetimeLoss(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetimeLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetLifetimeLoss(ParticleSystem system, ref MinMaxCurve curve);
            public float lifetimeLossMultiplier { get { return GetLifetimeLossMultiplier(m_ParticleSystem); } set { SetLifetimeLossMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetimeLossMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLifetimeLossMultiplier(ParticleSystem system);
            public float minKillSpeed { get { return GetMinKillSpeed(m_ParticleSystem); } set { SetMinKillSpeed(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMinKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMinKillSpeed(ParticleSystem system);
            public float maxKillSpeed { get { return GetMaxKillSpeed(m_ParticleSystem); } set { SetMaxKillSpeed(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMaxKillSpeed(ParticleSystem system);
            public bool enableDynamicColliders { get { return GetEnableDynamicColliders(m_ParticleSystem); } set { SetEnableDynamicColliders(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnableDynamicColliders(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnableDynamicColliders(ParticleSystem system);
            public bool enableInteriorCollisions { get { return GetEnableInteriorCollisions(m_ParticleSystem); } set { SetEnableInteriorCollisions(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnableInteriorCollisions(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnableInteriorCollisions(ParticleSystem system);
            public int maxCollisionShapes { get { return GetMaxCollisionShapes(m_ParticleSystem); } set { SetMaxCollisionShapes(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxCollisionShapes(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxCollisionShapes(ParticleSystem system);
            public ParticleSystemCollisionQuality quality { get { return (ParticleSystemCollisionQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetQuality(ParticleSystem system);
            public float voxelSize { get { return GetVoxelSize(m_ParticleSystem); } set { SetVoxelSize(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetVoxelSize(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetVoxelSize(ParticleSystem system);
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusScale(ParticleSystem system);
            public bool sendCollisionMessages { get { return GetUsesCollisionMessages(m_ParticleSystem); } set { SetUsesCollisionMessages(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUsesCollisionMessages(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUsesCollisionMessages(ParticleSystem system);
            public LayerMask collidesWith { get { LayerMask m = new LayerMask(); m.value = GetCollidesWith(m_ParticleSystem); return m; } set { SetCollidesWith(m_ParticleSystem, value.value); } }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollidesWith(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCollidesWith(ParticleSystem system);
            public int maxPlaneCount { get { return GetMaxPlaneCount(m_ParticleSystem); } }
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlane(ParticleSystem system, int index, Transform transform);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Transform GetPlane(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxPlaneCount(ParticleSystem system);
        }

    }

    public sealed class ParticleSystemRenderer : Renderer
    {
        public extern ParticleSystemRenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSortMode sortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lengthScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float velocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float cameraVelocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float normalDirection { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemRenderSpace alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sortingFudge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float minParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material trailMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 pivot { get { Vector3 v; INTERNAL_get_pivot(out v); return v; } set { INTERNAL_set_pivot(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pivot(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pivot(ref Vector3 value);
        public int meshCount { get { return Internal_GetMeshCount(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetMeshCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetMeshes(Mesh[] meshes);
        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, -1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMeshes(Mesh[] meshes, int size);
        public void EnableVertexStreams(ParticleSystemVertexStreams streams) { Internal_SetVertexStreams(streams, true); }
        public void DisableVertexStreams(ParticleSystemVertexStreams streams) { Internal_SetVertexStreams(streams, false); }
        public ParticleSystemVertexStreams GetEnabledVertexStreams(ParticleSystemVertexStreams streams) { return Internal_GetEnabledVertexStreams(streams); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetVertexStreams(ParticleSystemVertexStreams streams, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] extern ParticleSystemVertexStreams Internal_GetEnabledVertexStreams(ParticleSystemVertexStreams streams);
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
