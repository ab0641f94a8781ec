/*
 * Tests the commands that act on catalogued media and on program folders, run through a
 * HeadlessDispatcher. The fixture creates a catalogue with one folder, opens its database and
 * registers it, along with an AppDirs built in a separate temporary directory, in the dispatcher's
 * app. Media ids come from rows added straight into the catalogue. The headless desktop records
 * which paths were opened or revealed and what text the clipboard holds, and it can be told to
 * fail a service. The tests compare the replies with those records. FavouritesFolderTest adds a
 * settings store and an environment that defines only HOME.
 */
#include <gtest/gtest.h>

#include "paths/paths.hpp"
#include "db/db.hpp"
#include "i18n/locale.hpp"
#include "library/catalogue.hpp"
#include "settings/store.hpp"
#include "support/headless_dispatcher.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::app {
namespace {

namespace fs = std::filesystem;
using framework::headless::HeadlessDesktop;

// The program's gate and dispatcher on the headless backend with a real catalogue file.
class MediaActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current(i18n::Locale::En);
        // The folder row is added before the database is opened and registered; its id is kept for
        // catalogued().
        folder = catalogue.add_folder(files.path().string());
        auto db = db::Db::open(catalogue.dir() / "library.sqlite3");
        ASSERT_TRUE(db);
        // The commands find the database in the app's state, so it is moved into a shared_ptr and
        // managed here.
        h.app().manage(std::make_shared<db::Db>(std::move(*db)));
        // The data and logs folders sit under data, so app_open_data_dir is expected to open
        // data.path()/"data".
        auto dirs = paths::AppDirs::create(data.path() / "data", data.path() / "logs");
        ASSERT_TRUE(dirs);
        h.app().manage(std::make_shared<paths::AppDirs>(std::move(*dirs)));
    }

    // Adds an image row under the fixture's folder and returns its id, which the commands take as
    // "id".
    std::int64_t catalogued(const std::string& path) { return catalogue.add_media(folder, path, "image", 1); }
    framework::Reply call(const std::string& command, const std::string& args = "{}") { return h.call(command, args); }
    HeadlessDesktop& desktop() { return h.backend().desktop(); }
    // Yields the clipboard text, or nullopt when the clipboard holds nothing.
    std::optional<std::string> clipboard() { return *desktop().read_text(); }

    quorvane_test::TempDir files;
    quorvane_test::TempDir data;
    library::testing::Catalogue catalogue;
    std::int64_t folder = 0;
    quorvane_test::HeadlessDispatcher h;
};

const framework::Reply kNull{true, "null"};
const framework::Reply kNotFound{false, R"({"code":"notFound","message":"Couldn't find this file. It may have been moved or deleted."})"};
const framework::Reply kMoved{
    false, R"({"code":"notFound","message":"The file is no longer in its original location. It may have been moved or deleted."})"};

TEST_F(MediaActionsTest, ActOnTheStoredBytesAndCopyTheirTextForm) {
    // A name that is not UTF-8: open and reveal get the bytes, the clipboard gets U+FFFD.
    const std::string odd = (files.path() / "caf\xe9.png").string();
    files.write("caf\xe9.png", "x");
    const auto id = catalogued(odd);
    const std::string args = R"({"id":)" + std::to_string(id) + "}";

    EXPECT_EQ(call("media_open", args), kNull);
    EXPECT_EQ(call("media_reveal", args), kNull);
    EXPECT_EQ(call("media_copy_path", args), kNull);
    EXPECT_EQ(desktop().opened(), std::vector<fs::path>{odd});
    EXPECT_EQ(desktop().revealed(), std::vector<fs::path>{odd});
    // The copied text has the invalid byte replaced by the UTF-8 encoding of U+FFFD, while the
    // opened and revealed paths keep the original bytes.
    EXPECT_EQ(clipboard(), (files.path() / "caf\xef\xbf\xbd.png").string());
}

// Each command checks that the stored path still exists before calling the desktop. Any entry
// reachable through links passes, even a folder. A deleted file, a dangling link, or a path
// through something that is now a file gets kMoved.
TEST_F(MediaActionsTest, WhatIsNoLongerThereIsRefusedBeforeTheDesktopIsAsked) {
    files.write("kept.png", "x");
    files.write("gone.png", "x");
    fs::create_symlink(files.path() / "kept.png", files.path() / "good-link.png");
    fs::create_symlink(files.path() / "nowhere.png", files.path() / "dangling.png");
    fs::create_directories(files.path() / "a-folder.png");
    struct Case {
        const char* name;
        std::string args;
        framework::Reply reply;
    } cases[] = {
        {"deleted after the scan", "gone.png", kMoved},
        {"dangling link", "dangling.png", kMoved},
        {"folder on the way is now a file", "kept.png/inner.png", kMoved},
        {"link to a file", "good-link.png", kNull},
        {"any kind of entry passes", "a-folder.png", kNull},
    };
    std::vector<std::pair<std::string, std::string>> ids;
    // The ids are taken while every case's path exists except nowhere.png, so the catalogue holds
    // five rows before gone.png is removed.
    for (const auto& c : cases) ids.emplace_back(c.name, std::to_string(catalogued((files.path() / c.args).string())));
    fs::remove(files.path() / "gone.png");

    // Counts the cases expected to succeed; each such case opens and reveals once. Here 2 of the 5
    // pass, so 2 opens and 2 reveals are expected.
    std::size_t passed = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (const char* command : {"media_open", "media_reveal", "media_copy_path"}) {
            EXPECT_EQ(call(command, R"({"id":)" + ids[i].second + "}"), cases[i].reply) << cases[i].name << " " << command;
        }
        passed += cases[i].reply.ok;
    }
    EXPECT_EQ(desktop().opened().size(), passed);
    EXPECT_EQ(desktop().revealed().size(), passed);
    // The catalogue keeps its rows; the next scan removes them.
    EXPECT_EQ(catalogue.count("SELECT COUNT(*) FROM media"), static_cast<std::int64_t>(std::size(cases)));

    // An id with no catalogue row gets kNotFound, a different message from kMoved.
    for (const char* command : {"media_open", "media_reveal", "media_copy_path"})
        EXPECT_EQ(call(command, R"({"id":987654})"), kNotFound) << command;
}

