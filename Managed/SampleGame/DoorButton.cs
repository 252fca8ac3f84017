using TavloEngine;

namespace SampleGame
{
    // The button in the lower right corner: a teal square over its canvas element's rectangle; a
    // click of the left button inside it opens the door, also before the crate comes to rest, and
    // the next shuts it again.
    public class DoorButton : MonoBehaviour
    {
        Door m_Door;

        static Vector3 Corner(float x, float y) { Vector3 v; v.x = x; v.y = y; v.z = 0; return v; }

        void Start()
        {
            GameObject door = GameObject.Find("Door");
            if (door != null)
                m_Door = door.GetComponent<Door>();
            CanvasRenderer canvasRenderer = GetComponent<CanvasRenderer>();
            RectTransform rect = GetComponent<RectTransform>();
            if (canvasRenderer == null || rect == null)
                return;
            float halfWidth = rect.rect.m_Width * 0.5f, halfHeight = rect.rect.m_Height * 0.5f;
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                Corner(-halfWidth, -halfHeight), Corner(-halfWidth, halfHeight),
                Corner(halfWidth, halfHeight), Corner(halfWidth, -halfHeight) };
            mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
            canvasRenderer.SetMesh(mesh);
            canvasRenderer.materialCount = 1;
            canvasRenderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            Color teal; teal.r = 0.2f; teal.g = 0.5f; teal.b = 0.5f; teal.a = 1;
            canvasRenderer.SetColor(teal);
        }

        void Update()
        {
            if (!Input.GetMouseButtonDown(0))
                return;
            Vector3 mouse = Input.mousePosition;
            Vector2 point;
            point.x = mouse.x;
            point.y = mouse.y;
            if (!RectTransformUtility.RectangleContainsScreenPoint(GetComponent<RectTransform>(), point))
                return;
            Debug.Log("Door button pressed at frame " + Time.frameCount);
            if (m_Door != null)
                m_Door.Toggle();
        }
    }
}
