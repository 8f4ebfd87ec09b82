#include <gtest/gtest.h>
#include <algorithm>

#include <QString>

#include "platform/fs/places/location.h"
#include "platform/fs/remote/remotelocation.h"
#include "platform/fs/remote/remoteschemes.h"

namespace kv {
namespace {

TEST(RemoteLocation, TypedAddressesTakeOneSpelling) {
    struct Row {
        const char* typed;
        const char* text;  // empty: no folder on a server
        const char* title;
        const char* parent;  // empty: the server's root
    };
    const Row rows[] = {
        {"sftp://kim@Example.ORG:2222/srv//data/", "sftp://kim@example.org:2222/srv/data", "kim@example.org",
         "sftp://kim@example.org:2222/srv"},
        {"SMB://nas/share/a%20b/../c", "smb://nas/share/c", "nas", "smb://nas/share"},
        {"ftp://127.0.0.1:2121", "ftp://127.0.0.1:2121/", "127.0.0.1", ""},
        {"davs://me%40corp.example@dav.example/x", "davs://me%40corp.example@dav.example/x",
         "me@corp.example@dav.example", "davs://me%40corp.example@dav.example/"},
        {"sftp://kim:secret@host/", "sftp://kim@host/", "kim@host", ""},
        {"sftp://[::1]:22/a", "sftp://[::1]:22/a", "[::1]", "sftp://[::1]:22/"},
        {"ftp://host:port/", "", "", ""},
        {"ftp:///nohost", "", "", ""},
        {"http://example.org/", "", "", ""},
    };
    for (const Row& r : rows) {
        const std::optional<RemoteLocation> where = RemoteLocation::parse(r.typed, true);
        const Location classified = Location::classify(QString::fromUtf8(r.typed));
        ASSERT_EQ(where.has_value(), *r.text != 0) << r.typed;
        EXPECT_EQ(classified.folder, where.has_value()) << r.typed;
        if (!where) continue;
        EXPECT_EQ(where->text(), r.text) << r.typed;
        EXPECT_EQ(classified.path.toStdString(), r.text) << r.typed;
        EXPECT_EQ(where->title(), r.title) << r.typed;
        const std::optional<RemoteLocation> up = where->parent();
        EXPECT_EQ(up ? up->text() : std::string(), r.parent) << r.typed;
    }
    // A row's name is raw bytes: read back without decoding, "%41" stays as it is.
    EXPECT_EQ(RemoteLocation::parse("sftp://h/a%41b")->path, "/a%41b");
    // Given to other programs, the path is escaped again.
    EXPECT_EQ(RemoteLocation::parse("sftp://h/a b%#")->uri(), "sftp://h/a%20b%25%23");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(RemoteLocation, SchemesTheDesktopOffersAreServersButTheWebAndThisComputerStayTheirs) {
    for (const std::string& s : remoteschemes::offered())
        EXPECT_TRUE(s != "http" && s != "https" && s != "file" && s != "trash") << s;
    RemoteLocation::addSchemes({"Google-Drive", "sftp"});
    EXPECT_TRUE(RemoteLocation::is("google-drive://kim@example.com/"));
    const std::vector<std::string> schemes = RemoteLocation::schemes();
    EXPECT_EQ(std::count(schemes.begin(), schemes.end(), "sftp"), 1);
    EXPECT_FALSE(RemoteLocation::is("https://example.com/"));
}

}  // namespace
}  // namespace kv
