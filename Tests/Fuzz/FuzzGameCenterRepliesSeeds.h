#pragma once
// The seeds of the Game Center replies harness: a service whose players, photos, scores,
// leaderboard and achievements are well formed, one whose photos lie about their size, one with
// names that are not UTF-8, and one with numbers that are no numbers or past 32 bits.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline void AppendGameCenterText(Bytes& bytes, const std::string& text)
{
    Append(bytes, uint8_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// A player: flags (bit 0 friend, bit 1 has a photo, bit 2 photo error), alias, identifier, photo
// width and height in points, photo pixel bytes (as a count; the bytes are a fill value).
inline void AppendGameCenterPlayer(Bytes& bytes, uint8_t flags, const std::string& alias, const std::string& id,
                                   double width, double height, uint32_t pixelBytes)
{
    Append(bytes, flags);
    AppendGameCenterText(bytes, alias);
    AppendGameCenterText(bytes, id);
    Append(bytes, width);
    Append(bytes, height);
    Append(bytes, pixelBytes);
}

// A score: value, date, rank, leaderboard identifier, formatted value, player identifier.
inline void AppendGameCenterScore(Bytes& bytes, int64_t value, double date, int64_t rank, const std::string& board,
                                  const std::string& formatted, const std::string& player)
{
    Append(bytes, value);
    Append(bytes, date);
    Append(bytes, rank);
    AppendGameCenterText(bytes, board);
    AppendGameCenterText(bytes, formatted);
    AppendGameCenterText(bytes, player);
}

// An achievement: identifier, percent, flags (bit 0 completed, bit 1 hidden), date.
inline void AppendGameCenterAchievement(Bytes& bytes, const std::string& id, double percent, uint8_t flags, double date)
{
    AppendGameCenterText(bytes, id);
    Append(bytes, percent);
    Append(bytes, flags);
    Append(bytes, date);
}

// The reply: error flags (bit 0 friends, 1 scores, 2 achievements, 3 descriptions), the players,
// the scores, the leaderboard's max range and title, the achievements, a progress to report.
inline Bytes GameCenterReply(uint8_t errors, const std::vector<Bytes>& players, const std::vector<Bytes>& scores,
                             int64_t maxRange, const std::string& title, const std::vector<Bytes>& achievements,
                             double progress)
{
    Bytes bytes;
    Append(bytes, errors);
    Append(bytes, uint8_t(players.size()));
    for (const Bytes& player : players)
        Append(bytes, player);
    Append(bytes, uint8_t(scores.size()));
    for (const Bytes& score : scores)
        Append(bytes, score);
    Append(bytes, maxRange);
    AppendGameCenterText(bytes, title);
    Append(bytes, uint8_t(achievements.size()));
    for (const Bytes& achievement : achievements)
        Append(bytes, achievement);
    Append(bytes, progress);
    return bytes;
}

inline Bytes GameCenterPlayer(uint8_t flags, const std::string& alias, const std::string& id, double width,
                              double height, uint32_t pixelBytes)
{
    Bytes bytes;
    AppendGameCenterPlayer(bytes, flags, alias, id, width, height, pixelBytes);
    return bytes;
}

inline Bytes GameCenterScore(int64_t value, double date, int64_t rank, const std::string& board,
                             const std::string& formatted, const std::string& player)
{
    Bytes bytes;
    AppendGameCenterScore(bytes, value, date, rank, board, formatted, player);
    return bytes;
}

inline Bytes GameCenterAchievement(const std::string& id, double percent, uint8_t flags, double date)
{
    Bytes bytes;
    AppendGameCenterAchievement(bytes, id, percent, flags, date);
    return bytes;
}

inline void WriteGameCenterReplySeeds(const std::string& folder)
{
    WriteSeed(folder, "sound",
              GameCenterReply(0,
                              {GameCenterPlayer(3, "Ada", "G:1", 4, 4, 64), GameCenterPlayer(2, "Bo", "G:2", 2, 3, 24)},
                              {GameCenterScore(4200, 1.6e9, 1, "moor.best", "4,200", "G:1")}, 250, "Moor runs",
                              {GameCenterAchievement("moor.walk", 50, 0, 1.6e9)}, 75));
    WriteSeed(
        folder, "photos lie",
        GameCenterReply(0,
                        {GameCenterPlayer(2, "Ada", "G:1", 4, 4, 60), GameCenterPlayer(2, "Bo", "G:2", 1e9, 1e9, 4),
                         GameCenterPlayer(2, "Cy", "G:3", NAN, 2, 8), GameCenterPlayer(6, "Di", "G:4", -1, -1, 0)},
                        {}, 0, "", {}, 10));
    WriteSeed(folder, "not UTF-8",
              GameCenterReply(0, {GameCenterPlayer(3, "\xff\xfe", "G:\xc0", 1, 1, 4)},
                              {GameCenterScore(1, 0, 1, "\xed\xa0\x80", "\x80", "G:\xf8")}, 1, "\xc3",
                              {GameCenterAchievement("\xfe", 1, 1, 0)}, 2));
    WriteSeed(folder, "numbers",
              GameCenterReply(0, {},
                              {GameCenterScore(INT64_MIN, NAN, INT64_MAX, "b", "", ""),
                               GameCenterScore(INT64_MAX, 1e300, -1, "b", "", "")},
                              -5, "t", {GameCenterAchievement("a", NAN, 3, INFINITY)}, NAN));
    WriteSeed(folder, "every reply fails",
              GameCenterReply(15, {GameCenterPlayer(3, "Ada", "G:1", 4, 4, 64)}, {}, 0, "", {}, 5));
}
} // namespace fuzz
