#pragma once
// The asset-bundle format number. Serialized files inside bundles carry it on the second line of
// their engine version string, and only that line is compared when a file has no type trees.
inline constexpr const char kAssetBundleVersionNumber[] = "2";
