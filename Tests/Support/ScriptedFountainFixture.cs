// The scripted fountain game's script: in frame 10 it sets its system's emission rate, a burst, a
// cone shape, a red start colour gradient and the renderer's stretched mode, and logs what it reads
// back; it counts the collision events its particles make and logs the total in frame 100.
using System.Collections.Generic;
using TavloEngine;

namespace PlayerScripts
{
    public class ScriptedFountain : MonoBehaviour
    {
        const int kSetFrame = 10;
        const int kReportFrame = 100;
        readonly List<ParticleCollisionEvent> m_Events = new List<ParticleCollisionEvent>();
        int m_Total;

        void OnParticleCollision(GameObject other)
        {
            m_Total += GetComponent<ParticleSystem>().GetCollisionEvents(other, m_Events);
        }

        void Update()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (Time.frameCount == kReportFrame)
                Debug.Log("Fountain events " + m_Total);
            if (Time.frameCount != kSetFrame)
                return;

            ParticleSystem.EmissionModule emission = system.emission;
            emission.rateOverTime = 50.0f;
            emission.SetBursts(new ParticleSystem.Burst[] { new ParticleSystem.Burst(0.5f, 10) });

            ParticleSystem.ShapeModule shape = system.shape;
            shape.enabled = true;
            shape.shapeType = ParticleSystemShapeType.Cone;
            shape.angle = 5.0f;
            shape.radius = 0.01f;

            Color opaqueRed = new Color();
            opaqueRed.r = 1.0f;
            opaqueRed.a = 1.0f;
            Gradient red = new Gradient();
            red.SetKeys(new GradientColorKey[] { new GradientColorKey(opaqueRed, 0.0f), new GradientColorKey(opaqueRed, 1.0f) },
                        new GradientAlphaKey[] { new GradientAlphaKey(1.0f, 0.0f), new GradientAlphaKey(1.0f, 1.0f) });
            ParticleSystem.MainModule main = system.main;
            main.startColor = new ParticleSystem.MinMaxGradient(red);

            ParticleSystemRenderer renderer = GetComponent<ParticleSystemRenderer>();
            renderer.renderMode = ParticleSystemRenderMode.Stretch;

            ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[4];
            int burstCount = emission.GetBursts(bursts);
            Color middle = main.startColor.gradient.Evaluate(0.5f);
            Debug.Log("Fountain set rate " + emission.rateOverTime.constant + " bursts " + burstCount + " at " + bursts[0].time +
                      " count " + bursts[0].minCount + " shape " + shape.shapeType + " angle " + shape.angle + " colour " +
                      main.startColor.mode + " " + middle.r + "," + middle.g + "," + middle.b + " mode " + renderer.renderMode);
        }
    }
}
