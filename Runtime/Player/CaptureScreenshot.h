#pragma once
// The frame step of screenshot capture: writes a requested screenshot once the frame is rendered.
// Requests are not taken yet, so the step finds none. Main thread.

void UpdateCaptureScreenshot();
