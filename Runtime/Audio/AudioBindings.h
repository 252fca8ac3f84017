#pragma once
// The audio module's internal calls: TavloEngine.AudioSource and TavloEngine.AudioClip. Main thread
// (the runtime calls them from scripts).
void ExportAudioBindings();
// The built-in filters' calls and the listener's velocity update mode.
void ExportAudioFilterBindings();
// TavloEngine.Microphone: devices and recordings.
void ExportMicrophoneBindings();
// TavloEngine.Audio.AudioMixer, AudioMixerSnapshot and AudioMixerGroup.
void ExportAudioMixerBindings();
void ExportAudioMixerSnapshotBindings();
void ExportAudioMixerGroupBindings();
// The audio players', playables' and clip instances' exporters, which register nothing.
void ExportAudioPlayerBindings();
void ExportAudioPlayableBindings();
void ExportAudioClipInstanceBindings();
