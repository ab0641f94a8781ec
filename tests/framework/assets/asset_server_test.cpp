#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_scope.hpp"
#include "framework/asset_scope.hpp"
#include "framework/assets/asset_server.hpp"
#include "library/probe/content_type.hpp"
#include "support/foreign_socket.hpp"
#include "support/raw_http.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework::assets {
namespace {

namespace fs = std::filesystem;
using quorvane_test::RawResponse;

std::string pattern_bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// A granted picture folder and its look-alike sibling, a watched home with its ~/.ssh,
// links leading out of the granted folder, and one link staying inside it.
class AssetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.write("Pics/a.jpg", "\xFF\xD8\xFF picture");
        root.write("Pics/sub/deep/er/b.png", std::string("\x89PNG\r\n\x1A\n", 8) + "rest");
        root.write("Pics/1000.mp4", pattern_bytes(1000));
        root.write("Pics2/c.jpg", "\xFF\xD8\xFF sibling");
        root.write("outside/notes.txt", "notes");
        root.write("home/Pictures/d.jpg", "\xFF\xD8\xFF home");
        root.write("home/.ssh/id_ed25519", "PRIVATE KEY");
        fs::create_symlink(home / ".ssh/id_ed25519", root / "Pics/key.jpg");
        fs::create_directory_symlink(home / ".ssh", root / "Pics/keys");
        fs::create_symlink(root / "outside/notes.txt", root / "Pics/notes.jpg");
        fs::create_symlink(root / "Pics/a.jpg", root / "Pics/inner.jpg");
        scope.allow_directory(root / "Pics");
        scope.allow_directory(home);
        ASSERT_TRUE(server.start());
        base = server.base_url();
        token = base.substr(base.rfind('/') + 1);
    }

    // The URL path of a file: the token, then the file's path (already encoded as wanted).
    std::string target(std::string_view encoded_path) const { return "/" + token + std::string(encoded_path); }
    std::string path_of(const fs::path& file) const { return target(file.string()); }

    RawResponse request(std::string_view method, const std::string& url_path, std::string_view extra = "",
                        std::string host = "") const {
        if (host.empty()) host = "127.0.0.1:" + std::to_string(server.port());
        std::string text = std::string(method) + " " + url_path + " HTTP/1.1\r\nHost: " + host +
                           "\r\nConnection: close\r\n" + std::string(extra) + "\r\n";
        return quorvane_test::raw_exchange(server.port(), text);
    }
    RawResponse get(const std::string& url_path, std::string_view extra = "") const {
        return request("GET", url_path, extra);
    }

    quorvane_test::TempDir root;
    fs::path home = root / "home";
    AssetScope scope{config::resolved_asset_scope({home / ".local/share/com.quorvane", home / ".local/share", home})};
    static constexpr const char* kPageOrigin = "app://page";
    AssetServer server{scope, library::probe::asset_content_type, kPageOrigin};
    std::string base;
    std::string token;
};

