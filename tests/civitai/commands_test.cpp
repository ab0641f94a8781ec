/*
 * Drives the Civitai commands through the headless dispatcher against a loopback HTTPS server,
 * then checks the JSON replies and the files left in the favourites folder. SetUp does several
 * things: it serves a fixed page of three images and slow PNG downloads, opens a real SQLite
 * catalogue in a temporary folder, loads settings from it, and registers the catalogue, settings
 * store, client and path environment with the app. Each test calls commands by name through
 * `call`, or through `invoke` when the replies must overlap in time. The download counter and the
 * 300 ms pause let the concurrency test catch a save while it is still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <future>

#include "paths/paths.hpp"
#include "civitai/client.hpp"
#include "civitai/https_server.hpp"
#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "settings/store.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::civitai {
namespace {

namespace fs = std::filesystem;
using quorvane_test::kImageHost;

// The four commands as the page calls them: the program's gate and dispatcher on the
// headless backend, a real catalogue with its settings store, the client pointed at the
// loopback server, and a home folder of the test's own.
class CivitaiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        auto& routes = server.routes();
        routes.Get("/api/v1/images", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"items":[{"id":7,"url":"u7"},{"id":8,"url":"u8"},{"id":9,"url":"u9"}]})",
                            "application/json");
        });
        // The pattern matches any numeric id. Each request bumps the counter before pausing, so a
        // test can wait for a download to be in flight.
        routes.Get(R"(/img/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_started;
            server.pause(std::chrono::milliseconds(300));  // long enough for a second save to arrive
            res.set_content("PNGDATA", "image/png");
        });
        server.start();

        auto db = db::Db::open(data / "library.sqlite3");
        // A fatal assertion inside SetUp makes gtest skip the test body, so no test runs against a
        // half-built app.
        ASSERT_TRUE(db);
        // The catalogue is moved into shared ownership before the settings load, so the store
        // reads from the same object the app later manages.
        auto shared_db = std::make_shared<db::Db>(std::move(*db));
        auto store = settings::store::SettingsStore::load(*shared_db);
        ASSERT_TRUE(store);
        h.app().manage(shared_db);
        h.app().manage(std::make_shared<settings::store::SettingsStore>(std::move(*store)));
        // The server's options are passed in so the client's requests reach the loopback server.
        auto client = CivitaiClient::create("1.0.0", server.options());
        ASSERT_TRUE(client);
        h.app().manage(std::make_shared<CivitaiClient>(std::move(*client)));
        // The environment captures `this`, so setting `no_home` later in a test changes what the
        // next HOME lookup returns.
        h.app().manage(std::make_shared<paths::Environment>(environment()));
    }
    void TearDown() override { i18n::set_current(i18n::Locale::ZhCn); }

    // HOME is the test's folder unless `no_home`; there is no user-dirs.dirs file.
    paths::Environment environment() {
        return paths::Environment{[this](const char* name) -> std::optional<std::string> {
                                           // HOME is the only variable answered, and only while
                                           // `no_home` is false. Every other name reads as unset.
                                           if (std::string_view(name) == "HOME" && !no_home) return home.path().string();
                                           return std::nullopt;
                                       },
                                       [] { return std::optional<std::string>(); }};
    }
    // The default "{}" suits the commands that take no arguments.
    framework::Reply call(const std::string& command, const std::string& args = "{}") { return h.call(command, args); }
    // The JSON is built by concatenation without escaping, so `url` must not contain quotes or
    // backslashes.
    std::string favorite_args(std::int64_t id, const std::string& url, bool favorite) {
        return R"({"id":)" + std::to_string(id) + R"(,"url":")" + url + R"(","favorite":)" + (favorite ? "true" : "false") + "}";
    }
    std::string image_url(std::int64_t id) { return server.url(kImageHost, "/img/" + std::to_string(id) + ".png"); }
    fs::path folder() { return home / "Pictures" / "Civitai Favorites"; }
    std::size_t settings_events() { return h.received("settings-changed"); }

    quorvane_test::HttpsServer server;
    quorvane_test::TempDir data;
    quorvane_test::TempDir home;
    bool no_home = false;
    std::atomic<int> downloads_started{0};
    quorvane_test::HeadlessDispatcher h{{"settings-changed"}};
};

// A leftover hidden ".part" file is deleted when a page is fetched. An existing file marks its id
// as a favourite whatever its extension, so the ".gif" makes id 8 true.
TEST_F(CivitaiCommands, ImagesAreMarkedFromTheFavouritesFolder) {
    fs::create_directories(folder());
    std::ofstream(folder() / "civitai-8.gif") << "x";
    std::ofstream(folder() / ".civitai-9.part") << "left by a download the program did not live to finish";
    auto reply = call("civitai_images", R"({"query":{"period":"week","sort":"newest","browsingLevel":1}})");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_FALSE(fs::exists(folder() / ".civitai-9.part"));
    EXPECT_TRUE(fs::exists(folder() / "civitai-8.gif"));
    EXPECT_EQ(reply.json,
              R"({"items":[{"id":7,"url":"u7","blurHash":null,"width":1,"height":1,"kind":"image","favorite":false},)"
              R"({"id":8,"url":"u8","blurHash":null,"width":1,"height":1,"kind":"image","favorite":true},)"
              R"({"id":9,"url":"u9","blurHash":null,"width":1,"height":1,"kind":"image","favorite":false}],"nextCursor":null})");

    // Each reply is only a prefix of the error text, checked by `rfind(prefix, 0) == 0`, which is
    // a starts-with test.
    struct Case {
        const char* args;
        const char* reply;  // the start of the rejection
    } refused[] = {
        {R"({"query":{"period":"week","sort":"newest","browsingLevel":0}})",
         R"({"code":"invalidInput","message":"Select at least one content rating."})"},
        {R"({"query":{"period":"week","sort":"newest","browsingLevel":3,"extra":1}})",
         "\"invalid args `query` for command `civitai_images`: unknown field `extra`"},
        {R"({})", "\"invalid args `query` for command `civitai_images`"},
    };
    for (const auto& c : refused) {
        auto answer = call("civitai_images", c.args);
        EXPECT_FALSE(answer.ok) << c.args;
        EXPECT_EQ(answer.json.rfind(c.reply, 0), 0u) << answer.json;
    }
    // The count is 1 because only the first, accepted query reached the server.
    EXPECT_EQ(server.seen().size(), 1u);  // refused queries send nothing

    // Without a Pictures folder the fetched page is dropped.
    no_home = true;
    // The query is also accepted in array form. The request is still sent (the count goes from 1
    // to 2), but the reply fails because no Pictures folder can be found.
    auto homeless = call("civitai_images", R"({"query":["week","newest",1,null]})");
    EXPECT_FALSE(homeless.ok);
    EXPECT_EQ(homeless.json.rfind(R"({"code":"platform","message":"Window or system operation failed: )", 0), 0u)
        << homeless.json;
    EXPECT_EQ(server.seen().size(), 2u);
}

TEST_F(CivitaiCommands, SetFavoriteSavesAndRemoves) {
    // Ids below 1 are refused before anything else, whatever "favorite" says.
    for (const char* id : {"0", "-1"}) {
        for (bool favorite : {true, false}) {
            // With both "0" and "-1", and with `favorite` true or false, all four calls get the
            // same invalid-ID error.
            auto reply = call("civitai_set_favorite", favorite_args(std::stoll(id), image_url(1), favorite));
            EXPECT_EQ(reply, (framework::Reply{false, R"({"code":"invalidInput","message":"Invalid Civitai image ID."})"}));
        }
    }
    auto foreign = call("civitai_set_favorite", favorite_args(5, "https://elsewhere.test/a.png", true));
    EXPECT_EQ(foreign.json, R"({"code":"invalidInput","message":"Only files from Civitai's image servers can be saved to favorites."})");
    // Neither the bad ids nor the foreign host caused any request.
    EXPECT_TRUE(server.seen().empty());

    // The favourites folder did not exist before this call, so saving creates it.
    EXPECT_EQ(call("civitai_set_favorite", favorite_args(5, image_url(5), true)), (framework::Reply{true, "true"}));
    EXPECT_TRUE(fs::exists(folder() / "civitai-5.png"));  // the folder was made

    // An existing file: true at once, no request, whatever the URL's type.
    const auto before = server.seen().size();
    // The ".mp4" target would otherwise be fetched, but an existing file for id 5 answers at once.
    EXPECT_EQ(call("civitai_set_favorite", favorite_args(5, server.url(kImageHost, "/clip.mp4"), true)),
              (framework::Reply{true, "true"}));
    EXPECT_EQ(server.seen().size(), before);

    // Removing answers false, with or without a file; "url" is not looked at.
    EXPECT_EQ(call("civitai_set_favorite", favorite_args(5, "not a url", false)), (framework::Reply{true, "false"}));
    EXPECT_FALSE(fs::exists(folder() / "civitai-5.png"));
    EXPECT_EQ(call("civitai_set_favorite", favorite_args(5, "", false)), (framework::Reply{true, "false"}));
    EXPECT_TRUE(fs::is_empty(folder()));

    // A folder carrying a favourite's name cannot be removed: the page hears of it.
    fs::create_directory(folder() / "civitai-6.jpg");
    auto refused = call("civitai_set_favorite", favorite_args(6, "", false));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json.rfind(R"({"code":"io","message":)", 0), 0u) << refused.json;
    EXPECT_TRUE(fs::is_directory(folder() / "civitai-6.jpg"));
}

TEST_F(CivitaiCommands, TwoSavesOfOneIdDownloadOnce) {
    // Both saves are started before either is awaited, so the second arrives during the first
    // one's 300 ms pause.
    auto first = h.backend().invoke("main", "civitai_set_favorite", favorite_args(77, image_url(77), true));
    auto second = h.backend().invoke("main", "civitai_set_favorite", favorite_args(77, image_url(77), true));
    EXPECT_EQ(first.get(), (framework::Reply{true, "true"}));
    EXPECT_EQ(second.get(), (framework::Reply{true, "true"}));
    std::size_t downloads = 0;
    // Counts requests for id 77 only. The expected 1 shows the second save reused the first
    // download.
    for (const auto& seen : server.seen()) downloads += seen.target == "/img/77.png";
    EXPECT_EQ(downloads, 1u);
    std::vector<fs::path> files;
    // Exactly one file is expected, so no ".part" file may remain.
    for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{"civitai-77.png"});

    // A removal racing a save waits for it: afterwards there is no file.
    auto saving = h.backend().invoke("main", "civitai_set_favorite", favorite_args(78, image_url(78), true));
    while (downloads_started < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the save holds the id
    auto removing = h.backend().invoke("main", "civitai_set_favorite", favorite_args(78, "", false));
    // The save still answers true, even though the later removal deletes its file.
    EXPECT_EQ(saving.get(), (framework::Reply{true, "true"}));
    EXPECT_EQ(removing.get(), (framework::Reply{true, "false"}));
    EXPECT_FALSE(fs::exists(folder() / "civitai-78.png"));
    EXPECT_FALSE(fs::exists(folder() / ".civitai-78.part"));
}

TEST_F(CivitaiCommands, ChoosingTheFolder) {
    EXPECT_EQ(call("civitai_favorites_dir"), (framework::Reply{true, "\"" + folder().string() + "\""}));

    auto& dialogs = h.backend().scripted_dialogs();
    std::string parent;
    // The scripted dialog returns no location, which stands for a cancel. The reply is null and no
    // settings event fires.
    dialogs.push([&parent](const framework::FolderDialog& dialog) {
        parent = dialog.parent;
        return framework::Result<std::optional<framework::Location>>(std::nullopt);
    });
    EXPECT_EQ(call("civitai_choose_favorites_dir"), (framework::Reply{true, "null"}));
    // The dialog's parent is "main", the window named when the command was sent.
    EXPECT_EQ(parent, "main") << "the dialog belongs to the window that asked";
    EXPECT_EQ(settings_events(), 0u);
    EXPECT_EQ(dialogs.titles_shown(), std::vector<std::string>{"Choose Where to Save Civitai Favorites"});

    // A link to a folder is stored resolved, and the pages hear of it.
    quorvane_test::TempDir chosen;
    fs::create_directory(chosen / "real");
    fs::create_directory_symlink(chosen / "real", chosen / "link");
    // `canonical` follows the symlink, giving the path that should be stored and returned.
    const std::string real = fs::canonical(chosen / "real").string();
    dialogs.push_path(chosen / "link");
    EXPECT_EQ(call("civitai_choose_favorites_dir"), (framework::Reply{true, "\"" + real + "\""}));
    // A successful choice fires exactly one settings event.
    EXPECT_EQ(settings_events(), 1u);
    EXPECT_EQ(h.app().state<settings::store::SettingsStore>().get().civitai_favorites_dir, real);
    EXPECT_EQ(call("civitai_favorites_dir"), (framework::Reply{true, "\"" + real + "\""}));

    // A file, a missing folder and a name that is not UTF-8 are refused and change nothing.
    const auto file = chosen.write("plain.txt", "x");
    // The byte 0xFF cannot appear in valid UTF-8, which makes the name unusable as a folder path.
    fs::create_directory(chosen / "bad\xFF");
    struct Case {
        fs::path path;
        const char* reply;
    } cases[] = {
        {file, R"({"code":"invalidInput","message":"Please choose a folder."})"},
        {chosen / "missing", nullptr},
        {chosen / "bad\xFF", R"({"code":"invalidInput","message":"The folder path contains unsupported characters."})"},
    };
    for (const auto& c : cases) {
        dialogs.push_path(c.path);
        auto reply = call("civitai_choose_favorites_dir");
        EXPECT_FALSE(reply.ok) << c.path;
        if (c.reply != nullptr) {
            EXPECT_EQ(reply.json, c.reply);
        }
    }
    // The event count and the stored folder are unchanged after the three refused choices.
    EXPECT_EQ(settings_events(), 1u);
    EXPECT_EQ(h.app().state<settings::store::SettingsStore>().get().civitai_favorites_dir, real);
}

}  // namespace
}  // namespace quorvane_lib::civitai
