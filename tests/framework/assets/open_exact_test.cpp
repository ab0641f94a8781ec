/*
 * Checks that ExactFile opens a regular file by its absolute path and refuses links anywhere on
 * that path. A missing file, a folder or a named pipe counts as Missing, while a link or a
 * relative path counts as Refused. Both ways of opening must give the same answer for every case.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <variant>

#include "framework/assets/open_exact.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework::assets {
namespace {

namespace fs = std::filesystem;

// What the server opens is the canonical path the scope judged. Should a link have been
// swapped in anywhere on that path since, the open must fail rather than follow it.
TEST(ExactFile, OpensOnlyThePathAsWrittenWithoutFollowingLinks) {
    quorvane_test::TempDir root;
    root.write("real/photo.jpg", "photo");
    root.write("secret/key", "key");
    // A folder link and a file link, each pointing into "secret", so a path can reach the key
    // either through a folder on the way or through its last component.
    fs::create_directory_symlink(root / "secret", root / "swapped");
    fs::create_symlink(root / "secret/key", root / "real/link.jpg");
    ::mkfifo((root / "real/pipe.jpg").c_str(), 0600);
    // The base is canonical, so links in the temporary folder's own location cannot cause a
    // refusal. Only the links made here are tested.
    const fs::path base = fs::canonical(root.path());

    enum Answer { Opens, Missing, Refused };
    struct Case {
        const char* what;
        fs::path path;
        Answer answer;
    } cases[] = {
        {"a regular file", base / "real/photo.jpg", Opens},
        {"a link as the last component", base / "real/link.jpg", Refused},
        {"a link as a folder on the way", base / "swapped/key", Refused},
        {"a missing file", base / "real/gone.jpg", Missing},
        {"a folder", base / "real", Missing},
        {"a named pipe, without blocking", base / "real/pipe.jpg", Missing},
        {"a relative path", fs::path("real/photo.jpg"), Refused},
    };
    // Both ways of opening are run against the same table and must agree on every case.
    for (auto open : {&ExactFile::open, &ExactFile::open_by_walk}) {
        for (const auto& c : cases) {
            auto opened = open(c.path);
            switch (c.answer) {
                case Opens:
                    ASSERT_TRUE(std::holds_alternative<ExactFile>(opened)) << c.what;
                    // Five is the length of "photo", the content written to that file.
                    EXPECT_EQ(std::get<ExactFile>(opened).size(), 5u) << c.what;
                    break;
                case Missing:
                case Refused:
                    // A failed open must hold a Fault rather than a file, and the right kind of
                    // Fault.
                    ASSERT_TRUE(std::holds_alternative<ExactFile::Fault>(opened)) << c.what;
                    EXPECT_EQ(std::get<ExactFile::Fault>(opened),
                              c.answer == Missing ? ExactFile::Fault::Missing : ExactFile::Fault::Refused)
                        << c.what;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