TEST_F(AssetServerTest, BaseUrlIsTheLoopbackOriginAndA256BitToken) {
    EXPECT_EQ(server.origin(), "http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(base, server.origin() + "/" + token);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

    AssetServer other(scope, library::probe::asset_content_type, kPageOrigin);
    ASSERT_TRUE(other.start());
    EXPECT_NE(other.base_url().substr(other.base_url().rfind('/')), "/" + token);
}

// A file is served only where the scope allows its canonical path, and only when it is one of the
// pictures and videos the folder scan would take, by the name of the file that would be opened:
// whatever else a watched home or the data folder holds is refused, secrets no denied pattern names
// among them, and a picture in a denied folder stays refused.
TEST_F(AssetServerTest, ServesOnlyWhatTheScopeAllowsByTheCanonicalPathAndName) {
    root.write("home/.ssh/photo.jpg", "\xFF\xD8\xFF in a denied folder");
    root.write("home/.mozilla/firefox/x.default/cover.png", "in a denied folder");
    root.write("outside/photo.jpg", "\xFF\xD8\xFF outside");
    root.write("home/Pictures/clip.mp4/inside.jpg", "a folder named like a video");
    fs::create_symlink(home / ".pgpass", root / "Pics/pgpass.jpg");
    fs::create_symlink(home / ".ssh/photo.jpg", root / "Pics/ssh-photo.jpg");
    fs::create_symlink(root / "outside/photo.jpg", root / "Pics/outside.jpg");
    fs::create_symlink(root / "Pics/a.jpg", root / "Pics/photo-link");
    const std::string pics = path_of(root / "Pics");
    struct Case {
        std::string what;
        std::string url_path;
        int status;
    };
    std::vector<Case> cases = {
        {"granted file", path_of(root / "Pics/a.jpg"), 200},
        {"three folders below the grant", path_of(root / "Pics/sub/deep/er/b.png"), 200},
        {"link that stays inside the grant", path_of(root / "Pics/inner.jpg"), 200},
        {"file of a granted home", path_of(home / "Pictures/d.jpg"), 200},
        {"sibling folder with a common prefix", path_of(root / "Pics2/c.jpg"), 403},
        {"\"..\" out of the grant", path_of(root / "Pics") + "/../Pics2/c.jpg", 403},
        {"\"%2e%2e\" out of the grant", path_of(root / "Pics") + "/%2e%2e/Pics2/c.jpg", 403},
        {"file link into ~/.ssh", path_of(root / "Pics/key.jpg"), 403},
        {"folder link into ~/.ssh", path_of(root / "Pics/keys/id_ed25519"), 403},
        {"link to an ungranted place", path_of(root / "Pics/notes.jpg"), 403},
        {"denied folder inside a granted one", path_of(home / ".ssh/id_ed25519"), 403},
        {"missing file inside the grant", path_of(root / "Pics/missing.jpg"), 404},
        {"missing file outside: no hint it is missing", path_of(root / "Pics2/missing.jpg"), 403},
        {"a granted folder itself", path_of(root / "Pics"), 403},
        {"escaped NUL", path_of(root / "Pics") + "/a%00.jpg", 400},
        {"escaped separator inside a name", path_of(root / "Pics") + "/..%2FPics2/c.jpg", 400},
        {"no file path after the token", target(""), 400},
        {"the data folder's database", path_of(root.write("home/.local/share/com.quorvane/library.sqlite3", "db")), 403},
        {"a picture in the data folder", path_of(root.write("home/.local/share/com.quorvane/thumbs/a.jpg", "x")), 200},
        {"a picture in ~/.ssh", path_of(home / ".ssh/photo.jpg"), 403},
        {"a picture in a browser profile", path_of(home / ".mozilla/firefox/x.default/cover.png"), 403},
        {"a picture's name with another after it", path_of(root.write("Pics/photo.JPG.txt", "x")), 403},
        {"a trailing point", path_of(root.write("Pics/photo.jpg.", "x")), 403},
        {"two trailing points", path_of(root.write("Pics/photo.jpg..", "x")), 403},
        {"no extension", path_of(root.write("Pics/jpg", "x")), 403},
        {"a link named as a picture to a secret", path_of(root / "Pics/pgpass.jpg"), 403},
        {"a link named as a picture to a picture in ~/.ssh", path_of(root / "Pics/ssh-photo.jpg"), 403},
        {"a link named as a picture to one outside the scope", path_of(root / "Pics/outside.jpg"), 403},
        {"a link without an extension to a picture", path_of(root / "Pics/photo-link"), 200},
        {"an escaped point before the extension", pics + "/a%2ejpg", 200},
        {"an escaped extension", pics + "/media/X.%4A%50%47", 200},
        {"an escaped point after the extension", pics + "/photo.JPG%2Etxt", 403},
        {"a folder named like a video", path_of(home / "Pictures/clip.mp4"), 404},
        {"a missing file named like a picture", pics + "/missing.png", 404},
        {"a missing file of another name: no hint it is missing", pics + "/missing.txt", 403},
    };
    for (const char* extension :
         {"jpg", "jpeg", "jpe", "png", "gif", "webp", "bmp", "mp4", "m4v", "mov", "webm", "mkv", "avi"}) {
        std::string upper = extension;
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        for (const std::string& name : {"x." + std::string(extension), "X." + upper}) {
            cases.push_back({name, path_of(root.write("Pics/media/" + name, "media")), 200});
        }
    }
    // Credential files of kinds the deny list does not name, in the watched home.
    for (const char* secret : {".pgpass", ".my.cnf", ".Xauthority", ".config/keepassxc/keepassxc.ini",
                               "Documents/Passwords.kdbx", ".electrum/wallets/default_wallet", ".bitcoin/wallet.dat",
                               ".local/share/remmina/server.remmina", ".config/hub", ".gem/credentials",
                               ".config/Bitwarden/data.json", "Mail/cur/1700000000.M1P1.host", "Pictures/notes.txt"}) {
        cases.push_back({secret, path_of(root.write("home/" + std::string(secret), "secret")), 403});
    }
    for (const auto& c : cases) {
        auto response = get(c.url_path);
        EXPECT_EQ(response.status, c.status) << c.what;
        if (c.status != 200) {
            EXPECT_TRUE(response.body.empty()) << c.what;
        }
    }
    EXPECT_EQ(get(path_of(root / "Pics/inner.jpg")).body, "\xFF\xD8\xFF picture");
}

TEST_F(AssetServerTest, EncodedNamesReachTheirFiles) {
    root.write("Pics/My Pics/#?%.jpg", "\xFF\xD8\xFF odd name");
    auto response = get(path_of(root / "Pics") + "/My%20Pics/%23%3F%25.jpg");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "\xFF\xD8\xFF odd name");
}

