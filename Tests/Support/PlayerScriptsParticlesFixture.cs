// Player scripts of the particle games: counts, collisions, triggers and the module writers.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Adds a particle system to its object, empties it, emits a burst of 30 and says what scripts
    // read of it on frames 5 and 300 (its particles live 5 s); then stops it with clearing.
    public class ParticleCountLogger : MonoBehaviour
    {
        ParticleSystem m_System;
        int m_Frames;

        void Start()
        {
            m_System = gameObject.AddComponent<ParticleSystem>();
            m_System.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
            m_System.Play();
            m_System.Stop();
            m_System.Emit(30);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 5 || m_Frames == 300)
                Debug.Log("ParticleCountLogger frame " + m_Frames + ": " + m_System.particleCount + " particles, playing " + m_System.isPlaying);
        }
    }

    // Says how many particles the particle system on its object holds once game time has passed
    // 0.5, 1.5 and 2.5 seconds.
    public class ParticleCountAtTimes : MonoBehaviour
    {
        static readonly float[] s_Times = { 0.5f, 1.5f, 2.5f };
        ParticleSystem m_System;
        int m_Next;

        void Start()
        {
            m_System = GetComponent<ParticleSystem>();
        }

        void Update()
        {
            if (m_Next < s_Times.Length && Time.time >= s_Times[m_Next])
            {
                Debug.Log("ParticleCountAtTimes " + s_Times[m_Next].ToString("F1") + " s: " + m_System.particleCount + " particles");
                ++m_Next;
            }
        }
    }

    // Says which game object its particles first hit, and in which frame.
    public class ParticleCollisionLogger : MonoBehaviour
    {
        bool m_Told;

        void OnParticleCollision(GameObject other)
        {
            if (m_Told)
                return;
            m_Told = true;
            Debug.Log(name + " particles hit " + other.name + " in frame " + Time.frameCount);
        }
    }

    // Says how many of its particles entered a trigger, where along the emitter's axis the first one
    // was, and in which frame, the first time any do.
    public class ParticleTriggerLogger : MonoBehaviour
    {
        readonly System.Collections.Generic.List<ParticleSystem.Particle> m_Entered =
            new System.Collections.Generic.List<ParticleSystem.Particle>();
        bool m_Told;

        void OnParticleTrigger()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            int entered = system.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
            if (m_Told || entered == 0)
                return;
            m_Told = true;
            Debug.Log(name + " particles entered a trigger: " + entered + " (" + m_Entered.Count + " listed, at z " +
                      m_Entered[0].position.z.ToString("0.0") + ") in frame " + Time.frameCount);
        }
    }

    // Reads the events of its particles' first collision from inside the message: how many of them
    // the floor took, where and at what speed the first landed and what it hit.
    public class ParticleCollisionEventReader : MonoBehaviour
    {
        bool m_Told;

        void OnParticleCollision(GameObject other)
        {
            if (m_Told)
                return;
            m_Told = true;
            ParticleSystem ps = GetComponent<ParticleSystem>();
            var events = new System.Collections.Generic.List<ParticleCollisionEvent>();
            int n = ps.GetCollisionEvents(other, events);
            ParticleCollisionEvent[] array = new ParticleCollisionEvent[2];
            int m = ps.GetCollisionEvents(other, array);
            Debug.Log("Events " + n + " of " + ps.GetSafeCollisionEventSize() + " listed " + events.Count + " array " + m +
                      " at y " + events[0].intersection.y.ToString("F2") + " normal y " + events[0].normal.y.ToString("F2") +
                      " falling " + (events[0].velocity.y < 0.0f) + " hit " + events[0].colliderComponent.name +
                      " collider " + (events[0].collider == null ? "none" : events[0].collider.name));
        }
    }

    // Sets the velocity over lifetime of the particle system on its object from its script view (a
    // constant of 1, then its multiplier 2: 2 a second along x), logs what the view reads back, and
    // logs what a view it made itself says when written.
    public class ParticleModuleWriter : MonoBehaviour
    {
        void Awake()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            velocity.enabled = true;
            velocity.x = new ParticleSystem.MinMaxCurve(1.0f);
            velocity.xMultiplier = 2.0f;
            ParticleSystem.MinMaxCurve x = system.velocityOverLifetime.x;
            Debug.Log("ParticleModuleWriter x " + x.mode + " " + x.constant.ToString("F1") + " enabled " +
                      system.velocityOverLifetime.enabled);
            ParticleSystem.VelocityOverLifetimeModule own = new ParticleSystem.VelocityOverLifetimeModule();
            try
            {
                own.enabled = true;
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("ParticleModuleWriter own view: " + e.Message + "; reads " + own.enabled);
            }
        }
    }

    // Drives the main and emission modules through their views: green start colour, start size 1.5,
    // no bursts but 20 particles a second; logs what the views read back, then the count after 1 s.
    public class ParticleMainModuleWriter : MonoBehaviour
    {
        bool m_Logged;

        void Awake()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem.MainModule main = system.main;
            Color green = new Color();
            green.g = 1.0f;
            green.a = 1.0f;
            main.startColor = new ParticleSystem.MinMaxGradient(green);
            main.startSize = 1.5f;
            ParticleSystem.EmissionModule emission = system.emission;
            emission.SetBursts(new ParticleSystem.Burst[0]);
            emission.rateOverTime = 20.0f;
            Debug.Log("ParticleMainModuleWriter size " + system.main.startSizeMultiplier.ToString("F1") + " colour " +
                      system.main.startColor.mode + " rate " + emission.rateOverTime.constant.ToString("F1") +
                      " bursts " + emission.burstCount);
        }

        void Update()
        {
            if (m_Logged || Time.time < 1.0f)
                return;
            m_Logged = true;
            Debug.Log("ParticleMainModuleWriter count " + GetComponent<ParticleSystem>().particleCount);
        }
    }
}
