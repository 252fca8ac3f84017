#pragma once
// Camera-independent coordinate set-ups of the graphics device. Main thread.

// Screen pixels as coordinates: the viewport becomes the whole screen (the screen manager's size,
// rounded), the projection an orthographic one from (0, 0) at the lower left to the screen size,
// near -1 and far 100, and the view the identity. The world matrix is left as it is. Nothing
// without a graphics device or a screen manager.
void SetupPixelCorrectCoordinates();