TEST_F(AssetServerTest, GrantsMadeAfterStartCountAtOnce) {
    EXPECT_EQ(get(path_of(root / "Pics2/c.jpg")).status, 403);
    scope.allow_directory(root / "Pics2");
    EXPECT_EQ(get(path_of(root / "Pics2/c.jpg")).status, 200);
}

TEST_F(AssetServerTest, WithoutTheTokenNothingIsTold) {
    const std::string file = (root / "Pics/a.jpg").string();
    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string url_path;
    } cases[] = {
        {"no token", file},
        {"token of another server", "/" + wrong + file},
        {"token cut short", "/" + token.substr(0, 63) + file},
        {"token and more", "/" + token + "0" + file},
        {"the root", "/"},
        {"a missing file without the token", "/" + wrong + (root / "Pics/missing.jpg").string()},
        {"a path of the wrong form without the token", "/" + wrong + "/a//b/../%2e%2e/%00"},
    };
    for (const auto& c : cases) {
        auto response = get(c.url_path);
        EXPECT_EQ(response.status, 404) << c.what;
        EXPECT_TRUE(response.body.empty()) << c.what;
    }
    // A URL that cannot be parsed at all is refused by the HTTP layer before any check.
    auto unparsable = get("/" + wrong + "/a/%zz");
    EXPECT_EQ(unparsable.status, 400);
    EXPECT_TRUE(unparsable.body.empty());
}

TEST_F(AssetServerTest, HostMustBeTheServerItself) {
    const std::string port = std::to_string(server.port());
    const std::string url = path_of(root / "Pics/a.jpg");
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"localhost:" + port, 403},
        {"127.0.0.1", 403},
        {"127.0.0.1:1", 403},
        {"evil.example:" + port, 403},
        {"[::1]:" + port, 403},
        {"127.0.0.1:" + port + ".evil.example", 400},  // not a host and port: the HTTP layer refuses it
    };
    for (const auto& c : cases) {
        auto response = request("GET", url, "", c.host);
        EXPECT_EQ(response.status, c.status) << c.host;
        EXPECT_TRUE(response.body.empty()) << c.host;
    }
    // A second Host, before or after ours, makes the request ambiguous: neither one counts.
    const std::string ours = "Host: 127.0.0.1:" + port + "\r\n";
    for (const std::string& hosts : {"Host: evil.example\r\n" + ours, ours + "Host: evil.example\r\n"}) {
        auto response = quorvane_test::raw_exchange(server.port(),
                                                    "GET " + url + " HTTP/1.1\r\n" + hosts + "Connection: close\r\n\r\n");
        EXPECT_EQ(response.status, 400) << hosts;
        EXPECT_TRUE(response.body.empty()) << hosts;
    }
    auto without_host = quorvane_test::raw_exchange(server.port(), "GET " + url + " HTTP/1.0\r\n\r\n");
    EXPECT_NE(without_host.status, 200);
    EXPECT_TRUE(without_host.body.empty());
}

