// The navigation surface game's script: on its first frame it reads the walkable surface as
// triangles (both ways a script can), sums their area, casts a ray at the wall and sets the
// avoidance prediction time, good and bad; it logs what it found for the test to check against the
// baked mesh.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    public class NavSurfaceProbe : MonoBehaviour
    {
        static float Area(Vector3[] vertices, int[] indices)
        {
            double sum = 0;
            for (int t = 0; t + 2 < indices.Length; t += 3)
            {
                Vector3 a = vertices[indices[t]], b = vertices[indices[t + 1]], c = vertices[indices[t + 2]];
                sum += 0.5 * Vector3.Cross(b - a, c - a).magnitude;
            }
            return (float)sum;
        }

        void Start()
        {
            NavMeshTriangulation surface = NavMesh.CalculateTriangulation();
            Debug.Log(string.Format("Surface {0} triangles {1} vertices {2} areas area {3:F3}",
                surface.indices.Length / 3, surface.vertices.Length, surface.areas.Length,
                Area(surface.vertices, surface.indices)));
            Vector3[] vertices;
            int[] indices;
#pragma warning disable 618
            NavMesh.Triangulate(out vertices, out indices);
#pragma warning restore 618
            Debug.Log(string.Format("Surface again {0} triangles area {1:F3}", indices.Length / 3, Area(vertices, indices)));
            NavMeshHit hit;
            bool blocked = NavMesh.Raycast(new Vector3(5.0f, 0.0f, 2.5f), new Vector3(15.0f, 0.0f, 2.5f), out hit, NavMesh.AllAreas);
            Debug.Log(string.Format("Ray blocked {0} at {1:F4} {2:F4} {3:F4} normal {4:F4} {5:F4} {6:F4} distance {7:F4}",
                blocked, hit.position.x, hit.position.y, hit.position.z, hit.normal.x, hit.normal.y, hit.normal.z,
                hit.distance));
            NavMesh.avoidancePredictionTime = 1.25f;
            Debug.Log(string.Format("Prediction time {0:F2}", NavMesh.avoidancePredictionTime));
            NavMesh.avoidancePredictionTime = -1.0f;
            float negative = NavMesh.avoidancePredictionTime;
            NavMesh.avoidancePredictionTime = float.NaN;
            Debug.Log(string.Format("Prediction time negative {0:F2} NaN {1:F2}", negative, NavMesh.avoidancePredictionTime));
        }
    }
}
