// The shape emitters game's reporter: in frame 20 it reads the particles of its own cone emitter
// and of the box-edges emitter and logs how many of them lie within their shapes.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class ShapeBoundsReporter : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 20)
                return;
            Report("Cone", GetComponent<ParticleSystem>(), true);
            GameObject edges = GameObject.Find("Edges");
            if (edges != null)
                Report("Edges", edges.GetComponent<ParticleSystem>(), false);
        }

        // Positions are local to each emitter: the cone's base disc (outside its small inner
        // floor), the outline of the box's square.
        static bool Inside(Vector3 p, bool cone)
        {
            if (Math.Abs(p.z) > 1e-4)
                return false;
            if (cone)
            {
                double r = Math.Sqrt(p.x * p.x + p.y * p.y);
                return r >= 0.07 && r <= 1.0001;
            }
            bool onSide = Math.Abs(Math.Abs(p.x) - 1.0) < 1e-4 || Math.Abs(Math.Abs(p.y) - 1.0) < 1e-4;
            return onSide && Math.Abs(p.x) <= 1.0001 && Math.Abs(p.y) <= 1.0001;
        }

        static void Report(string what, ParticleSystem system, bool cone)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[2000];
            int count = system.GetParticles(particles);
            int inside = 0;
            for (int i = 0; i < count; ++i)
                if (Inside(particles[i].position, cone))
                    ++inside;
            Debug.Log("Shape bounds " + what + " " + inside + " of " + count + " inside");
        }
    }
}
