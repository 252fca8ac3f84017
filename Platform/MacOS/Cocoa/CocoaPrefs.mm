// The standard user defaults behind the player preferences, and the bundle's default preferences.
#include "Platform/MacOS/Cocoa/CocoaInternal.h"

namespace
{
// A stored object as the shell reads it: numbers keep their kind by their type code, strings are
// UTF-8, anything else is another kind.
MacPreferenceValue PreferenceValueOf(id object)
{
    MacPreferenceValue value;
    value.kind = MacPreferenceValue::kOther;
    if ([object isKindOfClass:[NSString class]])
    {
        value.kind = MacPreferenceValue::kString;
        value.text = CocoaUTF8FromString((NSString*)object);
    }
    else if ([object isKindOfClass:[NSNumber class]])
    {
        NSNumber* number = (NSNumber*)object;
        value.kind = GetPreferenceKindOfNumber([number objCType]);
        if (value.kind == MacPreferenceValue::kInteger)
            value.integer = [number longLongValue];
        else if (value.kind == MacPreferenceValue::kFloat || value.kind == MacPreferenceValue::kDouble)
            value.real = [number doubleValue];
    }
    return value;
}

id ObjectOfPreferenceValue(const MacPreferenceValue& value)
{
    switch (value.kind)
    {
    case MacPreferenceValue::kInteger: return [NSNumber numberWithLongLong:value.integer];
    case MacPreferenceValue::kFloat: return [NSNumber numberWithFloat:float(value.real)];
    case MacPreferenceValue::kDouble: return [NSNumber numberWithDouble:value.real];
    case MacPreferenceValue::kString: return CocoaStringFromUTF8(value.text);
    case MacPreferenceValue::kOther: break;
    }
    return nil;
}
} // namespace

std::map<std::string, MacPreferenceValue> CocoaPlatform::GetDefaultPreferences()
{
    std::map<std::string, MacPreferenceValue> defaults;
    @autoreleasepool
    {
        NSString* path = [[NSBundle mainBundle] pathForResource:@"DefaultPreferences" ofType:@"plist"];
        if (path == nil)
            return defaults;
        NSDictionary* dictionary = [NSDictionary dictionaryWithContentsOfFile:path];
        if (![dictionary isKindOfClass:[NSDictionary class]])
            return defaults;
        for (id key in dictionary)
        {
            if (![key isKindOfClass:[NSString class]])
                continue;
            defaults[CocoaUTF8FromString((NSString*)key)] = PreferenceValueOf([dictionary objectForKey:key]);
        }
    }
    return defaults;
}

void CocoaPlatform::UserDefaultsSetInteger(const std::string& key, long long value)
{
    @autoreleasepool
    {
        [[NSUserDefaults standardUserDefaults] setInteger:NSInteger(value) forKey:CocoaStringFromUTF8(key)];
    }
}

void CocoaPlatform::UserDefaultsSetFloat(const std::string& key, float value)
{
    @autoreleasepool
    {
        [[NSUserDefaults standardUserDefaults] setFloat:value forKey:CocoaStringFromUTF8(key)];
    }
}

void CocoaPlatform::UserDefaultsSetObject(const std::string& key, const std::string& text)
{
    @autoreleasepool
    {
        [[NSUserDefaults standardUserDefaults] setObject:CocoaStringFromUTF8(text) forKey:CocoaStringFromUTF8(key)];
    }
}

bool CocoaPlatform::UserDefaultsValueForKey(const std::string& key, MacPreferenceValue& value)
{
    @autoreleasepool
    {
        id object = [[NSUserDefaults standardUserDefaults] objectForKey:CocoaStringFromUTF8(key)];
        if (object == nil)
            return false;
        value = PreferenceValueOf(object);
        return true;
    }
}

void CocoaPlatform::UserDefaultsRemoveObject(const std::string& key)
{
    @autoreleasepool
    {
        // The application's domain only: a registered default stays readable.
        [[NSUserDefaults standardUserDefaults] removeObjectForKey:CocoaStringFromUTF8(key)];
    }
}

std::vector<std::string> CocoaPlatform::UserDefaultsCopyKeys()
{
    std::vector<std::string> keys;
    @autoreleasepool
    {
        NSDictionary* dictionary = [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
        keys.reserve([dictionary count]);
        for (id key in dictionary)
            if ([key isKindOfClass:[NSString class]])
                keys.push_back(CocoaUTF8FromString((NSString*)key));
    }
    return keys;
}

void CocoaPlatform::UserDefaultsRegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults)
{
    @autoreleasepool
    {
        NSMutableDictionary* dictionary = [NSMutableDictionary dictionaryWithCapacity:defaults.size()];
        for (const auto& entry : defaults)
        {
            id object = ObjectOfPreferenceValue(entry.second);
            if (object != nil)
                [dictionary setObject:object forKey:CocoaStringFromUTF8(entry.first)];
        }
        [[NSUserDefaults standardUserDefaults] registerDefaults:dictionary];
    }
}

void CocoaPlatform::UserDefaultsSynchronize()
{
    @autoreleasepool
    {
        // Pending changes written to the application's property list on disk.
        [[NSUserDefaults standardUserDefaults] synchronize];
    }
}

void CocoaPlatform::SynchronizeUserDefaults()
{
    @autoreleasepool
    {
        [[NSUserDefaults standardUserDefaults] synchronize];
    }
}
