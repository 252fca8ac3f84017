// The particle scripts game's emitter: five particles emitted at given places, their colours given
// by setting them back, and what the system holds read back later, each logged.
using TavloEngine;

namespace PlayerScripts
{
    public class ParticleScriptsEmitter : MonoBehaviour
    {
        static readonly Vector3[] kPlaces = {
            new Vector3(0.5f, 0.0f, 0.0f), new Vector3(1.0f, 0.6f, 0.0f), new Vector3(1.5f, 0.0f, 0.0f),
            new Vector3(1.0f, -0.6f, 0.0f), new Vector3(2.0f, 0.9f, 0.0f) };
        static readonly Color32[] kColours = {
            Rgba(255, 0, 255, 255), Rgba(0, 255, 255, 255), Rgba(255, 255, 0, 255),
            Rgba(0, 0, 255, 255), Rgba(255, 128, 64, 255) };

        static Color32 Rgba(byte r, byte g, byte b, byte a)
        {
            Color32 c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        void Start()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            for (int i = 0; i < kPlaces.Length; ++i)
            {
                ParticleSystem.EmitParams given = new ParticleSystem.EmitParams();
                given.position = kPlaces[i];
                given.velocity = Vector3.zero;
                given.startSize = 0.3f;
                given.startLifetime = 30.0f;
                given.startColor = Rgba(128, 128, 128, 255);
                system.Emit(given, 1);
            }
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[kPlaces.Length];
            int count = system.GetParticles(particles);
            for (int i = 0; i < count; ++i)
                particles[i].startColor = kColours[i];
            system.SetParticles(particles, count);
            Say("set", particles, count);
        }

        void Update()
        {
            if (Time.frameCount != 20)
                return;
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[8];
            Say("read", particles, GetComponent<ParticleSystem>().GetParticles(particles));
        }

        void Say(string what, ParticleSystem.Particle[] particles, int count)
        {
            Debug.Log(name + " " + what + " " + count + " particles");
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = particles[i].position;
                Color32 c = particles[i].startColor;
                Debug.Log(name + " " + what + " " + i + " at " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " " +
                          p.z.ToString("F2") + " colour " + c.r + " " + c.g + " " + c.b + " " + c.a);
            }
        }
    }
}
