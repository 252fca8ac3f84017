#pragma once
// The internal calls of TavloEngine.MovieTexture, registered with the audio module's. Main thread.
void ExportMovieTextureBindings();
