using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public sealed class ComputeShader : Object
    {
        ComputeShader() {}

        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetKernelThreadGroupSizes(int kernelIndex, out uint x, out uint y, out uint z);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int nameID, float val);
        public void SetFloat(string name, float val) { SetFloat(Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetInt(int nameID, int val);
        public void SetInt(string name, int val) { SetInt(Shader.PropertyToID(name), val); }
        public void SetBool(int nameID, bool val) { SetInt(nameID, val ? 1 : 0); }
        public void SetBool(string name, bool val) { SetInt(Shader.PropertyToID(name), val ? 1 : 0); }
        public void SetVector(int nameID, Vector4 val) { INTERNAL_CALL_SetVector(this, nameID, ref val); }
        public void SetVector(string name, Vector4 val) { SetVector(Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetVector(ComputeShader self, int nameID, ref Vector4 val);
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(Shader.PropertyToID(name), values); }
        public void SetFloats(int nameID, params float[] values) { Internal_SetFloats(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetFloats(int nameID, float[] values);
        public void SetInts(string name, params int[] values) { Internal_SetInts(Shader.PropertyToID(name), values); }
        public void SetInts(int nameID, params int[] values) { Internal_SetInts(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetInts(int nameID, int[] values);

        // The identifier overloads come first: lookups by name and parameter count find them.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int kernelIndex, int nameID, Texture texture);
        public void SetTexture(int kernelIndex, string name, Texture texture) { SetTexture(kernelIndex, Shader.PropertyToID(name), texture); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTextureFromGlobal(int kernelIndex, int nameID, int globalTextureNameID);
        public void SetTextureFromGlobal(int kernelIndex, string name, string globalTextureName)
        {
            SetTextureFromGlobal(kernelIndex, Shader.PropertyToID(name), Shader.PropertyToID(globalTextureName));
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int kernelIndex, int nameID, ComputeBuffer buffer);
        public void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer) { SetBuffer(kernelIndex, Shader.PropertyToID(name), buffer); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer) { DispatchIndirect(kernelIndex, argsBuffer, 0u); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset) { Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset);
    }
}