// A request target in absolute form names the host itself and the Host header no longer
// counts; the right Host header must not carry a request addressed elsewhere.
TEST_F(AssetServerTest, AnAbsoluteTargetMustNameTheServerToo) {
    const std::string port = std::to_string(server.port());
    const std::string url = path_of(root / "Pics/a.jpg");
    const struct {
        std::string authority;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"evil.example:" + port, 403},
        {"evil.example", 403},
        {"localhost:" + port, 403},
        {"127.0.0.1:1", 403},
    };
    for (const auto& c : cases) {
        auto response = request("GET", "http://" + c.authority + url);
        EXPECT_EQ(response.status, c.status) << c.authority;
        if (c.status != 200) {
            EXPECT_TRUE(response.body.empty()) << c.authority;
        }
    }
}

TEST_F(AssetServerTest, RangesOfAFile) {
    const std::string bytes = pattern_bytes(1000);
    struct Case {
        const char* range;
        int status;
        std::string content_range;
        std::size_t first = 0;
        std::size_t length = 0;
    } cases[] = {
        {"", 200, "", 0, 1000},
        {"bytes=0-0", 206, "bytes 0-0/1000", 0, 1},
        {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
        {"bytes=500-", 206, "bytes 500-999/1000", 500, 500},
        {"bytes=-100", 206, "bytes 900-999/1000", 900, 100},
        {"bytes=100-5000", 206, "bytes 100-999/1000", 100, 900},
        {"bytes=1000-", 416, "bytes */1000"},
        {"bytes=0-1,5-6", 200, "", 0, 1000},
    };
    const std::string url = path_of(root / "Pics/1000.mp4");
    for (const auto& c : cases) {
        const std::string header = *c.range ? std::string("Range: ") + c.range + "\r\n" : "";
        auto response = get(url, header);
        EXPECT_EQ(response.status, c.status) << c.range;
        EXPECT_EQ(response.header("content-range"), c.content_range) << c.range;
        EXPECT_EQ(response.body, bytes.substr(c.first, c.length)) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(response.header("content-length"), std::to_string(c.length)) << c.range;
            EXPECT_EQ(response.header("accept-ranges"), "bytes") << c.range;
        }
    }
}

TEST_F(AssetServerTest, HeadAnswersTheHeadersOnly) {
    const std::string url = path_of(root / "Pics/1000.mp4");
    auto whole = request("HEAD", url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("content-length"), "1000");
    EXPECT_TRUE(whole.body.empty());
    auto part = request("HEAD", url, "Range: bytes=10-19\r\n");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("content-length"), "10");
    EXPECT_EQ(part.header("content-range"), "bytes 10-19/1000");
    EXPECT_TRUE(part.body.empty());
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        auto refused = request(method, url, "Content-Length: 0\r\n");
        EXPECT_EQ(refused.status, 405) << method;
        EXPECT_EQ(refused.header("allow"), "GET, HEAD") << method;
    }
}

