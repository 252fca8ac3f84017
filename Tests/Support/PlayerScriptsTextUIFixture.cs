// Player scripts of the text and UI games: labels, the font atlas, canvases and overlays.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // An orange label in the built-in font at 32 pixels whose text follows a counter: "Count: 0",
    // and one more every fourth update; each change is logged with its frame.
    public class CounterLabel : MonoBehaviour
    {
        CanvasLabel m_Label;
        int m_Updates, m_Count;

        void Start()
        {
            Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 32);
            Color orange; orange.r = 1; orange.g = 0.6f; orange.b = 0; orange.a = 1;
            m_Label.color = orange;
            Show();
        }

        void Update()
        {
            if (++m_Updates % 4 != 0)
                return;
            ++m_Count;
            Show();
        }

        void Show()
        {
            m_Label.text = "Count: " + m_Count;
            Debug.Log("CounterLabel shows " + m_Label.text + " at frame " + Time.frameCount);
        }
    }

    // On its fifth update asks the built-in font for some 280 characters at 48 pixels, more than
    // its atlas holds: the atlas grows and is rebuilt, which it logs with the frame.
    public class AtlasFiller : MonoBehaviour
    {
        int m_Updates;

        void Start() { Font.textureRebuilt += OnRebuilt; }
        void OnDestroy() { Font.textureRebuilt -= OnRebuilt; }
        void OnRebuilt(Font font) { Debug.Log("AtlasFiller saw " + font.name + " rebuilt at frame " + Time.frameCount); }

        void Update()
        {
            if (++m_Updates != 5)
                return;
            System.Text.StringBuilder text = new System.Text.StringBuilder();
            for (char c = '!'; c <= '~'; ++c)
                text.Append(c);
            for (char c = (char)0xC0; c <= (char)0x17F; ++c)
                text.Append(c);
            Resources.GetBuiltinResource<Font>("Arial.ttf").RequestCharactersInTexture(text.ToString(), 48);
            Debug.Log("AtlasFiller asked for " + text.Length + " characters at frame " + Time.frameCount);
        }
    }

    // Shows its game object's name as rich text in the built-in font at 24 pixels, white.
    public class MarkupLabel : MonoBehaviour
    {
        CanvasLabel m_Label;

        void Start()
        {
            Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 24);
            m_Label.richText = true;
            m_Label.text = name;
            Debug.Log("MarkupLabel shows " + name + " at frame " + Time.frameCount);
        }
    }

    // A canvas element filled through the canvas renderer's calls: a white square over its
    // rectangle, its four corners joined into two triangles' vertices (CreateUIVertexStream) and split
    // into the mesh's streams (SplitUIVertexStreams). By its name: "Faded" sits under a canvas group
    // of alpha 0.5; "Doubled" has alpha 0.5 and is drawn a second time after its children; "Clipped"
    // is red and clipped to its left half until its third update; "Hidden" is red and culled. Each
    // says its places in the canvas on its second update.
    public class CanvasCallsElement : MonoBehaviour
    {
        CanvasRenderer m_Renderer;
        int m_Updates;

        static UIVertex Corner(float x, float y)
        {
            UIVertex v = new UIVertex();
            v.position = new Vector3(x, y, 0);
            v.color.r = 255; v.color.g = 255; v.color.b = 255; v.color.a = 255;
            return v;
        }

        static Color Colour(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        void Start()
        {
            m_Renderer = GetComponent<CanvasRenderer>();
            RectTransform rect = GetComponent<RectTransform>();
            float hw = rect.rect.m_Width * 0.5f, hh = rect.rect.m_Height * 0.5f;
            System.Collections.Generic.List<UIVertex> corners = new System.Collections.Generic.List<UIVertex>();
            corners.Add(Corner(-hw, -hh)); corners.Add(Corner(-hw, hh)); corners.Add(Corner(hw, hh)); corners.Add(Corner(hw, -hh));
            System.Collections.Generic.List<Vector3> positions = new System.Collections.Generic.List<Vector3>();
            System.Collections.Generic.List<Color32> colors = new System.Collections.Generic.List<Color32>();
            System.Collections.Generic.List<Vector2> uv0 = new System.Collections.Generic.List<Vector2>();
            System.Collections.Generic.List<Vector2> uv1 = new System.Collections.Generic.List<Vector2>();
            System.Collections.Generic.List<Vector3> normals = new System.Collections.Generic.List<Vector3>();
            System.Collections.Generic.List<Vector4> tangents = new System.Collections.Generic.List<Vector4>();
            System.Collections.Generic.List<int> indices = new System.Collections.Generic.List<int>();
            CanvasRenderer.SplitUIVertexStreams(corners, positions, colors, uv0, uv1, normals, tangents, indices);
            System.Collections.Generic.List<UIVertex> triangles = new System.Collections.Generic.List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(triangles, positions, colors, uv0, uv1, normals, tangents,
                new System.Collections.Generic.List<int>(new int[] { 0, 1, 2, 2, 3, 0 }));
            CanvasRenderer.SplitUIVertexStreams(triangles, positions, colors, uv0, uv1, normals, tangents, indices);
            Mesh mesh = new Mesh();
            mesh.SetVertices(positions);
            mesh.SetColors(colors);
            mesh.triangles = indices.ToArray();
            m_Renderer.SetMesh(mesh);
            m_Renderer.materialCount = 1;
            m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            if (name == "Faded")
            {
                m_Renderer.SetColor(Colour(1, 1, 1, 1));
                gameObject.AddComponent<CanvasGroup>().alpha = 0.5f;
            }
            else if (name == "Doubled")
            {
                m_Renderer.SetColor(Colour(1, 1, 1, 1));
                m_Renderer.SetAlpha(0.5f);
                m_Renderer.hasPopInstruction = true;
                m_Renderer.popMaterialCount = 1;
                m_Renderer.SetPopMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            }
            else
            {
                m_Renderer.SetColor(Colour(1, 0, 0, 1));
                if (name == "Clipped")
                {
                    Vector3 p = transform.localPosition;
                    Rect left; left.m_XMin = p.x - hw; left.m_YMin = p.y - hh; left.m_Width = hw; left.m_Height = 2 * hh;
                    m_Renderer.EnableRectClipping(left);
                }
                if (name == "Hidden")
                    m_Renderer.cull = true;
            }
        }

        void Update()
        {
            ++m_Updates;
            if (m_Updates == 2)
                Debug.Log("CanvasCalls " + name + " relative " + m_Renderer.relativeDepth + " absolute " + m_Renderer.absoluteDepth
                    + " alpha " + m_Renderer.GetAlpha() + " clipping " + m_Renderer.hasRectClipping + " culled " + m_Renderer.cull
                    + " second draw " + m_Renderer.hasPopInstruction + " moved " + m_Renderer.hasMoved);
            if (m_Updates == 3 && name == "Clipped")
            {
                m_Renderer.DisableRectClipping();
                Debug.Log("CanvasCalls Clipped stops clipping at frame " + Time.frameCount);
            }
        }
    }

    // Says what its canvas reports to scripts on its second update.
    public class CanvasCallsCanvas : MonoBehaviour
    {
        int m_Updates;

        void Update()
        {
            if (++m_Updates != 2)
                return;
            Canvas canvas = GetComponent<Canvas>();
            Rect pixels = canvas.pixelRect;
            Debug.Log("CanvasCalls canvas mode " + (int)canvas.renderMode + " root " + canvas.isRootCanvas + " order " + canvas.renderOrder
                + " pixels " + pixels.m_Width + "x" + pixels.m_Height + " scale " + canvas.scaleFactor + " layer " + canvas.sortingLayerName
                + " same root " + (canvas.rootCanvas == canvas));
        }
    }

    // Shows its game object's name at 24 pixels, white: in a dynamic font of the machine's
    // monospaced family made by the script when the name starts with "Mono", else in the built-in
    // font.
    public class OSFontLabel : MonoBehaviour
    {
        CanvasLabel m_Label;

        void Start()
        {
            Font font = name.StartsWith("Mono") ? Font.CreateDynamicFontFromOSFont("DejaVu Sans Mono", 24)
                                                : Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 24);
            m_Label.text = "iiiiii";
            Debug.Log("OSFontLabel " + name + " in " + font.name + " dynamic " + font.dynamic + " size " + font.fontSize);
        }
    }

    // In frame 3, logs which GUI element its camera's GUI layer finds at the overlay game's overlay
    // centre (256, 192 of a 320 x 240 screen) and at (20, 20), where nothing lies.
    public class OverlayHitTester : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 3)
                return;
            GUILayer layer = GetComponent<GUILayer>();
            foreach (Vector3 point in new Vector3[] { new Vector3(256, 192, 0), new Vector3(20, 20, 0) })
            {
                GUIElement hit = layer.HitTest(point);
                Debug.Log("HitTest at " + point.x + "," + point.y + " names " + (hit != null ? hit.name : "nothing"));
            }
        }
    }

    // On the GUI text of the text components game: in Start it recolours both texts through their
    // script calls (the text mesh red, given channels out of range; the GUI text cyan, its text
    // "IUG"), reads the values back, and lays a two-line text out with a TextGenerator, reading its
    // characters and lines into lists and arrays; every result is logged on one line.
    public class TextComponentsScripter : MonoBehaviour
    {
        static string Bytes(Color c)
        {
            return (int)(c.r * 255.0f + 0.5f) + " " + (int)(c.g * 255.0f + 0.5f) + " " + (int)(c.b * 255.0f + 0.5f) +
                   " " + (int)(c.a * 255.0f + 0.5f);
        }

        void Start()
        {
            TextMesh mesh = GameObject.Find("Text Mesh").GetComponent<TextMesh>();
            GUIText gui = GetComponent<GUIText>();
            Color odd = new Color();
            odd.r = 1.5f; odd.g = -0.2f; odd.b = 0.5f; odd.a = 1.0f;
            mesh.color = odd;
            string oddBytes = Bytes(mesh.color);
            Color red = new Color();
            red.r = 1.0f; red.a = 1.0f;
            mesh.color = red;
            mesh.text = mesh.text;
            mesh.characterSize = mesh.characterSize * 1.0f;
            Debug.Log("TextMesh text " + mesh.text + " color " + oddBytes + " then " + Bytes(mesh.color) + " anchor " +
                      mesh.anchor + " alignment " + mesh.alignment + " size " + mesh.fontSize + " font " +
                      mesh.font.name + " rich " + mesh.richText);

            Color cyan = new Color();
            cyan.g = 1.0f; cyan.b = 1.0f; cyan.a = 1.0f;
            gui.color = cyan;
            gui.text = "IUG";
            Vector2 offset = new Vector2();
            offset.x = 2.0f; offset.y = -1.0f;
            gui.pixelOffset = offset;
            gui.tabSize = 8.0f;
            Material first = gui.material;
            Material second = gui.material;
            Debug.Log("GUIText text " + gui.text + " color " + Bytes(gui.color) + " offset " + gui.pixelOffset.x + " " +
                      gui.pixelOffset.y + " tab " + gui.tabSize + " material " + first.name + " kept " +
                      (first == second) + " font " + gui.font.name);

            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = gui.font;
            settings.color = cyan;
            settings.fontSize = 16;
            settings.lineSpacing = 1.0f;
            settings.scaleFactor = 1.0f;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.generationExtents.x = 200.0f;
            settings.generationExtents.y = 100.0f;
            generator.Populate("ab\ncd", settings);
            System.Collections.Generic.List<UICharInfo> characters = new System.Collections.Generic.List<UICharInfo>();
            generator.GetCharacters(characters);
            System.Collections.Generic.List<UILineInfo> lines = new System.Collections.Generic.List<UILineInfo>(8);
            generator.GetLines(lines);
            UILineInfo[] lineArray = generator.GetLinesArray();
            System.Collections.Generic.List<UIVertex> vertices = new System.Collections.Generic.List<UIVertex>();
            generator.GetVertices(vertices);
            string nullList = "none";
            try { generator.GetLines(null); }
            catch (System.ArgumentException e) { nullList = e.Message; }
            Rect extents = generator.rectExtents;
            Debug.Log("TextGenerator characters " + characters.Count + " " + generator.GetCharactersArray().Length +
                      " lines " + lines.Count + " " + lineArray.Length + " second line from " +
                      lineArray[1].startCharIdx + " below " + (lineArray[1].topY < lineArray[0].topY) + " c after a " +
                      (characters[1].cursorPos.x > characters[0].cursorPos.x) + " vertices " + vertices.Count + " " +
                      generator.vertexCount + " extents " + extents.m_Width + " " + extents.m_Height + " null list " +
                      nullList);
            generator.Dispose();
        }
    }
}
