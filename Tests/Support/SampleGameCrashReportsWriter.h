#pragma once
// The game of one script (a fixture class of the player tests' assembly) whose settings files hold
// the cloud services, analytics and crash-report managers and the connect settings with connect,
// analytics and crash reporting switched on, in test mode with the given configuration and events
// URLs and the crash reports going to crashUrl; the player settings carry a cloud project id.
#include <string>
bool WriteCrashReportsGame(const std::string& folder, const char* scriptClass, const std::string& testConfigUrl,
                           const std::string& testEventUrl, const std::string& crashUrl, std::string* error);