// Only a request that holds the token and is served keeps its connection. Every refusal ends it
// after the answer, whichever check gave it: otherwise a client without the token could keep a
// connection for good by sending a request now and then, each answer granting the next head the
// idle time again, and with enough of them hold every connection there is.
TEST_F(AssetServerTest, ARefusedRequestEndsItsConnectionAndAServedOneKeepsIt) {
    const std::string ours = "\r\nHost: 127.0.0.1:" + std::to_string(server.port());
    const std::string picture = path_of(root / "Pics/a.jpg");
    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    auto get_with = [&](const std::string& url_path) { return "GET " + url_path + " HTTP/1.1" + ours; };
    const struct {
        const char* what;
        std::string head;  // without the blank line that ends it
        int status;
    } refused[] = {
        {"no Host", "GET " + picture + " HTTP/1.1", 403},
        {"wrong Host", "GET " + picture + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(server.port()), 403},
        {"no token", get_with((root / "Pics/a.jpg").string()), 404},
        {"wrong token", get_with("/" + wrong + (root / "Pics/a.jpg").string()), 404},
        {"malformed escape", get_with(path_of(root / "Pics") + "/a%zz.jpg"), 400},
        {"escaped NUL", get_with(path_of(root / "Pics") + "/a%00.jpg"), 400},
        {"disallowed method", "DELETE " + picture + " HTTP/1.1" + ours, 405},
        {"denied path", get_with(path_of(home / ".ssh/id_ed25519")), 403},
        {"outside the scope", get_with(path_of(root / "Pics2/c.jpg")), 403},
        {"missing file", get_with(path_of(root / "Pics/missing.jpg")), 404},
        {"unsatisfiable range", get_with(path_of(root / "Pics/1000.mp4")) + "\r\nRange: bytes=1000-", 416},
    };
    for (const auto& c : refused) {
        const int fd = quorvane_test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(quorvane_test::send_all(fd, c.head + "\r\n\r\n"));
        EXPECT_EQ(quorvane_test::read_answer(fd).status, c.status) << c.what;
        EXPECT_TRUE(quorvane_test::closed_within(fd, std::chrono::seconds(2))) << c.what << ": kept alive";
        ::close(fd);
    }

    // What the page asks for, one after another on one connection, and then a refusal on it.
    const struct {
        const char* what;
        std::string head;
        int status;
        bool to_head;
    } served[] = {
        {"a whole file", get_with(picture), 200, false},
        {"a part of a file, as a video seeks", get_with(path_of(root / "Pics/1000.mp4")) + "\r\nRange: bytes=500-", 206,
         false},
        {"headers only", "HEAD " + path_of(root / "Pics/1000.mp4") + " HTTP/1.1" + ours, 200, true},
        {"the whole file again", get_with(picture), 200, false},
    };
    const int fd = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(fd, 0);
    for (const auto& c : served) {
        ASSERT_TRUE(quorvane_test::send_all(fd, c.head + "\r\n\r\n")) << c.what << ": closed";
        EXPECT_EQ(quorvane_test::read_answer(fd, c.to_head).status, c.status) << c.what;
    }
    ASSERT_TRUE(quorvane_test::send_all(fd, get_with("/" + wrong + (root / "Pics/a.jpg").string()) + "\r\n\r\n"));
    EXPECT_EQ(quorvane_test::read_answer(fd).status, 404);
    EXPECT_TRUE(quorvane_test::closed_within(fd, std::chrono::seconds(2))) << "kept alive after a refusal";
    ::close(fd);
}

