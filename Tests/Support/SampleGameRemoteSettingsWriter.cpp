/*
 * Forwards to WriteConnectServicesGame with that call's one extra switch fixed at false, passing
 * the other arguments and the result through unchanged.
 */
#include "Tests/Support/SampleGameRemoteSettingsWriter.h"

#include "Tests/Support/SampleGameAnalyticsWriter.h"

bool WriteRemoteSettingsGame(const std::string& folder, const char* scriptClass, bool analyticsEnabled,
                             const std::string& testConfigUrl, const std::string& testEventUrl, std::string* error)
{
    return WriteConnectServicesGame(folder, scriptClass, analyticsEnabled, testConfigUrl, testEventUrl, false, error);
}
