#pragma once
// The engine's light falloff over the normalised distance t (0 at the light, 1 at its range):
// 1 / (1 + 25 t), faded linearly to 0 from t = 0.64 on, and 0 past the range. Any thread.
float LightAttenuateNormalized(float t);
