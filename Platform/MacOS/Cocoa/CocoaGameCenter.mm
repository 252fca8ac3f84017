// GameKit behind the Game Center kit. Classes come from the bundle by name (an absent one answers
// nothing), selectors that differ between systems are asked for first and sent through typed
// message calls, so that no declaration a given SDK lacks is needed.
#import <CoreGraphics/CoreGraphics.h>
#import <GameKit/GameKit.h>
#import <objc/message.h>
#import <objc/runtime.h>

#include <algorithm>
#include <memory>

#include "Platform/MacOS/Cocoa/CocoaGameCenter.h"
#include "Platform/MacOS/Cocoa/CocoaInternal.h"
#include "Runtime/Core/Logging/LogAssert.h"

// The initialisers sent to classes found by name, declared here so that the compiler gives them the
// init family's ownership rules (the receiver consumed, the result retained) whatever the SDK
// declares; a message through a cast objc_msgSend would not.
@protocol TavloGameKitInitializers
- (instancetype)initWithIdentifier:(NSString*)identifier;
- (instancetype)initWithLeaderboardIdentifier:(NSString*)identifier;
- (instancetype)initWithCategory:(NSString*)category;
- (instancetype)initWithPlayerIDs:(NSArray*)playerIDs;
- (instancetype)initWithPlayers:(NSArray*)players;
@end

namespace
{
// The largest photo or image edge taken from the service, in points; anything bigger is refused
// before a bitmap is sized for it.
constexpr double kMaximumImageEdge = 4096;

Class GKClass(const char* name)
{
    return NSClassFromString([NSString stringWithUTF8String:name]);
}

bool Answers(id object, const char* selector)
{
    return object != nil && [object respondsToSelector:sel_registerName(selector)];
}

// Typed sends of selectors that not every SDK declares.
id SendObject(id object, const char* selector)
{
    if (!Answers(object, selector))
        return nil;
    return ((id(*)(id, SEL))objc_msgSend)(object, sel_registerName(selector));
}

BOOL SendBool(id object, const char* selector)
{
    if (!Answers(object, selector))
        return NO;
    return ((BOOL(*)(id, SEL))objc_msgSend)(object, sel_registerName(selector));
}

void SendSetObject(id object, const char* selector, id value)
{
    if (Answers(object, selector))
        ((void (*)(id, SEL, id))objc_msgSend)(object, sel_registerName(selector), value);
}

GameCenterKit::Error ErrorOf(NSError* error)
{
    GameCenterKit::Error result;
    if (![error isKindOfClass:[NSError class]])
        return result;
    result.present = true;
    NSString* description = [error localizedDescription];
    if ([description isKindOfClass:[NSString class]])
    {
        result.hasDescription = true;
        result.description = CocoaUTF8FromString(description);
    }
    return result;
}

GameCenterKit::Text TextOf(id value)
{
    GameCenterKit::Text text;
    if ([value isKindOfClass:[NSString class]])
    {
        text.has = true;
        text.text = CocoaUTF8FromString((NSString*)value);
    }
    return text;
}

double SecondsSince1970(id date)
{
    return [date isKindOfClass:[NSDate class]] ? [(NSDate*)date timeIntervalSince1970] : 0.0;
}

// The image drawn into a bitmap of its size in points: B G R A bytes (32-bit little-endian ARGB),
// top row first. False for no image, an empty or oversized one, or a bitmap that cannot be made.
bool ImageOf(id object, GameCenterKit::Image& image)
{
    if (![object isKindOfClass:[NSImage class]])
        return false;
    NSImage* source = (NSImage*)object;
    const NSSize size = [source size];
    if (!(size.width >= 1 && size.height >= 1 && size.width <= kMaximumImageEdge && size.height <= kMaximumImageEdge))
        return false;
    const size_t width = size_t(size.width), height = size_t(size.height);
    NSRect rect = NSMakeRect(0, 0, CGFloat(width), CGFloat(height));
    CGImageRef picture = [source CGImageForProposedRect:&rect context:nil hints:nil];
    if (picture == nullptr)
        return false;
    image.width = size.width;
    image.height = size.height;
    image.pixels.assign(width * height * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(image.pixels.data(), width, height, 8, width * 4, space,
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
    if (context == nullptr)
    {
        image.pixels.clear();
        return false;
    }
    // A bitmap context's memory starts with the image's top row, as the glue takes it.
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), picture);
    CGContextRelease(context);
    // Core Graphics draws only premultiplied; the texture takes straight alpha.
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        const unsigned alpha = image.pixels[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            image.pixels[i + c] = std::uint8_t(std::min(255u, (image.pixels[i + c] * 255u + alpha / 2) / alpha));
    }
    return true;
}

NSArray* StringArrayOf(const std::vector<std::string>& texts)
{
    NSMutableArray* array = [NSMutableArray arrayWithCapacity:texts.size()];
    for (const std::string& text : texts)
        [array addObject:CocoaStringFromUTF8(text)];
    return array;
}

id LocalPlayerObject()
{
    Class local = GKClass("GKLocalPlayer");
    return local != nil ? SendObject((id)local, "localPlayer") : nil;
}

// The score's player identifier: its player's when it has one, else its own.
NSString* ScorePlayerID(id score)
{
    id player = SendObject(score, "player");
    id identifier = player != nil ? SendObject(player, "playerID") : SendObject(score, "playerID");
    return [identifier isKindOfClass:[NSString class]] ? (NSString*)identifier : nil;
}

// The leaderboard identifier, else the older category.
NSString* ScoreLeaderboardID(id score)
{
    id identifier = Answers(score, "leaderboardIdentifier") ? SendObject(score, "leaderboardIdentifier")
                                                           : SendObject(score, "category");
    return [identifier isKindOfClass:[NSString class]] ? (NSString*)identifier : nil;
}

GameCenterKit::Score ScoreOf(id score)
{
    GameCenterKit::Score result;
    result.leaderboardID = TextOf(ScoreLeaderboardID(score));
    if (Answers(score, "value"))
        result.value = ((int64_t(*)(id, SEL))objc_msgSend)(score, sel_registerName("value"));
    result.date = SecondsSince1970(SendObject(score, "date"));
    result.formattedValue = TextOf(SendObject(score, "formattedValue"));
    result.playerID = TextOf(ScorePlayerID(score));
    if (Answers(score, "rank"))
        result.rank = int64_t(((NSInteger(*)(id, SEL))objc_msgSend)(score, sel_registerName("rank")));
    return result;
}

// The dialog controller GameKit's views are presented through; the class is not on this system,
// so presenting has no effect.
id DialogController()
{
    Class dialog = GKClass("GKDialogController");
    return dialog != nil ? SendObject((id)dialog, "sharedDialogController") : nil;
}

void PresentThroughDialogController(id controller)
{
    id dialog = DialogController();
    if (dialog == nil || controller == nil)
        return;
    SendSetObject(dialog, "setParentWindow:", CocoaGetPlayerWindow());
    if (Answers(dialog, "presentViewController:"))
        ((BOOL(*)(id, SEL, id))objc_msgSend)(dialog, sel_registerName("presentViewController:"), controller);
}

void DismissThroughDialogController(id sender)
{
    SendSetObject(DialogController(), "dismiss:", sender);
}
} // namespace

