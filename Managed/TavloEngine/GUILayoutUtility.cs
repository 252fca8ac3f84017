using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // One laid-out item: a control, a space or a group. Sizes are in points; the margins are the
    // item's style's, kept free around it.
    internal class GUILayoutEntry
    {
        public const float kMaxSize = 100000;
        public float minWidth, maxWidth, minHeight, maxHeight;
        public bool stretchWidth, stretchHeight;
        // Sizes fixed by the script's options: kept whatever room the group has.
        public bool fixedWidth, fixedHeight;
        public int marginLeft, marginRight, marginTop, marginBottom;
        public Rect rect;

        public GUILayoutEntry(float width, float height, bool stretchWidth, bool stretchHeight)
        {
            minWidth = maxWidth = width;
            minHeight = maxHeight = height;
            this.stretchWidth = stretchWidth;
            this.stretchHeight = stretchHeight;
        }

        // Negative margins from a script's style would overlap neighbours: they count as none; huge
        // ones as the largest size.
        public void SetMargins(GUIStyle style)
        {
            if (style == null)
                return;
            int l, r, t, b;
            style.GetMargin(out l, out r, out t, out b);
            marginLeft = Clamp(l);
            marginRight = Clamp(r);
            marginTop = Clamp(t);
            marginBottom = Clamp(b);
        }

        protected static int Clamp(int offset) { return Math.Max(0, Math.Min(offset, (int)kMaxSize)); }

        public void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                float v = option.value;
                if (float.IsNaN(v) || v < 0)
                    v = 0;
                // Infinite sizes would make the sums of the layout infinite and their differences NaN.
                if (v > kMaxSize)
                    v = kMaxSize;
                switch (option.type)
                {
                case GUILayoutOption.Type.Width: minWidth = maxWidth = v; fixedWidth = true; stretchWidth = false; break;
                case GUILayoutOption.Type.Height: minHeight = maxHeight = v; fixedHeight = true; stretchHeight = false; break;
                case GUILayoutOption.Type.MinWidth: minWidth = v; if (maxWidth < v) maxWidth = v; break;
                case GUILayoutOption.Type.MaxWidth: maxWidth = v; if (minWidth > v) minWidth = v; fixedWidth = true; break;
                case GUILayoutOption.Type.MinHeight: minHeight = v; if (maxHeight < v) maxHeight = v; break;
                case GUILayoutOption.Type.MaxHeight: maxHeight = v; if (minHeight > v) minHeight = v; fixedHeight = true; break;
                case GUILayoutOption.Type.ExpandWidth: stretchWidth = option.value != 0; break;
                case GUILayoutOption.Type.ExpandHeight: stretchHeight = option.value != 0; break;
                }
            }
        }

        public virtual void CalcWidth() {}
        public virtual void CalcHeight() {}
        public virtual void SetHorizontal(float x, float width) { rect.m_XMin = x; rect.m_Width = Fit(width, minWidth, maxWidth, stretchWidth && !fixedWidth); }
        public virtual void SetVertical(float y, float height) { rect.m_YMin = y; rect.m_Height = Fit(height, minHeight, maxHeight, stretchHeight && !fixedHeight); }

        // A stretching item takes all the room it gets, never less than its minimum; any other
        // keeps its preferred (maximum) size when there is room and shrinks to its minimum when not.
        protected static float Fit(float room, float min, float max, bool stretch)
        {
            if (stretch)
                return room > min ? room : min;
            float size = room < max ? room : max;
            return size > min ? size : min;
        }
    }

    // A scroll view's place in its group; the layout pass also decides which scroll bars it shows.
    internal sealed class GUIScrollViewEntry : GUILayoutEntry
    {
        public bool horizontalBar, verticalBar;
        public GUIScrollViewEntry() : base(0, 0, true, true) {}
    }

    // Items one after another, top to bottom (vertical) or left to right. Neighbours are apart by the
    // larger of their facing margins and never less than the spacing; a group drawn with a style
    // keeps its style's padding free inside its edges.
    internal class GUILayoutGroup : GUILayoutEntry
    {
        public const float kSpacing = 4;
        public readonly bool isVertical;
        public readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public int cursor;
        public GUIStyle style;
        public int padLeft, padRight, padTop, padBottom;

        public GUILayoutGroup(bool vertical) : base(0, 0, true, false) { isVertical = vertical; }

        public void SetStyle(GUIStyle groupStyle)
        {
            style = groupStyle;
            if (groupStyle == null)
                return;
            SetMargins(groupStyle);
            int l, r, t, b;
            groupStyle.GetPadding(out l, out r, out t, out b);
            padLeft = Clamp(l);
            padRight = Clamp(r);
            padTop = Clamp(t);
            padBottom = Clamp(b);
        }

        static float Lead(GUILayoutEntry e, bool horizontal) { return horizontal ? e.marginLeft : e.marginTop; }
        static float Trail(GUILayoutEntry e, bool horizontal) { return horizontal ? e.marginRight : e.marginBottom; }
        float Gap(int i, bool horizontal)
        {
            return Math.Max(kSpacing, Math.Max(Trail(entries[i - 1], horizontal), Lead(entries[i], horizontal)));
        }

        // What the items' sizes leave along the group's axis: margins at the ends, gaps between.
        float AxisExtras(bool horizontal)
        {
            int n = entries.Count;
            if (n == 0)
                return 0;
            float extras = Lead(entries[0], horizontal) + Trail(entries[n - 1], horizontal);
            for (int i = 1; i < n; i++)
                extras += Gap(i, horizontal);
            return extras;
        }

        public override void CalcWidth()
        {
            float min = 0, max = 0;
            bool stretch = false;
            foreach (GUILayoutEntry e in entries)
            {
                e.CalcWidth();
                stretch |= e.stretchWidth;
                if (isVertical)
                {
                    float m = e.marginLeft + e.marginRight;
                    min = Math.Max(min, e.minWidth + m);
                    max = Math.Max(max, e.maxWidth + m);
                }
                else
                {
                    min += e.minWidth;
                    max += e.maxWidth;
                }
            }
            float extras = (isVertical ? 0 : AxisExtras(true)) + padLeft + padRight;
            if (!fixedWidth)
            {
                minWidth = min + extras;
                maxWidth = max + extras;
                stretchWidth = stretch || isVertical;
            }
        }

        public override void CalcHeight()
        {
            float min = 0, max = 0;
            bool stretch = false;
            foreach (GUILayoutEntry e in entries)
            {
                e.CalcHeight();
                stretch |= e.stretchHeight;
                if (isVertical)
                {
                    min += e.minHeight;
                    max += e.maxHeight;
                }
                else
                {
                    float m = e.marginTop + e.marginBottom;
                    min = Math.Max(min, e.minHeight + m);
                    max = Math.Max(max, e.maxHeight + m);
                }
            }
            float extras = (isVertical ? AxisExtras(false) : 0) + padTop + padBottom;
            if (!fixedHeight)
            {
                minHeight = min + extras;
                maxHeight = max + extras;
                stretchHeight = stretch;
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            float inner = rect.m_XMin + padLeft;
            float room = rect.m_Width - padLeft - padRight;
            if (isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                    e.SetHorizontal(inner + e.marginLeft, room - e.marginLeft - e.marginRight);
                return;
            }
            float[] sizes = Distribute(room - AxisExtras(true), true);
            float at = inner;
            for (int i = 0; i < entries.Count; i++)
            {
                at += i == 0 ? entries[0].marginLeft : Gap(i, true);
                entries[i].SetHorizontal(at, sizes[i]);
                at += entries[i].rect.m_Width;
            }
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            float inner = rect.m_YMin + padTop;
            float room = rect.m_Height - padTop - padBottom;
            if (!isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                    e.SetVertical(inner + e.marginTop, room - e.marginTop - e.marginBottom);
                return;
            }
            float[] sizes = Distribute(room - AxisExtras(false), false);
            float at = inner;
            for (int i = 0; i < entries.Count; i++)
            {
                at += i == 0 ? entries[0].marginTop : Gap(i, false);
                entries[i].SetVertical(at, sizes[i]);
                at += entries[i].rect.m_Height;
            }
        }
        // Room along the group's axis: every item gets its minimum; what is left first brings the
        // items toward their preferred sizes (in proportion to what each lacks), and what is still
        // left is shared equally by the stretching items.
        float[] Distribute(float room, bool horizontal)
        {
            int n = entries.Count;
            float[] sizes = new float[n];
            float used = 0, lacking = 0;
            int stretching = 0;
            for (int i = 0; i < n; i++)
            {
                GUILayoutEntry e = entries[i];
                sizes[i] = horizontal ? e.minWidth : e.minHeight;
                used += sizes[i];
                lacking += (horizontal ? e.maxWidth : e.maxHeight) - sizes[i];
                if (horizontal ? e.stretchWidth && !e.fixedWidth : e.stretchHeight && !e.fixedHeight)
                    stretching++;
            }
            float left = room - used;
            if (left <= 0)
                return sizes;
            float grow = lacking > 0 ? Math.Min(1, left / lacking) : 0;
            for (int i = 0; i < n; i++)
            {
                GUILayoutEntry e = entries[i];
                float add = ((horizontal ? e.maxWidth : e.maxHeight) - sizes[i]) * grow;
                sizes[i] += add;
                left -= add;
            }
            if (left > 0 && stretching > 0)
            {
                float share = left / stretching;
                for (int i = 0; i < n; i++)
                {
                    GUILayoutEntry e = entries[i];
                    if (horizontal ? e.stretchWidth && !e.fixedWidth : e.stretchHeight && !e.fixedHeight)
                        sizes[i] += share;
                }
            }
            return sizes;
        }
    }

    // Where automatic layout keeps its groups between the layout pass and the event that follows,
    // per script and per window, and the window rectangles as the window code holds them.
    public class GUILayoutUtility
    {
        // One script's (or window's) layout: the trees recorded in the layout pass, each laid out
        // in its own rectangle (the screen, an area or the window), and the groups open now.
        internal sealed class LayoutCache
        {
            public readonly List<GUILayoutGroup> roots = new List<GUILayoutGroup>();
            public readonly List<Rect> rootRects = new List<Rect>();
            // The scroll view each root is the contents of (null for the screen, an area, a window).
            public readonly List<GUILayoutEntry> rootOwners = new List<GUILayoutEntry>();
            public int rootCursor;
            public readonly Stack<GUILayoutGroup> open = new Stack<GUILayoutGroup>();
            public int areasOpen;
            public bool reportedMismatch;
            // The script pass that used it last, and whether that was a layout pass (the event pass
            // after it reads what it laid out).
            public long lastPass;
            public bool awaitingEvent;
        }

        // Layouts of scripts or windows that are gone are let go when the layouts held have doubled
        // since the last time: those not used since then, unless an event pass still has to read
        // them (kept one round longer). A script that only stopped its GUI loses nothing by it,
        // since it lays out afresh in its next layout pass. Script passes are counted to tell what
        // was used since.
        sealed class PruneMarks
        {
            public long lastPrune, pruneBefore;
            public int heldAfterPrune;
        }

        static long s_Passes;
        const int kLayoutsHeldWithoutPruning = 16;
        static readonly Dictionary<int, LayoutCache> s_Scripts = new Dictionary<int, LayoutCache>();
        static readonly PruneMarks s_ScriptMarks = new PruneMarks();
        // Windows persist by identifier on each display: the same identifier on two displays is two
        // windows. Their layouts are let go as the scripts' are, since the engine destroys a window
        // that a layout pass does not declare and runs every live one in each pass.
        static readonly Dictionary<long, LayoutCache> s_Windows = new Dictionary<long, LayoutCache>();
        static readonly PruneMarks s_WindowMarks = new PruneMarks();

        // The key's layout, made when it has none (after letting go of the stale ones), marked as
        // used by this pass.
        static LayoutCache UseLayout<TKey>(Dictionary<TKey, LayoutCache> held, PruneMarks marks, TKey key)
        {
            LayoutCache cache;
            if (!held.TryGetValue(key, out cache))
            {
                Prune(held, marks);
                cache = new LayoutCache();
                held[key] = cache;
            }
            cache.lastPass = s_Passes;
            cache.awaitingEvent = isLayoutPass;
            return cache;
        }

        static void Prune<TKey>(Dictionary<TKey, LayoutCache> held, PruneMarks marks)
        {
            if (held.Count < kLayoutsHeldWithoutPruning || held.Count < 2 * marks.heldAfterPrune)
                return;
            List<TKey> gone = new List<TKey>();
            foreach (KeyValuePair<TKey, LayoutCache> entry in held)
            {
                LayoutCache c = entry.Value;
                if ((c.lastPass <= marks.lastPrune && !c.awaitingEvent) || c.lastPass <= marks.pruneBefore)
                    gone.Add(entry.Key);
            }
            foreach (TKey key in gone)
                held.Remove(key);
            marks.pruneBefore = marks.lastPrune;
            marks.lastPrune = s_Passes;
            marks.heldAfterPrune = held.Count;
        }

        static LayoutCache s_Current;
        static readonly Stack<LayoutCache> s_Outer = new Stack<LayoutCache>();
        static bool s_Layouting;
        static Rect s_LastRect;

        // The rectangle of the item laid out last (empty in the layout pass, which places nothing).
        public static Rect GetLastRect() { return s_LastRect; }

        internal const string kMismatchError =
            "GUI Error: Invalid GUILayout state. Verify that all layout Begin/End calls match.";

        internal static bool isLayoutPass { get { return Event.current != null && Event.current.type == EventType.Layout; } }

        static void Start(LayoutCache cache, Rect rootRect)
        {
            s_Current = cache;
            cache.open.Clear();
            cache.areasOpen = 0;
            s_Layouting = isLayoutPass;
            if (s_Layouting)
            {
                cache.roots.Clear();
                cache.rootRects.Clear();
                cache.rootOwners.Clear();
                cache.open.Push(AddRoot(cache, rootRect, null));
            }
            else
            {
                cache.rootCursor = 0;
                cache.open.Push(NextRoot(cache));
            }
        }

        static GUILayoutGroup AddRoot(LayoutCache cache, Rect rect, GUILayoutEntry owner)
        {
            GUILayoutGroup root = new GUILayoutGroup(true);
            cache.roots.Add(root);
            cache.rootRects.Add(rect);
            cache.rootOwners.Add(owner);
            return root;
        }

        static GUILayoutGroup NextRoot(LayoutCache cache)
        {
            if (cache.rootCursor < cache.roots.Count)
            {
                GUILayoutGroup root = cache.roots[cache.rootCursor++];
                root.cursor = 0;
                return root;
            }
            Mismatch(cache);
            return new GUILayoutGroup(true);
        }

        static void Finish(LayoutCache cache)
        {
            bool balanced = cache.open.Count == 1 && cache.areasOpen == 0;
            while (cache.areasOpen > 0)
            {
                GUIClip.Pop();
                cache.areasOpen--;
            }
            cache.open.Clear();
            if (!balanced)
                Mismatch(cache);
            if (s_Layouting)
            {
                // A scroll view's contents come after the group holding the view, whose size is
                // then known: they take its width and as much height as they want.
                for (int i = 0; i < cache.roots.Count; i++)
                {
                    GUILayoutEntry owner = cache.rootOwners[i];
                    if (owner == null)
                    {
                        Layout(cache.roots[i], cache.rootRects[i]);
                        continue;
                    }
                    LayoutScrollContents(owner as GUIScrollViewEntry, cache.roots[i]);
                }
            }
        }

        internal const float kScrollbarSize = 15;

        // The contents take the view's width, or their least width when that is more (then a
        // horizontal bar shows), and as much height as they want (more than the view's: a vertical
        // bar shows, and takes its width from the contents). A bar takes room from the other
        // direction, which may call for the other bar.
        static void LayoutScrollContents(GUIScrollViewEntry view, GUILayoutGroup content)
        {
            float width = view != null ? view.rect.m_Width : 0, height = view != null ? view.rect.m_Height : 0;
            content.CalcWidth();
            bool horizontal = content.minWidth > width;
            content.SetHorizontal(0, Math.Max(width, content.minWidth));
            content.CalcHeight();
            bool vertical = content.maxHeight > height - (horizontal ? kScrollbarSize : 0);
            if (vertical)
            {
                float room = width - kScrollbarSize;
                horizontal |= content.minWidth > room;
                content.SetHorizontal(0, Math.Max(room, content.minWidth));
                content.CalcHeight();
            }
            content.SetVertical(0, content.maxHeight);
            if (view != null)
            {
                view.horizontalBar = horizontal;
                view.verticalBar = vertical;
            }
        }

        static void Layout(GUILayoutGroup root, Rect r)
        {
            root.CalcWidth();
            root.SetHorizontal(r.m_XMin, r.m_Width);
            root.CalcHeight();
            root.SetVertical(r.m_YMin, r.m_Height);
        }

        // Logged once per script or window: a script that does this does it every frame.
        static void Mismatch(LayoutCache cache)
        {
            if (cache.reportedMismatch)
                return;
            cache.reportedMismatch = true;
            Debug.LogError(kMismatchError);
        }

        internal static void BeginGUI(int instanceID, int useGUILayout)
        {
            GUI.ResetScrollViews();
            if (useGUILayout == 0)
            {
                s_Current = null;
                return;
            }
            s_Passes++;
            LayoutCache cache = UseLayout(s_Scripts, s_ScriptMarks, instanceID);
            s_Outer.Clear();
            // The whole of what the GUI may draw on: the screen, before any group.
            Rect screen = GUIClip.visibleRect;
            Start(cache, new Rect { m_XMin = 0, m_YMin = 0, m_Width = screen.m_Width, m_Height = screen.m_Height });
        }

        internal static void EndGUI(int layoutType)
        {
            if (s_Current != null)
                Finish(s_Current);
            s_Current = null;
            s_Outer.Clear();
        }

        // An exception left the script: its open groups and areas are closed without complaint.
        internal static void EndGUIFromException()
        {
            if (s_Current != null)
            {
                while (s_Current.areasOpen > 0)
                {
                    GUIClip.Pop();
                    s_Current.areasOpen--;
                }
                s_Current.open.Clear();
            }
            s_Current = null;
            s_Outer.Clear();
        }

        // A window's function lays out inside the window, in its own coordinates.
        internal static void BeginWindow(int windowID, float width, float height)
        {
            if (s_Current != null)
                s_Outer.Push(s_Current);
            s_Passes++;
            Event e = Event.current;
            long key = ((long)(e != null ? e.displayIndex : 0) << 32) | (uint)windowID;
            LayoutCache cache = UseLayout(s_Windows, s_WindowMarks, key);
            Start(cache, new Rect { m_XMin = 0, m_YMin = 0, m_Width = width, m_Height = height });
        }

        internal static void EndWindow()
        {
            if (s_Current != null)
                Finish(s_Current);
            s_Current = s_Outer.Count > 0 ? s_Outer.Pop() : null;
            s_Layouting = isLayoutPass;
        }

        static LayoutCache Current()
        {
            if (s_Current == null)
            {
                // Layout outside OnGUI, or in a script that turned automatic layout off.
                LayoutCache stray = new LayoutCache();
                stray.reportedMismatch = true;
                s_Current = stray;
                s_Layouting = isLayoutPass;
                stray.open.Push(AddRoot(stray, new Rect(), null));
            }
            if (s_Current.open.Count == 0)
            {
                Mismatch(s_Current);
                s_Current.open.Push(new GUILayoutGroup(true));
            }
            return s_Current;
        }

        internal static bool isOpenGroupVertical { get { return Current().open.Peek().isVertical; } }

        // The next item of the open group: recorded in the layout pass, its laid-out rectangle in
        // the events after it.
        internal static Rect GetRect(float width, float height, bool stretchWidth, bool stretchHeight, GUILayoutOption[] options)
        {
            return GetRect(width, height, stretchWidth, stretchHeight, null, options);
        }

        // The style, when given, keeps its margins free around the item.
        internal static Rect GetRect(float width, float height, bool stretchWidth, bool stretchHeight, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = Current();
            GUILayoutGroup group = cache.open.Peek();
            if (s_Layouting)
            {
                GUILayoutEntry e = new GUILayoutEntry(width, height, stretchWidth, stretchHeight);
                e.SetMargins(style);
                e.ApplyOptions(options);
                group.entries.Add(e);
                return s_LastRect = new Rect();
            }
            if (group.cursor < group.entries.Count && !(group.entries[group.cursor] is GUILayoutGroup))
                return s_LastRect = group.entries[group.cursor++].rect;
            Mismatch(cache);
            return s_LastRect = new Rect();
        }

        internal static void BeginGroup(bool vertical, GUILayoutOption[] options) { BeginGroup(vertical, null, options); }

        // A group with a style keeps its padding free inside and draws the style behind its items.
        internal static void BeginGroup(bool vertical, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = Current();
            GUILayoutGroup parent = cache.open.Peek();
            if (s_Layouting)
            {
                GUILayoutGroup g = new GUILayoutGroup(vertical);
                g.stretchWidth = vertical;
                g.SetStyle(style);
                g.ApplyOptions(options);
                parent.entries.Add(g);
                cache.open.Push(g);
                return;
            }
            GUILayoutGroup next = parent.cursor < parent.entries.Count ? parent.entries[parent.cursor] as GUILayoutGroup : null;
            if (next == null || next.isVertical != vertical)
            {
                Mismatch(cache);
                next = new GUILayoutGroup(vertical);
            }
            else
                parent.cursor++;
            next.cursor = 0;
            cache.open.Push(next);
            if (style != null && Event.current != null && Event.current.type == EventType.Repaint)
                style.Draw(next.rect, GUIContent.none, false, false, false, false);
        }

        internal static Rect EndGroup()
        {
            LayoutCache cache = Current();
            if (cache.open.Count <= 1)
            {
                Mismatch(cache);
                return new Rect();
            }
            return s_LastRect = cache.open.Pop().rect;
        }

        // An area is laid out on its own, in its own rectangle and coordinates.
        internal static void BeginArea(Rect screenRect)
        {
            LayoutCache cache = Current();
            GUIClip.Push(screenRect, new Vector2(), new Vector2(), false);
            cache.areasOpen++;
            if (s_Layouting)
            {
                cache.open.Push(AddRoot(cache, new Rect { m_XMin = 0, m_YMin = 0, m_Width = screenRect.m_Width, m_Height = screenRect.m_Height }, null));
            }
            else
                cache.open.Push(NextRoot(cache));
        }

        internal static void EndArea()
        {
            LayoutCache cache = Current();
            if (cache.areasOpen == 0 || cache.open.Count <= 1)
            {
                Mismatch(cache);
                return;
            }
            cache.open.Pop();
            cache.areasOpen--;
            GUIClip.Pop();
        }

        internal const float kScrollWheelStep = 20;

        // A view that takes the room its group gives it and shows its contents moved by the scroll
        // position. Where the contents do not fit, scroll bars along the right and bottom edges move
        // them, and the scroll wheel over the view scrolls; never past the contents' ends.
        internal static Vector2 BeginScrollView(Vector2 scroll, GUILayoutOption[] options)
        {
            LayoutCache cache = Current();
            GUILayoutGroup parent = cache.open.Peek();
            if (float.IsNaN(scroll.x) || float.IsInfinity(scroll.x))
                scroll.x = 0;
            if (float.IsNaN(scroll.y) || float.IsInfinity(scroll.y))
                scroll.y = 0;
            int horizontalID, verticalID;
            GUI.ScrollbarIDs(out horizontalID, out verticalID);
            if (s_Layouting)
            {
                GUIScrollViewEntry owner = new GUIScrollViewEntry();
                owner.ApplyOptions(options);
                parent.entries.Add(owner);
                GUIClip.Push(new Rect(), new Vector2(), new Vector2(), false);
                cache.areasOpen++;
                cache.open.Push(AddRoot(cache, new Rect(), owner));
                return scroll;
            }
            GUIScrollViewEntry entry = parent.cursor < parent.entries.Count ? parent.entries[parent.cursor] as GUIScrollViewEntry : null;
            Rect view = new Rect();
            if (entry != null)
            {
                view = entry.rect;
                parent.cursor++;
            }
            else
                Mismatch(cache);
            s_LastRect = view;
            GUILayoutGroup content = NextRoot(cache);
            bool hbar = entry != null && entry.horizontalBar, vbar = entry != null && entry.verticalBar;
            // What of the view shows the contents: the view less its bars.
            Rect clip = view;
            if (vbar)
                clip.m_Width = Math.Max(0, clip.m_Width - kScrollbarSize);
            if (hbar)
                clip.m_Height = Math.Max(0, clip.m_Height - kScrollbarSize);
            float maxX = Math.Max(0, content.rect.m_Width - clip.m_Width);
            float maxY = Math.Max(0, content.rect.m_Height - clip.m_Height);
            Event e = Event.current;
            if (e != null && e.type == EventType.ScrollWheel)
            {
                Vector2 mouse = e.mousePosition;
                Vector2 delta = e.delta;
                if (mouse.x >= view.m_XMin && mouse.x < view.m_XMin + view.m_Width && mouse.y >= view.m_YMin &&
                    mouse.y < view.m_YMin + view.m_Height && !float.IsNaN(delta.x) && !float.IsNaN(delta.y))
                {
                    scroll.x += delta.x * kScrollWheelStep;
                    scroll.y += delta.y * kScrollWheelStep;
                    e.Use();
                }
            }
            scroll.x = Math.Max(0, Math.Min(scroll.x, maxX));
            scroll.y = Math.Max(0, Math.Min(scroll.y, maxY));
            if (vbar)
            {
                Rect bar = new Rect { m_XMin = clip.m_XMin + clip.m_Width, m_YMin = view.m_YMin, m_Width = kScrollbarSize, m_Height = clip.m_Height };
                scroll.y = GUI.Scrollbar(verticalID, bar, scroll.y, clip.m_Height, 0, content.rect.m_Height, true);
            }
            if (hbar)
            {
                Rect bar = new Rect { m_XMin = view.m_XMin, m_YMin = clip.m_YMin + clip.m_Height, m_Width = clip.m_Width, m_Height = kScrollbarSize };
                scroll.x = GUI.Scrollbar(horizontalID, bar, scroll.x, clip.m_Width, 0, content.rect.m_Width, false);
            }
            GUIClip.Push(clip, new Vector2 { x = -scroll.x, y = -scroll.y }, new Vector2(), false);
            cache.areasOpen++;
            cache.open.Push(content);
            return scroll;
        }

        internal static void EndScrollView() { EndArea(); }

        internal static Rect GetWindowRect(int windowID)
        {
            Rect r;
            INTERNAL_CALL_Internal_GetWindowRect(windowID, out r);
            return r;
        }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds()
        {
            Rect r;
            INTERNAL_CALL_GetWindowsBounds(out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect r);
    }
}
