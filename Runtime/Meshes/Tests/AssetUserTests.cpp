// An asset's list of transient users: joining, moving between lists, leaving on destruction, and
// the two notices, during which a user may leave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Meshes/AssetUser.h"

namespace
{
std::vector<std::string> s_AssetUserLog;

class RecordingAssetUser : public AssetUser
{
public:
    RecordingAssetUser(const char* name, AssetUser* leavesWithIt = nullptr) : m_Name(name), m_Partner(leavesWithIt) {}
    ~RecordingAssetUser() = default;
    void OnAssetDeleted() override
    {
        s_AssetUserLog.push_back(m_Name + " deleted");
        if (m_Partner != nullptr)
            m_Partner->Unlink();
    }
    void OnBoundsChanged() override { s_AssetUserLog.push_back(m_Name + " bounds"); }

private:
    std::string m_Name;
    AssetUser* m_Partner;
};

TEST(AssetUserList, UsersJoinAtTheFrontMoveBetweenListsAndLeaveWhenDestroyed)
{
    s_AssetUserLog.clear();
    AssetUserList first, second;
    RecordingAssetUser a("a"), b("b");
    a.LinkTo(first);
    b.LinkTo(first);
    b.LinkTo(first); // already there: no second entry
    EXPECT_EQ(2u, first.GetCount());
    first.NotifyBoundsChanged();
    EXPECT_EQ((std::vector<std::string>{"b bounds", "a bounds"}), s_AssetUserLog);
    a.LinkTo(second);
    EXPECT_EQ(1u, first.GetCount());
    EXPECT_EQ(1u, second.GetCount());
    {
        auto c = std::make_unique<RecordingAssetUser>("c");
        c->LinkTo(second);
        EXPECT_EQ(2u, second.GetCount());
    }
    EXPECT_EQ(1u, second.GetCount());
    // Deletion tells everyone once, even when a user takes another off the list meanwhile.
    s_AssetUserLog.clear();
    RecordingAssetUser d("d");
    RecordingAssetUser e("e", &d);
    d.LinkTo(second);
    e.LinkTo(second);
    second.NotifyDeletedAndClear();
    EXPECT_EQ((std::vector<std::string>{"e deleted", "a deleted"}), s_AssetUserLog);
    EXPECT_EQ(0u, second.GetCount());
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(d.IsLinked());
    EXPECT_TRUE(b.IsLinked());
}
} // namespace
