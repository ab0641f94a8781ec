/*
 * Checks the favourites helpers: turning saved file names and download part names into ids,
 * choosing a file extension, checking a favourite URL against a host list, listing, finding and
 * removing favourites in a folder, clearing stale part files, and resolving the favourites folder.
 * The name, extension and URL tests are tables run case by case. The folder tests work on real
 * files in TempDir folders. remove_stale_parts keeps state for each folder across calls in the
 * process, so each test uses a fresh folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "civitai/favorites.hpp"
#include "civitai/favorites_dir.hpp"
#include "i18n/locale.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::civitai::favorites {
namespace {

namespace fs = std::filesystem;
using quorvane_test::TempDir;

// The host list handed to validate_url. The URL cases show the comparison ignores case but accepts
// no other spelling of these two names.
const std::array<std::string, 2> kHosts = {"image.civitai.test", "cache.civitai.test"};

// A name is accepted only if it has the exact lower-case prefix, an optional '+', then decimal
// digits whose value is 1 to INT64_MAX (leading zeros allowed), then one dot and a non-empty
// extension with no further dot. For example, "0042" gives 42, while 9223372036854775808 is one
// past INT64_MAX and gives no id. An embedded zero byte, spaces, hex or a second sign reject the
// name.
TEST(ParseFavoriteId, AcceptsOnlyCivitaiNamesWithAPositiveId) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"civitai-123456.jpg", 123456},
        {"civitai-0042.png", 42},
        {"civitai-+7.jpg", 7},
        {"civitai-12.exe", 12},  // the extension is not compared with the list
        {"civitai-9223372036854775807.webm", INT64_MAX},
        {"civitai-1.\xFF\xFE", 1},  // a name that is not UTF-8 still has its id
        {"civitai-0.jpg", std::nullopt},
        {"civitai--3.jpg", std::nullopt},
        {"civitai--0.jpg", std::nullopt},
        {"civitai-12.tar.gz", std::nullopt},
        {"civitai-12.", std::nullopt},
        {"civitai-.jpg", std::nullopt},
        {"civitai-+.jpg", std::nullopt},
        {"civitai-+-1.jpg", std::nullopt},
        {"civitai- 1.jpg", std::nullopt},
        {"civitai-1 .jpg", std::nullopt},
        {"civitai-0x1F.jpg", std::nullopt},
        {"civitai-12", std::nullopt},
        {".civitai-12.part", std::nullopt},
        {"Civitai-12.jpg", std::nullopt},
        {"civitai-99999999999999999999.jpg", std::nullopt},  // beyond the signed 64-bit range
        {"civitai-9223372036854775808.jpg", std::nullopt},
        {"civitai-", std::nullopt},
        {"civitai", std::nullopt},
        {"", std::nullopt},
        {std::string("civitai-1\0.jpg", 14), std::nullopt},
    };
    // Streaming the name makes a failing row report which case it was.
    for (const auto& c : cases) EXPECT_EQ(parse_favorite_id(c.name), c.id) << c.name;
}

// Part names are stricter than favourite names: only the exact spelling part_name writes is
// accepted. That means a leading dot, the id in plain decimal with no sign or leading zero, and a
// lower-case ".part". So ".civitai-0042.part" gives no id even though the matching favourite name
// would give 42.
TEST(PartName, OnlyTheSpellingADownloadWrites) {
    EXPECT_EQ(part_name(123456), ".civitai-123456.part");
    struct Case {
        std::string name;
        std::optional<std::int64_t> id;
    } cases[] = {
        {".civitai-123456.part", 123456},
        {".civitai-9223372036854775807.part", INT64_MAX},
        {".civitai-0042.part", std::nullopt},
        {".civitai-+7.part", std::nullopt},
        {".civitai--7.part", std::nullopt},
        {".civitai-0.part", std::nullopt},
        {".civitai-.part", std::nullopt},
        {".civitai-9223372036854775808.part", std::nullopt},
        {".civitai-7.part.jpg", std::nullopt},
        {".civitai-7.PART", std::nullopt},
        {"civitai-7.part", std::nullopt},
        {".Civitai-7.part", std::nullopt},
        {".civitai-7a.part", std::nullopt},
        {".civitai-7", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_part_name(c.name), c.id) << c.name;
}

// A known content type wins, matched without regard to case or surrounding blanks, with anything
// after ';' ignored. An unknown or empty type falls back to the extension of the URL's last path
// segment. That segment is read without query, fragment or percent-decoding, and "JPEG" is mapped
// to "jpg". Anything still unknown becomes "jpg". For example, "video/quicktime" with "a.mov"
// gives jpg, because neither the type nor "mov" is known.
TEST(ExtensionFor, TheContentTypeDecidesThenTheUrl) {
    struct Case {
        std::optional<std::string_view> content_type;
        const char* url;
        std::string_view extension;
    } cases[] = {
        {"IMAGE/PNG; charset=binary", "https://x.test/a.jpg", "png"},
        {" video/webm ", "https://x.test/a", "webm"},
        {"image/jpeg", "https://x.test/a.png", "jpg"},
        {"image/gif", "https://x.test/a", "gif"},
        {"image/webp", "https://x.test/a", "webp"},
        {"video/mp4", "https://x.test/a", "mp4"},
        {std::nullopt, "https://x.test/x/a.JPEG", "jpg"},
        {std::nullopt, "https://x.test/clip.mp4?token=a.png#b.gif", "mp4"},
        {std::nullopt, "https://x.test/original=true/noext", "jpg"},
        {std::nullopt, "https://x.test/a.webp/", "jpg"},  // the last segment is empty
        {std::nullopt, "https://x.test/a.", "jpg"},
        {std::nullopt, "https://x.test", "jpg"},
        {std::nullopt, "https://x.test/a%2Epng", "jpg"},  // the segment is read encoded
        {"video/quicktime", "https://x.test/a.mov", "jpg"},
        {"application/octet-stream", "https://x.test/a.gif", "gif"},
        {"", "https://x.test/a.webm", "webm"},
        {"image/png\t;q=1", "https://x.test/a", "png"},
    };
    for (const auto& c : cases) {
        // Every table URL must parse; ASSERT_TRUE ends the test here if one does not.
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(extension_for(c.content_type, *url), c.extension) << (c.content_type ? *c.content_type : "none") << " " << c.url;
    }
}

// Two different errors are checked. A string that does not parse as a URL, including a port above
// 65535, gets the invalid-URL message. A URL that parses but is not https on an exact listed host
// gets the not-allowed message. Any valid port is accepted.
TEST(ValidateUrl, OnlyHttpsOnTheImageHosts) {
    // Messages are compared as English text, so the locale is set before any error is made.
    i18n::set_current(i18n::Locale::En);
    enum Outcome { Ok, BadUrl, NotAllowed };
    struct Case {
        const char* url;
        Outcome outcome;
    } cases[] = {
        {"https://image.civitai.test/a/original=true/1.jpeg", Ok},
        {"https://cache.civitai.test/x.mp4?sig=1", Ok},
        {"https://IMAGE.Civitai.TEST/a.png", Ok},  // host names compare in lower case
        {"https://image.civitai.test:8443/a.png", Ok},
        {"HTTPS://image.civitai.test/a.png", Ok},
        {"http://image.civitai.test/a.png", NotAllowed},
        {"https://image.civitai.test./a.png", NotAllowed},  // a trailing dot is another name
        {"https://evil.test/a.png", NotAllowed},
        {"https://image.civitai.test.evil.test/a.png", NotAllowed},
        {"https://evil.test/image.civitai.test/a.png", NotAllowed},
        {"ftp://image.civitai.test/a.png", NotAllowed},
        {"not a url", BadUrl},
        {"", BadUrl},
        {"/relative/a.png", BadUrl},
        {"https://image.civitai.test:99999/a.png", BadUrl},
    };
    for (const auto& c : cases) {
        auto url = validate_url(c.url, kHosts);
        switch (c.outcome) {
            // The streamed message is evaluated only when the expectation fails, which is exactly
            // when url holds an error, so calling error() here is reached only in that case.
            case Ok: EXPECT_TRUE(url) << c.url << ": " << url.error().message(); break;
            case BadUrl:
                ASSERT_FALSE(url) << c.url;
                EXPECT_EQ(url.error(), AppError(AppErrorCode::InvalidInput, "Invalid favorite URL.")) << c.url;
                break;
            case NotAllowed:
                ASSERT_FALSE(url) << c.url;
                EXPECT_EQ(url.error(), AppError(AppErrorCode::InvalidInput,
                                                "Only files from Civitai's image servers can be saved to favorites."))
                    << c.url;
                break;
        }
    }
}

// favorite_ids keeps every entry whose name parses, including a directory, and skips part files,
// wrong-case names and names with a second dot. existing_file returns the entry's real path.
// remove deletes one entry: it returns true when it deleted something, false when nothing matched,
// and an Io error when deletion fails.
TEST(FavoritesFolder, ListsFindsAndRemovesByName) {
    TempDir folder;
    folder.write("civitai-0042.png", "a");
    folder.write("civitai-7.jpg", "b");
    folder.write("Civitai-12.jpg", "c");
    folder.write(".civitai-9.part", "d");
    folder.write("civitai-8.\xFF.jpg", "e");      // two points: not a favourite, but listed without harm
    folder.write("civitai-5.\xFF", "f");          // not UTF-8, still id 5
    fs::create_directory(folder / "civitai-6.jpg");  // a folder with a favourite's name
    EXPECT_EQ(favorite_ids(folder.path()), (std::set<std::int64_t>{5, 6, 7, 42}));
    // Id 42 is found under its zero-padded name, so lookup goes by parsing each entry rather than
    // by formatting the id.
    EXPECT_EQ(existing_file(folder.path(), 42), folder / "civitai-0042.png");
    EXPECT_EQ(existing_file(folder.path(), 5), folder / "civitai-5.\xFF");
    EXPECT_EQ(existing_file(folder.path(), 12), std::nullopt);

    // Removal deletes a file. A folder carrying the name cannot be deleted: that fails with
    // Io, and the folder stays, as does the favourite.
    EXPECT_EQ(remove(folder.path(), 5), Result<bool>(true));
    EXPECT_FALSE(fs::exists(folder / "civitai-5.\xFF"));
    auto held_by_folder = remove(folder.path(), 6);
    ASSERT_FALSE(held_by_folder);
    EXPECT_EQ(held_by_folder.error().code(), AppErrorCode::Io);
    EXPECT_TRUE(fs::is_directory(folder / "civitai-6.jpg"));
    EXPECT_EQ(favorite_ids(folder.path()).count(6), 1u);
    // An id with no entry is not an error, just false.
    EXPECT_EQ(remove(folder.path(), 99), Result<bool>(false));

    // Two files of one id: one goes, the id is still a favourite.
    folder.write("civitai-7.png", "g");
    // One call removes one entry, so the other file of id 7 keeps the id listed.
    EXPECT_EQ(remove(folder.path(), 7), Result<bool>(true));
    EXPECT_EQ(favorite_ids(folder.path()).count(7), 1u);

    // A link is removed itself; its target stays.
    TempDir outside;
    const auto target = outside.write("kept.jpg", "h");
    // remove deletes the link itself and does not follow it.
    fs::create_symlink(target, folder / "civitai-11.jpg");
    EXPECT_EQ(remove(folder.path(), 11), Result<bool>(true));
    EXPECT_TRUE(fs::exists(target));
}

// Only regular files with the exact part spelling are deleted, and only when no IdLock in this
// process holds their id. A directory or a symlink with that spelling stays, as do other names.
// The cleanup runs only on the first call for a folder.
TEST(FavoritesFolder, StalePartFilesOfThisProgramAreRemovedOnce) {
    TempDir folder;
    TempDir outside;
    const auto target = outside.write("kept", "k");
    folder.write(".civitai-5.part", "left by a killed download");
    folder.write(".civitai-6.part", "a download of this process is writing it");
    folder.write(".civitai-05.part", "not our spelling");
    folder.write(".civitai-x.part", "not ours");
    folder.write("civitai-5.jpg", "a favourite");
    folder.write("notes.part", "the user's");
    fs::create_directory(folder / ".civitai-7.part");
    fs::create_symlink(target, folder / ".civitai-8.part");
    {
        // Holding the lock on id 6 marks its part file as a live download. The inner scope
        // releases the lock before the folder is listed.
        const IdLock saving(6);
        // This is the first call for this folder in the process, so it cleans.
        remove_stale_parts(folder.path());
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".civitai-6.part", ".civitai-05.part", ".civitai-x.part", "civitai-5.jpg",
                                            "notes.part", ".civitai-7.part", ".civitai-8.part"}));
    // The symlink was left in place, and its target outside the folder is untouched.
    EXPECT_TRUE(fs::exists(target));

    // Once per folder: a part file that appears later belongs to this run.
    folder.write(".civitai-9.part", "x");
    // A second call for the same folder does nothing, so .civitai-9.part survives although no lock
    // holds id 9.
    remove_stale_parts(folder.path());
    EXPECT_TRUE(fs::exists(folder / ".civitai-9.part"));
}

// A missing path, a path that is a regular file, and an unreadable directory all act as an empty
// folder: no ids, no file, and remove gives false rather than an error.
TEST(FavoritesFolder, AFolderThatCannotBeListedHoldsNone) {
    TempDir root;
    const auto file = root.write("plain", "x");
    for (const fs::path& folder : {root / "missing", file}) {
        EXPECT_TRUE(favorite_ids(folder).empty()) << folder;
        EXPECT_EQ(existing_file(folder, 1), std::nullopt) << folder;
        EXPECT_EQ(remove(folder, 1), Result<bool>(false)) << folder;
    }
    if (::geteuid() != 0) {  // root reads any folder
        const auto locked = root / "locked";
        fs::create_directory(locked);
        root.write("locked/civitai-1.jpg", "x");
        // With no permissions, a non-root user cannot list the directory.
        fs::permissions(locked, fs::perms::none);
        EXPECT_TRUE(favorite_ids(locked).empty());
        // Restoring the owner's rights lets TempDir delete the folder afterwards.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

// A set folder is returned as given, without checking that it exists and without reading the
// environment. Otherwise the pictures folder comes from user-dirs.dirs under XDG_CONFIG_HOME, with
// $HOME expanded, or else defaults to HOME/Pictures. The favourites subfolder name is then
// appended. With no HOME there is nothing to resolve from, and the result is a Platform error.
TEST(FavoritesDir, TheSettingElseCivitaiFavoritesInPictures) {
    i18n::set_current(i18n::Locale::En);
    TempDir home;
    // Builds an Environment whose variable lookup sees only the given map. Its second callable
    // always yields an empty optional.
    const auto only = [](std::map<std::string, std::string> variables) {
        return paths::Environment{[variables](const char* name) -> std::optional<std::string> {
                                           auto found = variables.find(name);
                                           if (found == variables.end()) return std::nullopt;
                                           return found->second;
                                       },
                                       [] { return std::optional<std::string>(); }};
    };
    settings::Settings chosen;
    chosen.civitai_favorites_dir = "/somewhere/not/made";
    // An empty environment still resolves, because the setting is used first.
    EXPECT_EQ(favorites_dir(chosen, only({})), Result<fs::path>(fs::path("/somewhere/not/made")));

    const settings::Settings defaults;
    // No user-dirs.dirs exists yet, so HOME/Pictures is the fallback.
    EXPECT_EQ(favorites_dir(defaults, only({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "cfg").string()}})),
              Result<fs::path>(home / "Pictures" / "Civitai Favorites"));
    // The quoted value has $HOME replaced by the HOME variable, giving home/Bilder.
    home.write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(favorites_dir(defaults, only({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "cfg").string()}})),
              Result<fs::path>(home / "Bilder" / "Civitai Favorites"));
    // Without HOME or a setting, no folder can be resolved.
    auto none = favorites_dir(defaults, only({}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), AppErrorCode::Platform);
    EXPECT_TRUE(none.error().message().starts_with("Window or system operation failed: ")) << none.error().message();
    EXPECT_FALSE(fs::exists(home / "Bilder"));  // resolving creates nothing
}

}  // namespace
}  // namespace quorvane_lib::civitai::favorites