TEST_F(AssetServerTest, ContentTypeFollowsTheDetectedFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"photo.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"photo.png", std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
        {"anim.gif", "GIF89a", "image/gif"},
        {"still.webp", "RIFF\x10\0\0\0WEBPVP8 ", "image/webp"},
        {"old.bmp", "BM" + std::string(24, '\x01'), "image/bmp"},
        {"clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12), "video/mp4"},
        {"clip.mov", std::string("\0\0\0\x14" "ftypqt  ", 12), "video/quicktime"},
        {"clip.webm", "\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", "video/webm"},
        {"clip.mkv", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska", "video/x-matroska"},
        {"clip.avi", "RIFF\x10\0\0\0" "AVI LIST", "video/x-msvideo"},
        // The first bytes win over the name; the name counts only when they name nothing.
        {"really-a-png.jpg", std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
        {"unreadable-start.MKV", "not a known start", "video/x-matroska"},
    };
    for (const auto& c : cases) {
        root.write(std::string("Pics/types/") + c.name, c.bytes);
        auto response = get(path_of(root / "Pics/types" / c.name));
        EXPECT_EQ(response.status, 200) << c.name;
        EXPECT_EQ(response.header("content-type"), c.type) << c.name;
        EXPECT_EQ(response.header("x-content-type-options"), "nosniff") << c.name;
    }
}

// The page may read the pixels of a served JPEG, which crosses origins: the server names the
// page's origin for it, never a wildcard, and tells no other origin anything. A format that
// may hold transparency is never read, whatever its name says: the page could not tell its
// own transparent parts from a part that never arrived. Only bytes that are a JPEG's count.
TEST_F(AssetServerTest, OnlyThePageOriginMayReadWhatIsServedAndOnlyOfAJpeg) {
    const std::string picture = path_of(root / "Pics/a.jpg");
    root.write("Pics/sticker.jpg", std::string("\x89PNG\r\n\x1A\n", 8) + "transparent below");
    root.write("Pics/photo.png", "\xFF\xD8\xFF a photo");
    // An icon (which the engine draws, transparency and all) begins with bytes no sniff of ours knows,
    // so only its name gives it a type.
    root.write("Pics/icon.jpg", std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14) + "transparent below");
    std::string wrong = token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string url_path;
        std::string headers;
        int status;
        std::string allowed;
    } cases[] = {
        {"the page's own origin", picture, "Origin: app://page\r\n", 200, "app://page"},
        {"a JPEG named as a PNG", path_of(root / "Pics/photo.png"), "Origin: app://page\r\n", 200, "app://page"},
        {"a PNG named as a JPEG", path_of(root / "Pics/sticker.jpg"), "Origin: app://page\r\n", 200, ""},
        {"a PNG named as a JPEG, loaded plainly", path_of(root / "Pics/sticker.jpg"), "", 200, ""},
        {"a part of a PNG named as a JPEG", path_of(root / "Pics/sticker.jpg"), "Origin: app://page\r\nRange: bytes=0-1\r\n",
         206, ""},
        {"an icon named as a JPEG", path_of(root / "Pics/icon.jpg"), "Origin: app://page\r\n", 200, ""},
        {"a PNG", path_of(root / "Pics/sub/deep/er/b.png"), "Origin: app://page\r\n", 200, ""},
        {"a file whose bytes name no format", path_of(root / "Pics/1000.mp4"), "Origin: app://page\r\n", 200, ""},
        {"a part of a file for the page", picture, "Origin: app://page\r\nRange: bytes=0-1\r\n", 206, "app://page"},
        // A plain image load sends no Origin; the engine may reuse its response for a later
        // read by the page.
        {"no origin", picture, "", 200, "app://page"},
        {"another site", picture, "Origin: http://evil.example\r\n", 200, ""},
        {"a look-alike of the page's origin", picture, "Origin: app://page.evil.example\r\n", 200, ""},
        {"an opaque origin", picture, "Origin: null\r\n", 200, ""},
        {"the loopback origin itself", picture, "Origin: " + server.origin() + "\r\n", 200, ""},
        {"the page's origin without the token", "/" + wrong + (root / "Pics/a.jpg").string(),
         "Origin: app://page\r\n", 404, ""},
        {"the page's origin outside the scope", path_of(root / "Pics2/c.jpg"), "Origin: app://page\r\n", 403, ""},
    };
    for (const auto& c : cases) {
        auto response = get(c.url_path, c.headers);
        EXPECT_EQ(response.status, c.status) << c.what;
        EXPECT_EQ(response.header("access-control-allow-origin"), c.allowed) << c.what;
        // What the answer for JPEG content says depends on the Origin; any other answer is the same for
        // all. (Every JPEG here begins with its marker, and every range here at the file's start.)
        const bool jpeg = response.body.rfind("\xFF\xD8", 0) == 0;
        if (c.status / 100 == 2) {
            EXPECT_EQ(response.header("vary"), jpeg ? "Origin" : "") << c.what;
        }
    }

    AssetServer closed(scope, library::probe::asset_content_type, "");
    ASSERT_TRUE(closed.start());
    const std::string base_of_closed = closed.base_url();
    auto response = quorvane_test::raw_exchange(
        closed.port(), "GET /" + base_of_closed.substr(base_of_closed.rfind('/') + 1) + (root / "Pics/a.jpg").string() +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(closed.port()) +
                           "\r\nOrigin: app://page\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("access-control-allow-origin"), "");
}

TEST_F(AssetServerTest, LargeFileStreamsWhileOtherRequestsAreAnswered) {
    const std::string big = pattern_bytes(9 * 1024 * 1024 + 17);
    root.write("Pics/big.mp4", big);
    const std::string url = path_of(root / "Pics/big.mp4");

    // A client that asks for the whole file and reads nothing holds its transfer open.
    const int stalled = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(quorvane_test::send_all(
        stalled, "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n"));
    EXPECT_EQ(get(path_of(root / "Pics/a.jpg")).status, 200);

    auto whole = get(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == big);
    auto across_chunks = get(url, "Range: bytes=262000-1048600\r\n");
    EXPECT_EQ(across_chunks.status, 206);
    EXPECT_TRUE(across_chunks.body == big.substr(262000, 1048600 - 262000 + 1));
    ::close(stalled);
}

TEST_F(AssetServerTest, AFileThatShrinksWhileSentEndsTheConnectionShort) {
    constexpr std::size_t kLength = 64u << 20;
    const fs::path file = root.write("Pics/shrinking.mp4", std::string(kLength, 'x'));
    const int fd = quorvane_test::connect_loopback(server.port());
    ASSERT_GE(fd, 0);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_TRUE(quorvane_test::send_all(fd, "GET " + path_of(file) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                std::to_string(server.port()) + "\r\n\r\n"));
    char buffer[65536];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0);
        head.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_NE(head.find("Content-Length: 67108864"), std::string::npos);
    fs::resize_file(file, 0);

    // The announced length can no longer be met: the server hangs up rather than padding
    // the body or leaving the client waiting for bytes that will never come.
    std::size_t received = head.size() - (head.find("\r\n\r\n") + 4);
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received += static_cast<std::size_t>(got);
    EXPECT_EQ(got, 0) << "the connection should close, not time out";
    EXPECT_LT(received, kLength);
    ::close(fd);
    EXPECT_EQ(get(path_of(root / "Pics/a.jpg")).status, 200);
}

