using TavloEngine;

namespace SampleGame
{
    // Gives its canvas element a square of kHalfSize pixels either side of its position, in the
    // default canvas material, coloured by its name ("Red", "Blue"); "Blue" turns green on its third
    // update, so the frame after shows the change. A click of the left button says whether it hit
    // the element's rectangle; "Red" ends the game after the first click. "Alpha" is red in the
    // canvas material that takes alpha from a second texture, here one texel of red 0.25.
    public class CanvasQuad : MonoBehaviour
    {
        public const float kHalfSize = 40.0f;
        CanvasRenderer m_Renderer;
        int m_Updates;

        static Vector3 Corner(float x, float y) { Vector3 v; v.x = x; v.y = y; v.z = 0; return v; }
        static Color Opaque(float r, float g, float b) { Color c; c.r = r; c.g = g; c.b = b; c.a = 1; return c; }

        void Start()
        {
            m_Renderer = GetComponent<CanvasRenderer>();
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                Corner(-kHalfSize, -kHalfSize), Corner(-kHalfSize, kHalfSize),
                Corner(kHalfSize, kHalfSize), Corner(kHalfSize, -kHalfSize) };
            mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
            m_Renderer.SetMesh(mesh);
            m_Renderer.materialCount = 1;
            if (name == "Alpha")
            {
                Texture2D alpha = new Texture2D(1, 1);
                Color quarter; quarter.r = 0.25f; quarter.g = 0; quarter.b = 0; quarter.a = 1;
                alpha.SetPixel(0, 0, quarter);
                alpha.Apply();
                Material etc1 = Canvas.GetETC1SupportedCanvasMaterial();
                m_Renderer.SetMaterial(etc1, 0);
                m_Renderer.SetAlphaTexture(alpha);
                m_Renderer.SetColor(Opaque(1, 0, 0));
                Debug.Log("CanvasQuad Alpha draws with " + etc1.shader.name);
            }
            else
            {
                m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
                m_Renderer.SetColor(name == "Red" ? Opaque(1, 0, 0) : Opaque(0, 0, 1));
            }
            Debug.Log("CanvasQuad " + name + " has " + m_Renderer.materialCount + " material");
        }

        void Update()
        {
            ++m_Updates;
            if (Input.GetMouseButtonDown(0))
            {
                Vector3 mouse = Input.mousePosition;
                Vector2 point;
                point.x = mouse.x;
                point.y = mouse.y;
                bool hit = RectTransformUtility.RectangleContainsScreenPoint(GetComponent<RectTransform>(), point);
                Debug.Log("CanvasQuad " + name + (hit ? " was clicked" : " was not clicked") + " at " + point.x + ", " + point.y);
                if (name == "Red")
                    Application.Quit();
            }
            if (name == "Blue" && m_Updates == 3)
            {
                m_Renderer.SetColor(Opaque(0, 1, 0));
                Debug.Log("CanvasQuad Blue turned green at frame " + Time.frameCount);
            }
        }
    }
}