// The achievements view's owner and delegate; released when the view finishes.
@interface AchievementWrapper : NSViewController
@property(nonatomic, strong) id m_AchievementsView;
- (void)showAchievementsUI;
@end

// The leaderboard view's owner and delegate; it stays for the process.
@interface LeaderboardWrapper : NSViewController
@property(nonatomic, strong) id m_LeaderboardController;
- (void)showLeaderboardUI:(NSString*)identifier withTimeScope:(int)timeScope;
@end

namespace
{
AchievementWrapper* s_AchievementWrapper = nil;
LeaderboardWrapper* s_LeaderboardWrapper = nil;
} // namespace

@implementation AchievementWrapper
- (void)showAchievementsUI
{
    Class viewClass = GKClass("GKAchievementViewController");
    self.m_AchievementsView = viewClass != nil ? [[viewClass alloc] init] : nil;
    if (self.m_AchievementsView == nil)
        return;
    SendSetObject(self.m_AchievementsView, "setAchievementDelegate:", self);
    PresentThroughDialogController(self.m_AchievementsView);
}

- (void)achievementViewControllerDidFinish:(id)viewController
{
    DismissThroughDialogController(self);
    self.m_AchievementsView = nil;
    s_AchievementWrapper = nil;
}
@end

@implementation LeaderboardWrapper
- (void)showLeaderboardUI:(NSString*)identifier withTimeScope:(int)timeScope
{
    Class viewClass = GKClass("GKLeaderboardViewController");
    self.m_LeaderboardController = viewClass != nil ? [[viewClass alloc] init] : nil;
    id controller = self.m_LeaderboardController;
    if (controller == nil)
        return;
    SendSetObject(controller, "setLeaderboardDelegate:", self);
    if (identifier != nil)
    {
        SendSetObject(controller, "setCategory:", identifier);
        if (Answers(controller, "setTimeScope:"))
            ((void (*)(id, SEL, NSInteger))objc_msgSend)(controller, sel_registerName("setTimeScope:"), timeScope);
    }
    PresentThroughDialogController(controller);
}

