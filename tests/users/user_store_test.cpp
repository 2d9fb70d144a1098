#include "common/support/core_fixture.h"
#include "users/user_store.h"

namespace qx5 {
namespace {

using UserStoreTest = test::CoreTest;

// Entries are looked up by the texts of their elements; each change to the document must be seen by the next lookup,
// and of two entries with the same text the first in the document is the one found.
TEST_F(UserStoreTest, LookupsSeeEveryChangeAndFindTheFirstOfTwins) {
    UserStore store(Root() / "users.xml");
    const EntryKind& users = UserEntries();
    store.Write(users, "1", {{"uid", "bob"}});
    store.Write(users, "2", {{"uid", "ann"}});
    store.Write(users, "3", {{"uid", "bob"}});
    EXPECT_EQ(store.IdOf(users, "bob"), "1");
    EXPECT_EQ(store.IdOf(users, "ann"), "2");
    EXPECT_FALSE(store.IdOf(users, "eve"));
    EXPECT_FALSE(store.IdOf(users, ""));

    store.Write(users, "1", {{"uid", "eve"}});
    EXPECT_EQ(store.IdOf(users, "eve"), "1");
    EXPECT_EQ(store.IdOf(users, "bob"), "3");
    EXPECT_EQ(store.Read(users, "1", "uid"), "eve");

    store.Remove(users, "3");
    EXPECT_FALSE(store.IdOf(users, "bob"));
    EXPECT_FALSE(store.Exists(users, "3"));
    EXPECT_TRUE(store.Exists(users, "2"));
    store.Remove(users, "2");
    EXPECT_FALSE(store.Exists(users, "2"));
    EXPECT_FALSE(store.IdOf(users, "ann"));

    // A group of the same name is not a user, and an id taken by one kind is not given to an entry of the other.
    const EntryKind& groups = GroupEntries();
    store.Write(groups, "1", {{"gid", "eve"}});
    EXPECT_EQ(store.Read(groups, "1", "gid"), "eve");
    EXPECT_EQ(store.Read(users, "1", "uid"), "eve");
    store.Write(groups, "1", {{"gid", "sales"}});
    EXPECT_EQ(store.IdOf(groups, "sales"), "1");
    EXPECT_FALSE(store.IdOf(groups, "eve"));
    EXPECT_EQ(store.IdOf(users, "eve"), "1");
}

// An entry whose id is missing, or that another entry holds first, gets a new one, and is found by it at once.
TEST_F(UserStoreTest, AnEntryWithoutAnIdOfItsOwnIsFoundByTheOneItGets) {
    UserStore store(Root() / "users.xml");
    const EntryKind& users = UserEntries();
    store.Write(users, "7", {{"uid", "bob"}});
    store.Write(users, "8", {{"uid", "ann"}});
    store.Write(users, "8", {{"id", "7"}});
    EXPECT_EQ(store.IdOf(users, "bob"), "7");
    const std::optional<std::string> id = store.IdOf(users, "ann");
    ASSERT_TRUE(id);
    EXPECT_NE(*id, "7");
    EXPECT_EQ(store.Read(users, *id, "uid"), "ann");
    EXPECT_EQ(store.IdOf(users, "ann"), id);
    EXPECT_EQ(store.Read(users, "7", "uid"), "bob");
}

} // namespace
} // namespace qx5
