using TavloEngine;

namespace PlayerScripts
{
    // The legacy particle sheet game's script: sorted billboards on a 2 x 2 sheet, ten particles
    // emitted at fixed places, each given the life fraction of its frame; cleared in frame 20.
    public class LegacyParticleSheetDriver : MonoBehaviour
    {
        // The life left that shows each frame of four: trunc(4 x (1 - left)).
        static readonly float[] kLifeLeft = { 1.0f, 0.7f, 0.45f, 0.2f };
        static readonly Vector3[] kPlaces = {
            new Vector3(-3.5f, 1, 0), new Vector3(-2.5f, 1, 0), new Vector3(-1.5f, 1, 0), new Vector3(-0.5f, 1, 0),
            new Vector3(0.5f, 1, 0), new Vector3(1.5f, 1, 0), new Vector3(2.5f, 1, 0), new Vector3(3.5f, 1, 0),
            new Vector3(0, -1.2f, -1), new Vector3(0, -2.1f, 2) };
        static readonly float[] kSizes = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 2.0f };
        static readonly int[] kFrames = { 0, 1, 2, 3, 0, 1, 2, 3, 1, 2 };
        const float kEnergy = 100.0f;

        void Start()
        {
            ParticleRenderer r = GetComponent<ParticleRenderer>();
            r.particleRenderMode = ParticleRenderMode.SortedBillboard;
            r.uvAnimationXTile = 2;
            r.uvAnimationYTile = 2;
            r.uvAnimationCycles = 1.0f;
            ParticleEmitter e = GetComponent<ParticleEmitter>();
            Color white;
            white.r = white.g = white.b = white.a = 1.0f;
            for (int i = 0; i < kPlaces.Length; ++i)
                e.Emit(kPlaces[i], Vector3.zero, kSizes[i], kEnergy, white);
            Particle[] particles = e.particles;
            for (int i = 0; i < particles.Length; ++i)
                particles[i].energy = kEnergy * kLifeLeft[kFrames[i]];
            e.particles = particles;
            Debug.Log(name + " emitted " + e.particleCount + " particles, sheet " + r.uvTiles.Length + " tiles");
        }

        void Update()
        {
            if (Time.frameCount != 20)
                return;
            ParticleEmitter e = GetComponent<ParticleEmitter>();
            e.ClearParticles();
            Debug.Log(name + " cleared, " + e.particleCount + " left");
        }
    }
}