- (void)leaderboardViewControllerDidFinish:(id)viewController
{
    self.m_LeaderboardController = nil;
    DismissThroughDialogController(self);
}

- (void)gameCenterViewControllerDidFinish:(id)viewController
{
}
@end

GameCenterKit::Object CocoaGameCenterKit::IdOf(const void* object)
{
    CocoaPlatform* platform = GetCocoaPlatform();
    if (object == nullptr || platform == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_IdsMutex);
    auto found = m_Ids.find(object);
    if (found != m_Ids.end())
        return found->second;
    // The table's retain keeps the object, so its address cannot come back as another one.
    const Object objectId = platform->RegisterObject(CFRetain((CFTypeRef)object));
    m_Ids.emplace(object, objectId);
    return objectId;
}

namespace
{
id ObjectOfId(GameCenterKit::Object objectId)
{
    CocoaPlatform* platform = GetCocoaPlatform();
    return platform != nullptr && objectId != 0 ? (__bridge id)platform->LookupObject(objectId) : nil;
}

// A player of an id: checked to be one before anything is sent to it.
id PlayerOfId(GameCenterKit::Object objectId)
{
    id object = ObjectOfId(objectId);
    Class player = GKClass("GKPlayer");
    return player != nil && [object isKindOfClass:player] ? object : nil;
}
} // namespace

bool CocoaGameCenterKit::LoadBundle(const std::string& path)
{
    @autoreleasepool
    {
        NSBundle* bundle = [NSBundle bundleWithPath:CocoaStringFromUTF8(path)];
        if (bundle == nil)
            return false;
        return [bundle load];
    }
}

bool CocoaGameCenterKit::HasClass(const std::string& name)
{
    @autoreleasepool
    {
        return NSClassFromString(CocoaStringFromUTF8(name)) != nil;
    }
}

bool CocoaGameCenterKit::RespondsTo(Object object, const std::string& selector)
{
    return Answers(ObjectOfId(object), selector.c_str());
}

GameCenterKit::Object CocoaGameCenterKit::LocalPlayer()
{
    return IdOf((__bridge const void*)LocalPlayerObject());
}

bool CocoaGameCenterKit::IsAuthenticated(Object player)
{
    return SendBool(PlayerOfId(player), "isAuthenticated");
}

GameCenterKit::Text CocoaGameCenterKit::GetAlias(Object player)
{
    return TextOf(SendObject(PlayerOfId(player), "alias"));
}

GameCenterKit::Text CocoaGameCenterKit::GetPlayerID(Object player)
{
    return TextOf(SendObject(PlayerOfId(player), "playerID"));
}

bool CocoaGameCenterKit::IsUnderage(Object player)
{
    return SendBool(PlayerOfId(player), "isUnderage");
}

bool CocoaGameCenterKit::IsFriend(Object player)
{
    return SendBool(PlayerOfId(player), "isFriend");
}

void CocoaGameCenterKit::SetAuthenticateHandler(Object player,
    std::function<void(Object viewController, Error error)> handler)
{
    id local = PlayerOfId(player);
    if (!Answers(local, "setAuthenticateHandler:"))
        return;
    // Called for every sign-in change, so the handler stays with the block.
    auto shared = std::make_shared<std::function<void(Object, Error)>>(std::move(handler));
    void (^block)(NSViewController*, NSError*) = ^(NSViewController* viewController, NSError* error) {
        (*shared)(IdOf((__bridge const void*)viewController), ErrorOf(error));
    };
    SendSetObject(local, "setAuthenticateHandler:", block);
}

