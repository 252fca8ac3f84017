#pragma once
// The engine version this build reports and writes; data without type trees must carry exactly it.
inline constexpr const char kTavloBuildVersion[] = "5.6.0f3";
