#pragma once
// The folders a game reads from and writes to. GetStreamingAssetsPath is shared by every player;
// the application-specific folders named after the bundle identifier are the bundle player's
// forms (BundleApplicationFolders), which its shell forwards to. The facts they need (bundle
// identifier, the platform's per-user folders, the data folder, company and product names) come
// from a provider that the platform shell, or a test, installs. Nothing is cached: every call asks
// the provider and tests the folders again. Callable from any thread.
#include <string>

struct ApplicationFolderProvider
{
    std::string (*getBundleIdentifier)() = nullptr;
    std::string (*getPersistentDataPath)() = nullptr; // the platform's persistent data folder
    std::string (*getTemporaryCachePath)() = nullptr; // the platform's temporary cache folder
    std::string (*getDataFolder)() = nullptr;         // the game's data folder
    std::string (*getCompanyName)() = nullptr;        // default: the player settings' companyName
    std::string (*getProductName)() = nullptr;        // default: the player settings' productName
};

// Installs the provider (copied); null restores the empty default. Missing entries answer "".
void SetApplicationFolderProvider(const ApplicationFolderProvider* provider);

// The data folder joined with "StreamingAssets"; the folder need not exist.
std::string GetStreamingAssetsPath();

namespace BundleApplicationFolders
{
// The application path joined with "Contents".
std::string GetAppDataPath();
std::string GetDefaultApplicationIdentifierForCache();
// Created when missing; empty when it cannot be made.
std::string GetPersistentDataPathApplicationSpecific();
std::string GetTemporaryCachePathApplicationSpecific();
// Exposed for tests: the folder-name cleaning of company and product names ("A&B" gives "A&_";
// existing user folders carry this form).
std::string CleanFolderName(const std::string& name);
} // namespace BundleApplicationFolders
