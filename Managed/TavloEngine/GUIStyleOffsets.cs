using System;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // A style's margin and padding as the layout reads them. The getters hand out copies (a change
    // to the copy reaches the style only when it is assigned back), since an offset object owns and
    // frees its record and the style's own records live inside the style.
    public sealed partial class GUIStyle
    {
        const int kBorder = 0, kMargin = 1, kPadding = 2, kOverflow = 3;

        public RectOffset border { get { return ReadOffset(kBorder); } set { WriteOffset(kBorder, value); } }
        public RectOffset margin { get { return ReadOffset(kMargin); } set { WriteOffset(kMargin, value); } }
        public RectOffset padding { get { return ReadOffset(kPadding); } set { WriteOffset(kPadding, value); } }
        public RectOffset overflow { get { return ReadOffset(kOverflow); } set { WriteOffset(kOverflow, value); } }

        // Left, right, top and bottom of one of the style's four offsets.
        internal void GetOffset(int index, out int left, out int right, out int top, out int bottom)
        {
            IntPtr ptr;
            INTERNAL_CALL_GetRectOffsetPtr(this, index, out ptr);
            left = Marshal.ReadInt32(ptr, 0);
            right = Marshal.ReadInt32(ptr, 4);
            top = Marshal.ReadInt32(ptr, 8);
            bottom = Marshal.ReadInt32(ptr, 12);
            GC.KeepAlive(this);
        }
        internal void GetMargin(out int left, out int right, out int top, out int bottom) { GetOffset(kMargin, out left, out right, out top, out bottom); }
        internal void GetPadding(out int left, out int right, out int top, out int bottom) { GetOffset(kPadding, out left, out right, out top, out bottom); }

        RectOffset ReadOffset(int index)
        {
            int left, right, top, bottom;
            GetOffset(index, out left, out right, out top, out bottom);
            return new RectOffset(left, right, top, bottom);
        }

        void WriteOffset(int index, RectOffset value)
        {
            if (value == null)
                value = new RectOffset();
            int left = value.left, right = value.right, top = value.top, bottom = value.bottom;
            IntPtr ptr;
            INTERNAL_CALL_GetRectOffsetPtr(this, index, out ptr);
            Marshal.WriteInt32(ptr, 0, left);
            Marshal.WriteInt32(ptr, 4, right);
            Marshal.WriteInt32(ptr, 8, top);
            Marshal.WriteInt32(ptr, 12, bottom);
            GC.KeepAlive(this);
        }
    }
}