// Another user's connection is closed as it is accepted, whichever way it reached the loopback
// address, while ours that came the same way is served. The request carries the token, so a
// connection let through by mistake would be answered.
TEST_F(AssetServerTest, AnotherUsersConnectionIsClosedWhicheverWayItCame) {
    if (!quorvane_test::can_be_another_user()) {
        GTEST_SKIP() << "only root can make a socket of another user; PeerUser's tests cover the lookup";
    }
    const std::string head = "GET " + path_of(root / "Pics/a.jpg") + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                             std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n";
    // Everything the server sends until it closes, or until two seconds pass.
    auto exchange = [&head](int fd) {
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        quorvane_test::send_all(fd, head);
        std::string received;
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
        return received;
    };
    for (const auto& [what, route] : quorvane_test::kLoopbackRoutes) {
        const int ours = quorvane_test::connect_loopback_by(route, server.port());
        ASSERT_GE(ours, 0) << what;
        EXPECT_EQ(exchange(ours).rfind("HTTP/1.1 200", 0), 0u) << what;

        const auto theirs = quorvane_test::connect_loopback_as(quorvane_test::kNobody, server.port(), 1, route);
        ASSERT_EQ(theirs.size(), 1u) << what;
        EXPECT_EQ(exchange(theirs.front()), "") << what;
    }
}

TEST_F(AssetServerTest, StopsAndStartsAgain) {
    const auto first_port = server.port();
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.base_url(), "");
    EXPECT_LT(quorvane_test::connect_loopback(first_port), 0);
    ASSERT_TRUE(server.start());
    base = server.base_url();
    token = base.substr(base.rfind('/') + 1);
    EXPECT_EQ(get(path_of(root / "Pics/a.jpg")).status, 200);
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
