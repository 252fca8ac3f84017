using System;
using System.Runtime.CompilerServices;

namespace TavloEngine.Audio
{
    public enum AudioMixerUpdateMode { Normal = 0, UnscaledTime = 1 }

    // A mixer asset: its groups form a tree under the master group, its snapshots are stored sets
    // of its values, and its exposed parameters can be set from scripts over what the snapshots say.
    public class AudioMixer : Object
    {
        internal AudioMixer() {}

        // The group of another mixer this one plays into (null: straight to the output).
        public extern AudioMixerGroup outputAudioMixerGroup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The groups whose path ("Master/Music") holds the sub-path, a group before its children.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerGroup[] FindMatchingGroups(string subPath);

        // Null when no snapshot has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);

        // Blends towards the snapshots by their weights over timeToReach seconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);

        public extern AudioMixerUpdateMode updateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);

        // The parameter follows the snapshots again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    // One stored set of a mixer's values.
    public class AudioMixerSnapshot : Object
    {
        internal AudioMixerSnapshot() {}

        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }

    // A node of a mixer's group tree; audio sources play into one.
    public class AudioMixerGroup : Object
    {
        internal AudioMixerGroup() {}

        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