void CocoaGameCenterKit::AuthenticateWithCompletionHandler(Object player, std::function<void(Error error)> handler)
{
    id local = PlayerOfId(player);
    if (!Answers(local, "authenticateWithCompletionHandler:"))
    {
        handler(Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(Error)>>(std::move(handler));
    void (^block)(NSError*) = ^(NSError* error) {
        (*shared)(ErrorOf(error));
    };
    SendSetObject(local, "authenticateWithCompletionHandler:", block);
}

void CocoaGameCenterKit::LoadPhoto(Object player, int size, std::function<void(const Image* photo, Error error)> answer)
{
    id object = PlayerOfId(player);
    if (!Answers(object, "loadPhotoForSize:withCompletionHandler:"))
    {
        answer(nullptr, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(const Image*, Error)>>(std::move(answer));
    void (^block)(NSImage*, NSError*) = ^(NSImage* photo, NSError* error) {
        Image image;
        (*shared)(ImageOf(photo, image) ? &image : nullptr, ErrorOf(error));
    };
    ((void (*)(id, SEL, NSInteger, id))objc_msgSend)(
        object, sel_registerName("loadPhotoForSize:withCompletionHandler:"), NSInteger(size), block);
}

namespace
{
std::vector<GameCenterKit::Object> PlayerIdsOf(CocoaGameCenterKit& kit, NSArray* players)
{
    std::vector<GameCenterKit::Object> ids;
    if (![players isKindOfClass:[NSArray class]])
        return ids;
    Class playerClass = GKClass("GKPlayer");
    for (id player in players)
        if (playerClass != nil && [player isKindOfClass:playerClass])
            ids.push_back(kit.IdOf((__bridge const void*)player));
    return ids;
}
} // namespace

void CocoaGameCenterKit::LoadFriendPlayers(Object localPlayer,
    std::function<void(std::vector<Object> players, Error error)> answer)
{
    id local = PlayerOfId(localPlayer);
    if (!Answers(local, "loadFriendPlayersWithCompletionHandler:"))
    {
        answer({}, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(std::vector<Object>, Error)>>(std::move(answer));
    void (^block)(NSArray*, NSError*) = ^(NSArray* players, NSError* error) {
        (*shared)(PlayerIdsOf(*this, players), ErrorOf(error));
    };
    SendSetObject(local, "loadFriendPlayersWithCompletionHandler:", block);
}

void CocoaGameCenterKit::LoadFriendIdentifiers(Object localPlayer,
    std::function<void(std::vector<std::string> identifiers, Error error)> answer)
{
    id local = PlayerOfId(localPlayer);
    if (!Answers(local, "loadFriendsWithCompletionHandler:"))
    {
        answer({}, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(std::vector<std::string>, Error)>>(std::move(answer));
    void (^block)(NSArray*, NSError*) = ^(NSArray* identifiers, NSError* error) {
        std::vector<std::string> texts;
        if ([identifiers isKindOfClass:[NSArray class]])
            for (id identifier in identifiers)
                if ([identifier isKindOfClass:[NSString class]])
                    texts.push_back(CocoaUTF8FromString((NSString*)identifier));
        (*shared)(std::move(texts), ErrorOf(error));
    };
    SendSetObject(local, "loadFriendsWithCompletionHandler:", block);
}

void CocoaGameCenterKit::LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
    std::function<void(std::vector<Object> players, Error error)> answer)
{
    Class playerClass = GKClass("GKPlayer");
    SEL selector = sel_registerName("loadPlayersForIdentifiers:withCompletionHandler:");
    if (playerClass == nil || ![playerClass respondsToSelector:selector])
    {
        answer({}, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(std::vector<Object>, Error)>>(std::move(answer));
    void (^block)(NSArray*, NSError*) = ^(NSArray* players, NSError* error) {
        (*shared)(PlayerIdsOf(*this, players), ErrorOf(error));
    };
    ((void (*)(id, SEL, id, id))objc_msgSend)((id)playerClass, selector, StringArrayOf(identifiers), block);
}

void CocoaGameCenterKit::LoadAchievementDescriptions(
    std::function<void(std::vector<AchievementDescription> descriptions, Error error)> answer)
{
    Class descriptionClass = GKClass("GKAchievementDescription");
    if (descriptionClass == nil)
    {
        answer({}, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(std::vector<AchievementDescription>, Error)>>(std::move(answer));
    void (^block)(NSArray*, NSError*) = ^(NSArray* list, NSError* error) {
        std::vector<AchievementDescription> descriptions;
        if ([list isKindOfClass:[NSArray class]])
            for (id item in list)
            {
                if (![item isKindOfClass:descriptionClass])
                    continue;
                AchievementDescription entry;
                entry.object = IdOf((__bridge const void*)item);
                entry.identifier = TextOf(SendObject(item, "identifier"));
                entry.title = TextOf(SendObject(item, "title"));
                entry.achievedDescription = TextOf(SendObject(item, "achievedDescription"));
                entry.unachievedDescription = TextOf(SendObject(item, "unachievedDescription"));
                entry.hidden = SendBool(item, "isHidden");
                if (Answers(item, "maximumPoints"))
                    entry.maximumPoints =
                        int64_t(((NSInteger(*)(id, SEL))objc_msgSend)(item, sel_registerName("maximumPoints")));
                descriptions.push_back(std::move(entry));
            }
        (*shared)(std::move(descriptions), ErrorOf(error));
    };
    ((void (*)(id, SEL, id))objc_msgSend)(
        (id)descriptionClass, sel_registerName("loadAchievementDescriptionsWithCompletionHandler:"), block);
}

void CocoaGameCenterKit::LoadAchievementImage(Object description,
    std::function<void(const Image* image, Error error)> answer)
{
    id object = ObjectOfId(description);
    Class descriptionClass = GKClass("GKAchievementDescription");
    if (descriptionClass == nil || ![object isKindOfClass:descriptionClass] ||
        !Answers(object, "loadImageWithCompletionHandler:"))
    {
        answer(nullptr, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(const Image*, Error)>>(std::move(answer));
    void (^block)(NSImage*, NSError*) = ^(NSImage* picture, NSError* error) {
        Image image;
        (*shared)(ImageOf(picture, image) ? &image : nullptr, ErrorOf(error));
    };
    SendSetObject(object, "loadImageWithCompletionHandler:", block);
}

void CocoaGameCenterKit::LoadAchievements(
    std::function<void(std::vector<Achievement> achievements, Error error)> answer)
{
    Class achievementClass = GKClass("GKAchievement");
    if (achievementClass == nil)
    {
        answer({}, Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(std::vector<Achievement>, Error)>>(std::move(answer));
    void (^block)(NSArray*, NSError*) = ^(NSArray* list, NSError* error) {
        std::vector<Achievement> achievements;
        if ([list isKindOfClass:[NSArray class]])
            for (id item in list)
            {
                if (![item isKindOfClass:achievementClass])
                    continue;
                Achievement entry;
                entry.identifier = TextOf(SendObject(item, "identifier"));
                if (Answers(item, "percentComplete"))
                    entry.percentComplete =
                        ((double (*)(id, SEL))objc_msgSend)(item, sel_registerName("percentComplete"));
                entry.completed = SendBool(item, "isCompleted");
                entry.hidden = SendBool(item, "isHidden");
                id date = SendObject(item, "lastReportedDate");
                entry.lastReportedDate = SecondsSince1970(date);
                if ([date isKindOfClass:[NSDate class]])
                    entry.lastReportedDateDescription = CocoaUTF8FromString([(NSDate*)date description]);
                achievements.push_back(std::move(entry));
            }
        (*shared)(std::move(achievements), ErrorOf(error));
    };
    ((void (*)(id, SEL, id))objc_msgSend)(
        (id)achievementClass, sel_registerName("loadAchievementsWithCompletionHandler:"), block);
}

void CocoaGameCenterKit::ReportAchievement(const std::string& identifier, double percentComplete,
    bool showsCompletionBanner, std::function<void(Error error)> answer)
{
    Class achievementClass = GKClass("GKAchievement");
    id achievement = achievementClass != nil
                         ? [(id<TavloGameKitInitializers>)[achievementClass alloc] initWithIdentifier:CocoaStringFromUTF8(identifier)]
                         : nil;
    if (achievement == nil)
    {
        answer(Error{true, false, std::string()});
        return;
    }
    if (Answers(achievement, "setPercentComplete:"))
        ((void (*)(id, SEL, double))objc_msgSend)(achievement, sel_registerName("setPercentComplete:"), percentComplete);
    if (Answers(achievement, "setShowsCompletionBanner:"))
        ((void (*)(id, SEL, BOOL))objc_msgSend)(
            achievement, sel_registerName("setShowsCompletionBanner:"), showsCompletionBanner ? YES : NO);
    auto shared = std::make_shared<std::function<void(Error)>>(std::move(answer));
    void (^block)(NSError*) = ^(NSError* error) {
        (*shared)(ErrorOf(error));
    };
    // The class-wide report of a one-element list where the system has it, else the single report.
    SEL many = sel_registerName("reportAchievements:withCompletionHandler:");
    if ([achievementClass respondsToSelector:many])
        ((void (*)(id, SEL, id, id))objc_msgSend)((id)achievementClass, many, @[ achievement ], block);
    else
        SendSetObject(achievement, "reportAchievementWithCompletionHandler:", block);
}

void CocoaGameCenterKit::ResetAchievements(std::function<void(Error error)> answer)
{
    Class achievementClass = GKClass("GKAchievement");
    SEL selector = sel_registerName("resetAchievementsWithCompletionHandler:");
    if (achievementClass == nil || ![achievementClass respondsToSelector:selector])
    {
        answer(Error{true, false, std::string()});
        return;
    }
    auto shared = std::make_shared<std::function<void(Error)>>(std::move(answer));
    void (^block)(NSError*) = ^(NSError* error) {
        (*shared)(ErrorOf(error));
    };
    ((void (*)(id, SEL, id))objc_msgSend)((id)achievementClass, selector, block);
}

void CocoaGameCenterKit::ReportScore(const std::string& leaderboardID, int64_t value,
    std::function<void(Error error)> answer)
{
    Class scoreClass = GKClass("GKScore");
    NSString* identifier = CocoaStringFromUTF8(leaderboardID);
    id score = nil;
    if (scoreClass != nil)
    {
        id blank = [scoreClass alloc];
        score = Answers(blank, "initWithLeaderboardIdentifier:")
                    ? [(id<TavloGameKitInitializers>)blank initWithLeaderboardIdentifier:identifier]
                    : [(id<TavloGameKitInitializers>)blank initWithCategory:identifier];
    }
    if (score == nil)
    {
        answer(Error{true, false, std::string()});
        return;
    }
    if (Answers(score, "setValue:"))
        ((void (*)(id, SEL, int64_t))objc_msgSend)(score, sel_registerName("setValue:"), value);
    auto shared = std::make_shared<std::function<void(Error)>>(std::move(answer));
    void (^block)(NSError*) = ^(NSError* error) {
        (*shared)(ErrorOf(error));
    };
    SEL many = sel_registerName("reportScores:withCompletionHandler:");
    if ([scoreClass respondsToSelector:many])
        ((void (*)(id, SEL, id, id))objc_msgSend)((id)scoreClass, many, @[ score ], block);
    else
        SendSetObject(score, "reportScoreWithCompletionHandler:", block);
}

namespace
{
using ScoresAnswer = std::function<void(GameCenterKit::LeaderboardAnswer, GameCenterKit::Error)>;

// The request's settings, then its load; the block keeps the request alive until GameKit answers.
void ConfigureAndLoadScores(id leaderboard, const GameCenterKit::LeaderboardRequest& request,
    std::shared_ptr<ScoresAnswer> answer)
{
    if (leaderboard == nil)
    {
        (*answer)(GameCenterKit::LeaderboardAnswer(), GameCenterKit::Error{true, false, std::string()});
        return;
    }
    NSString* identifier = CocoaStringFromUTF8(request.identifier);
    if (Answers(leaderboard, "setIdentifier:"))
        SendSetObject(leaderboard, "setIdentifier:", identifier);
    else
        SendSetObject(leaderboard, "setCategory:", identifier);
    if (Answers(leaderboard, "setTimeScope:"))
        ((void (*)(id, SEL, NSInteger))objc_msgSend)(leaderboard, sel_registerName("setTimeScope:"), request.timeScope);
    if (Answers(leaderboard, "setPlayerScope:"))
        ((void (*)(id, SEL, NSInteger))objc_msgSend)(
            leaderboard, sel_registerName("setPlayerScope:"), request.playerScope);
    // The glue has bounded both numbers; a range still starts at 1 and has no negative length.
    const NSRange range = NSMakeRange(
        NSUInteger(std::max(request.rangeLocation, 1)), NSUInteger(std::max(request.rangeLength, 0)));
    if (Answers(leaderboard, "setRange:"))
        ((void (*)(id, SEL, NSRange))objc_msgSend)(leaderboard, sel_registerName("setRange:"), range);

    void (^block)(NSArray*, NSError*) = ^(NSArray* scores, NSError* error) {
        GameCenterKit::LeaderboardAnswer result;
        Class scoreClass = GKClass("GKScore");
        if ([scores isKindOfClass:[NSArray class]])
            for (id score in scores)
                if (scoreClass != nil && [score isKindOfClass:scoreClass])
                    result.scores.push_back(ScoreOf(score));
        id local = SendObject(leaderboard, "localPlayerScore");
        if (scoreClass != nil && [local isKindOfClass:scoreClass])
        {
            result.hasLocalPlayerScore = true;
            result.localPlayerScore = ScoreOf(local);
        }
        if (Answers(leaderboard, "maxRange"))
            result.maxRange =
                int64_t(((NSUInteger(*)(id, SEL))objc_msgSend)(leaderboard, sel_registerName("maxRange")));
        result.title = TextOf(SendObject(leaderboard, "title"));
        (*answer)(std::move(result), ErrorOf(error));
    };
    if (Answers(leaderboard, "loadScoresWithCompletionHandler:"))
        SendSetObject(leaderboard, "loadScoresWithCompletionHandler:", block);
    else
        (*answer)(GameCenterKit::LeaderboardAnswer(), GameCenterKit::Error{true, false, std::string()});
}
} // namespace

void CocoaGameCenterKit::LoadScores(const LeaderboardRequest& request,
    std::function<void(LeaderboardAnswer answer, Error error)> answer)
{
    auto shared = std::make_shared<ScoresAnswer>(std::move(answer));
    Class leaderboardClass = GKClass("GKLeaderboard");
    if (leaderboardClass == nil)
    {
        (*shared)(LeaderboardAnswer(), Error{true, false, std::string()});
        return;
    }
    if (request.playerIDs.empty())
    {
        ConfigureAndLoadScores([[leaderboardClass alloc] init], request, shared);
        return;
    }
    NSArray* identifiers = StringArrayOf(request.playerIDs);
    Class playerClass = GKClass("GKPlayer");
    SEL loadPlayers = sel_registerName("loadPlayersForIdentifiers:withCompletionHandler:");
    if (playerClass == nil || ![playerClass respondsToSelector:loadPlayers])
    {
        ConfigureAndLoadScores(
            [(id<TavloGameKitInitializers>)[leaderboardClass alloc] initWithPlayerIDs:identifiers], request, shared);
        return;
    }
    // The players first; the request is made of them, or of no one when they do not load.
    const LeaderboardRequest copy = request;
    void (^block)(NSArray*, NSError*) = ^(NSArray* players, NSError* error) {
        id leaderboard = nil;
        if (error != nil || ![players isKindOfClass:[NSArray class]])
        {
            printf_console("Failed to init leaderboard with player ids %s\n",
                CocoaUTF8FromString([identifiers description]).c_str());
            leaderboard = [[leaderboardClass alloc] init];
        }
        else
            leaderboard = [(id<TavloGameKitInitializers>)[leaderboardClass alloc] initWithPlayers:players];
        ConfigureAndLoadScores(leaderboard, copy, shared);
    };
    ((void (*)(id, SEL, id, id))objc_msgSend)((id)playerClass, loadPlayers, identifiers, block);
}

void CocoaGameCenterKit::ShowAchievementsView()
{
    if (s_AchievementWrapper == nil)
        s_AchievementWrapper = [[AchievementWrapper alloc] init];
    [s_AchievementWrapper showAchievementsUI];
}

void CocoaGameCenterKit::ShowLeaderboardView(const std::string& identifier, int timeScope)
{
    if (s_LeaderboardWrapper == nil)
        s_LeaderboardWrapper = [[LeaderboardWrapper alloc] init];
    [s_LeaderboardWrapper showLeaderboardUI:(identifier.empty() ? nil : CocoaStringFromUTF8(identifier))
                              withTimeScope:timeScope];
}

GameCenterKit* CocoaPlatform::GetGameCenterKit()
{
    // One kit for the process; its ids live in the platform's table.
    static CocoaGameCenterKit* s_Kit = new CocoaGameCenterKit();
    return s_Kit;
}
