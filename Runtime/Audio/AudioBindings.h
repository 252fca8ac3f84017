#pragma once
// The audio module's internal calls: TavloEngine.AudioSource and TavloEngine.AudioClip. Main thread
// (the runtime calls them from scripts).
void ExportAudioBindings();
