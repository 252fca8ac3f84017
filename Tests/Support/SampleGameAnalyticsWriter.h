#pragma once
// The game of one script (a fixture class of the player tests' assembly) whose settings files also
// hold the cloud services manager, the analytics manager and the connect settings: connect and
// analytics switched on or off together, in test mode with the given configuration and events URLs.
#include <string>

bool WriteAnalyticsGame(const std::string& folder, const char* scriptClass, bool analyticsEnabled,
                        const std::string& testConfigUrl, const std::string& testEventUrl, std::string* error);

// The same game with the analytics manager among the settings only when withAnalyticsManager (the
// remote settings' game stores none).
bool WriteConnectServicesGame(const std::string& folder, const char* scriptClass, bool analyticsEnabled,
                              const std::string& testConfigUrl, const std::string& testEventUrl,
                              bool withAnalyticsManager, std::string* error);