// Open and reveal failures carry the backend's reason, while a clipboard failure has a fixed
// message. The failed write leaves the clipboard empty instead of holding "before".
TEST_F(MediaActionsTest, DesktopRefusalsBecomeTheirOwnMessages) {
    files.write("a.png", "x");
    const std::string args = R"({"id":)" + std::to_string(catalogued((files.path() / "a.png").string())) + "}";
    ASSERT_TRUE(desktop().write_text("before"));
    desktop().fail(HeadlessDesktop::Service::Open, "no application for image/png");
    desktop().fail(HeadlessDesktop::Service::Reveal, "no file manager");
    desktop().fail(HeadlessDesktop::Service::Clipboard, "refused");
    EXPECT_EQ(call("media_open", args), (framework::Reply{false, R"({"code":"platform","message":"Couldn't open: no application for image/png"})"}));
    EXPECT_EQ(call("media_reveal", args), (framework::Reply{false, R"({"code":"platform","message":"Couldn't open: no file manager"})"}));
    EXPECT_EQ(call("media_copy_path", args), (framework::Reply{false, R"({"code":"platform","message":"Couldn't write to the clipboard."})"}));
    EXPECT_EQ(clipboard(), std::nullopt) << "the old contents are gone";
    // Opening the data folder goes through the same Open service, so its failure shows that
    // service's reason.
    EXPECT_EQ(call("app_open_data_dir"), (framework::Reply{false, R"({"code":"platform","message":"Couldn't open: no application for image/png"})"}));
}

TEST_F(MediaActionsTest, DataFolderOpensWithAnEmptyCatalogue) {
    EXPECT_EQ(call("app_open_data_dir"), kNull);
    EXPECT_EQ(desktop().opened(), std::vector<fs::path>{data.path() / "data"});
}

// The favourites folder: the setting, else "Civitai Favorites" in the Pictures folder of a home
// made for the test.
class FavouritesFolderTest : public MediaActionsTest {
protected:
    // The store is loaded from the Db that the base SetUp registered. The environment answers only
    // HOME, and its second callback yields no value.
    void SetUp() override {
        MediaActionsTest::SetUp();
        auto store = settings::store::SettingsStore::load(h.app().state<db::Db>());
        ASSERT_TRUE(store);
        h.app().manage(std::make_shared<settings::store::SettingsStore>(std::move(*store)));
        h.app().manage(std::make_shared<paths::Environment>(paths::Environment{
            [this](const char* name) -> std::optional<std::string> {
                if (std::string_view(name) == "HOME") return home.path().string();
                return std::nullopt;
            },
            [] { return std::optional<std::string>(); }}));
    }
    // Saves the favourites folder through the registered store into the same database the command
    // reads.
    void configure(const fs::path& favourites) {
        ASSERT_TRUE(h.app().state<settings::store::SettingsStore>().set_favorites_dir(h.app().state<db::Db>(), favourites.string()));
    }
    quorvane_test::TempDir home;
};

// Without the setting, Pictures/Civitai Favorites under HOME is created. A configured path is
// created with its missing parents. Each call opens the folder, even when it already exists, so
// three opens are recorded.
TEST_F(FavouritesFolderTest, TheFolderIsMadeWithItsParentsAndOpened) {
    EXPECT_EQ(call("civitai_open_favorites_dir"), kNull);
    const auto standard = home.path() / "Pictures" / "Civitai Favorites";
    EXPECT_TRUE(fs::is_directory(standard));

    const auto configured = home.path() / "gone" / "deeper" / "favourites";
    configure(configured);
    EXPECT_EQ(call("civitai_open_favorites_dir"), kNull);
    EXPECT_TRUE(fs::is_directory(configured));
    EXPECT_EQ(call("civitai_open_favorites_dir"), kNull) << "an existing folder is no error";
    EXPECT_EQ(desktop().opened(), (std::vector<fs::path>{standard, configured, configured}));
}

// A parent that is a plain file makes creation fail with an io error, and the desktop is never
// asked to open anything.
TEST_F(FavouritesFolderTest, AFolderThatCannotBeMadeIsAnIoErrorAndNothingIsOpened) {
    home.write("file", "x");
    configure(home.path() / "file" / "favourites");
    EXPECT_EQ(call("civitai_open_favorites_dir"),
              (framework::Reply{false, R"({"code":"io","message":"Couldn't read or write the file: Not a directory"})"}));
    EXPECT_TRUE(desktop().opened().empty());
}

}  // namespace
}  // namespace quorvane_lib::app
