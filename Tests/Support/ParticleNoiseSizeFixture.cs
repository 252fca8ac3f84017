// The noise and size game's script: two particle systems it makes and sets up itself. "Sized" moves
// its particles in straight lines and scales them by a hump over their life and a ramp of their
// speed; "Stirred" lets a three-dimensional noise field push its particles about. On frames 15 and
// 30 it logs every particle (place, velocity, life and the current size it reads); on frame 30 it
// draws Stirred's noise field into a texture, and from frame 31 on asks again every frame with a
// quality out of range.
using TavloEngine;

namespace PlayerScripts
{
    public class ParticleNoiseSizeGame : MonoBehaviour
    {
        public const int kCount = 8;
        ParticleSystem m_Sized;
        ParticleSystem m_Stirred;
        Texture2D m_Preview;

        static Keyframe Key(float time, float value)
        {
            Keyframe k = new Keyframe();
            k.m_Time = time;
            k.m_Value = value;
            return k;
        }

        static ParticleSystem MakeSystem(string name)
        {
            GameObject go = new GameObject(name);
            ParticleSystem system = go.AddComponent<ParticleSystem>();
            system.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
            system.useAutoRandomSeed = false;
            system.randomSeed = 4321;
            ParticleSystem.EmissionModule emission = system.emission;
            emission.enabled = false;
            ParticleSystem.ShapeModule shape = system.shape;
            shape.enabled = false;
            ParticleSystem.MainModule main = system.main;
            main.gravityModifier = 0.0f;
            return system;
        }

        static void EmitRow(ParticleSystem system)
        {
            for (int i = 0; i < kCount; ++i)
            {
                ParticleSystem.EmitParams given = new ParticleSystem.EmitParams();
                given.position = new Vector3(0.5f * i - 2.0f, 0.0f, 0.0f);
                given.velocity = new Vector3(0.0f, 0.5f * i, 0.25f);
                given.startSize = 0.5f + 0.125f * i;
                given.startLifetime = 2.0f + 0.25f * i;
                given.randomSeed = (uint)(100 + 17 * i);
                system.Emit(given, 1);
            }
        }

        void Start()
        {
            m_Sized = MakeSystem("Sized");
            ParticleSystem.SizeOverLifetimeModule overLifetime = m_Sized.sizeOverLifetime;
            overLifetime.enabled = true;
            overLifetime.size = new ParticleSystem.MinMaxCurve(1.0f, new AnimationCurve(Key(0.0f, 0.2f), Key(0.37f, 1.7f), Key(1.0f, 0.1f)));
            ParticleSystem.SizeBySpeedModule bySpeed = m_Sized.sizeBySpeed;
            bySpeed.enabled = true;
            bySpeed.size = new ParticleSystem.MinMaxCurve(2.0f, new AnimationCurve(Key(0.0f, 0.5f), Key(1.0f, 1.5f)));
            Vector2 range;
            range.x = 0.5f;
            range.y = 3.0f;
            bySpeed.range = range;
            m_Sized.Play();
            EmitRow(m_Sized);

            m_Stirred = MakeSystem("Stirred");
            ParticleSystem.NoiseModule noise = m_Stirred.noise;
            noise.enabled = true;
            noise.quality = ParticleSystemNoiseQuality.High;
            noise.strength = 1.5f;
            noise.frequency = 0.8f;
            noise.octaveCount = 2;
            noise.damping = false;
            noise.scrollSpeed = 0.3f;
            m_Stirred.Play();
            EmitRow(m_Stirred);
        }

        void Update()
        {
            int frame = Time.frameCount;
            if (frame == 15 || frame == 30)
            {
                Say(m_Sized, frame);
                Say(m_Stirred, frame);
            }
            ParticleSystem.NoiseModule noise = m_Stirred.noise;
            if (frame == 30)
            {
                m_Preview = new Texture2D(32, 32);
                noise.GeneratePreviewTexture(m_Preview);
                Debug.Log("NoiseSize preview drawn " + m_Preview.width + " x " + m_Preview.height);
                noise.quality = (ParticleSystemNoiseQuality)7;
            }
            else if (frame > 30)
                noise.GeneratePreviewTexture(m_Preview);
        }

        static string R(float v)
        {
            return v.ToString("R");
        }

        static void Say(ParticleSystem system, int frame)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[kCount];
            int count = system.GetParticles(particles);
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem.Particle p = particles[i];
                Vector3 at = p.position, v = p.velocity, size = p.GetCurrentSize3D(system);
                Debug.Log("NoiseSize " + system.name + " frame " + frame + " particle " + i + " seed " + p.randomSeed +
                          " at " + R(at.x) + " " + R(at.y) + " " + R(at.z) + " velocity " + R(v.x) + " " + R(v.y) + " " +
                          R(v.z) + " life " + R(p.remainingLifetime) + " of " + R(p.startLifetime) + " size " +
                          R(size.x) + " " + R(size.y) + " " + R(size.z) + " start " + R(p.startSize) + " one " +
                          R(p.GetCurrentSize(system)));
            }
        }
    }
}
