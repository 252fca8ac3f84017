using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 }
    public enum TextAnchor { UpperLeft = 0, UpperCenter = 1, UpperRight = 2, MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5, LowerLeft = 6, LowerCenter = 7, LowerRight = 8 }
    public enum HorizontalWrapMode { Wrap = 0, Overflow = 1 }
    public enum VerticalWrapMode { Truncate = 0, Overflow = 1 }
    public enum TextAlignment { Left = 0, Center = 1, Right = 2 }

    // A font asset: a dynamic font rasterises the characters texts ask for into its texture.
    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }
        // A dynamic font of the machine's families, tried in order, at size pixels.
        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateFont(Font self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);
        public extern CharacterInfo[] characterInfo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int ascent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasCharacter(char c);
        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);
        public extern string[] fontNames { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetOSInstalledFontNames();
        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);

        // Called by the engine once its texture was rebuilt: every glyph placement before is void.
        static void InvokeTextureRebuilt_Internal(Font font)
        {
            if (textureRebuilt != null)
                textureRebuilt(font);
        }
    }

    // One glyph of a font: where it lies in the font's texture and beside the pen, and its advance.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
    }

    // One vertex of UI geometry, as the text generator gives it and canvas elements draw it.
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;
    }

    // Where a character's cursor lies after a population, and its advance.
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // A laid-out line: its first character, its height and the y of its top.
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays text out in a font: four vertices per character (and four for the end of the text),
    // y up, placed in the extents rectangle by the anchor and relative to the pivot.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose(); }
        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Dispose_cpp();
                m_Ptr = IntPtr.Zero;
            }
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            if (settings.font == null)
                throw new ArgumentNullException("settings.font");
            uint error;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref settings.color, settings.fontSize,
                settings.scaleFactor, settings.lineSpacing, (int)settings.fontStyle, settings.richText,
                settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                (int)settings.verticalOverflow, (int)settings.horizontalOverflow, settings.updateBounds,
                (int)settings.textAnchor, settings.generationExtents.x, settings.generationExtents.y,
                settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds, settings.alignByGeometry, out error);
        }

        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UILineInfo[] GetLinesArray();
        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }
        public IList<UIVertex> verts { get { List<UIVertex> list = new List<UIVertex>(); GetVertices(list); return list; } }
        public IList<UICharInfo> characters { get { List<UICharInfo> list = new List<UICharInfo>(); GetCharacters(list); return list; } }
        public IList<UILineInfo> lines { get { List<UILineInfo> list = new List<UILineInfo>(); GetLines(list); return list; } }
        public Rect rectExtents { get { Rect r; INTERNAL_get_rectExtents(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rectExtents(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinesInternal(object lines);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Dispose_cpp();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self,
            string str, Font font, ref Color color, int fontSize, float scaleFactor, float lineSpacing, int style,
            bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
            int horizontalOverflow, bool updateBounds, int anchor, float extentsX, float extentsY, float pivotX,
            float pivotY, bool generateOutOfBounds, bool alignByGeometry, out uint error);
    }
}

namespace TavloEngine
{
    // Text shown in the scene through the game object's mesh renderer; a changed value rebuilds it.
    public sealed class TextMesh : Component
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float offsetZ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float characterSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);
    }

    // Text drawn over every camera with a GUI layer; what a script sets shows in the next draw.
    public sealed class GUIText : GUIElement
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The element's own copy of its material, made on the first read.
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 pixelOffset
        {
            get { Vector2 value; Internal_GetPixelOffset(out value); return value; }
            set { INTERNAL_CALL_Internal_SetPixelOffset(this, ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetPixelOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetPixelOffset(GUIText self, ref Vector2 value);
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);
    }

    // Text on a canvas element: the element's renderer shows the text laid out by a TextGenerator
    // in the font's texture, in the default canvas material, from the top left of the element's
    // rectangle and wrapped at its width; with richText its markup tags style what they enclose.
    // Setting text, color or richText lays it out again (an unchanged value does nothing); a rebuilt
    // font texture does too.
    public sealed class CanvasLabel
    {
        readonly CanvasRenderer m_Renderer;
        readonly Font m_Font;
        readonly int m_FontSize;
        readonly TextGenerator m_Generator = new TextGenerator();
        readonly Mesh m_Mesh = new Mesh();
        string m_Text = "";
        Color m_Color;
        bool m_RichText;

        // fontSize in pixels (0: the font's own).
        public CanvasLabel(CanvasRenderer renderer, Font font, int fontSize)
        {
            if (renderer == null) throw new ArgumentNullException("renderer");
            if (font == null) throw new ArgumentNullException("font");
            m_Renderer = renderer;
            m_Font = font;
            m_FontSize = fontSize;
            m_Color.r = m_Color.g = m_Color.b = m_Color.a = 1;
            m_Renderer.materialCount = 1;
            m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            Font.textureRebuilt += OnTextureRebuilt;
            Rebuild();
        }

        public string text
        {
            get { return m_Text; }
            set { string t = value ?? ""; if (t == m_Text) return; m_Text = t; Rebuild(); }
        }

        public Color color
        {
            get { return m_Color; }
            set
            {
                if (value.r == m_Color.r && value.g == m_Color.g && value.b == m_Color.b && value.a == m_Color.a) return;
                m_Color = value;
                Rebuild();
            }
        }

        public bool richText
        {
            get { return m_RichText; }
            set { if (value == m_RichText) return; m_RichText = value; Rebuild(); }
        }

        void OnTextureRebuilt(Font font)
        {
            if (font == m_Font)
                Rebuild();
        }

        void Rebuild()
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = m_Font;
            settings.color = m_Color;
            settings.fontSize = m_FontSize;
            settings.lineSpacing = 1;
            settings.scaleFactor = 1;
            settings.richText = m_RichText;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.horizontalOverflow = HorizontalWrapMode.Wrap;
            RectTransform rect = m_Renderer.GetComponent<RectTransform>();
            if (rect != null)
            {
                Rect r = rect.rect;
                settings.generationExtents.x = r.m_Width;
                settings.generationExtents.y = r.m_Height;
                settings.pivot = rect.pivot;
            }
            m_Generator.Populate(m_Text, settings);
            UIVertex[] vertices = m_Generator.GetVerticesArray();
            int quads = vertices.Length / 4;
            Vector3[] positions = new Vector3[quads * 4];
            Color32[] colors = new Color32[quads * 4];
            Vector2[] uvs = new Vector2[quads * 4];
            int[] triangles = new int[quads * 6];
            for (int i = 0; i < quads * 4; ++i)
            {
                positions[i] = vertices[i].position;
                colors[i] = vertices[i].color;
                uvs[i] = vertices[i].uv0;
            }
            for (int q = 0; q < quads; ++q)
            {
                int b = q * 4;
                triangles[q * 6] = b; triangles[q * 6 + 1] = b + 1; triangles[q * 6 + 2] = b + 2;
                triangles[q * 6 + 3] = b + 2; triangles[q * 6 + 4] = b + 3; triangles[q * 6 + 5] = b;
            }
            m_Mesh.Clear();
            m_Mesh.vertices = positions;
            m_Mesh.colors32 = colors;
            m_Mesh.uv = uvs;
            m_Mesh.triangles = triangles;
            // The glyphs' texture: rebuilt with the atlas, so asked for each time.
            Material material = m_Font.material;
            if (material != null)
                m_Renderer.SetTexture(material.GetTexture(Shader.PropertyToID("_MainTex")));
            m_Renderer.SetMesh(m_Mesh);
        }
    }
}
