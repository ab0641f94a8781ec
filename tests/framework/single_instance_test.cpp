/*
 * Tests claim_instance and adopt_instance, which let one program hold a socket name. The first
 * start locks the name's .lock file and listens. Every later start connects, sends its SecondStart
 * (arguments, working folder, startup id) and gets nullptr back instead of a holder, and the
 * holder hands that start to the handler set with on_second_start. Where the name's folder holds
 * no socket, the lock stays beside the name and the socket goes to the first suitable place from
 * ClaimOptions::fallback_folders. Holders pass the name on through pause, adopt_instance on
 * duplicated descriptors and let_go, and release, reset or a crash free it. ClaimOptions hooks
 * here make binding fail, owners go unrecorded, or places lie in the test's folder.
 */
#include "framework/single_instance.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "support/exfat_mount.hpp"
#include "support/foreign_holder.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Collects the starts a holder delivers on its own thread. The mutex guards starts, and arrived
// wakes wait_for.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SecondStart> starts;

    SingleInstance::Handler handler() {
        return [this](SecondStart start) {
            std::lock_guard lock(mutex);
            starts.push_back(std::move(start));
            arrived.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        // Gives up after five seconds, returning false when fewer than count starts have arrived.
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return starts.size() >= count; });
    }
};

// Whether `start`, claiming the name of `socket` with `options`, is handed to its holder: the claim
// brings up no program of its own and the first start `received` hears is `start`.
::testing::AssertionResult handed_over(const std::string& socket, const SecondStart& start, Received& received,
                                       const ClaimOptions& options = {}) {
    auto handed = claim_instance(socket, start, options);
    if (!handed) return ::testing::AssertionFailure() << handed.error().message;
    // A successful claim that returns a holder means the start came up on its own rather than
    // being handed over.
    if (*handed != nullptr) return ::testing::AssertionFailure() << "a second program came up on the same name";
    if (!received.wait_for(1)) return ::testing::AssertionFailure() << "the holder heard no start";
    // The first start the holder hears must equal start field by field.
    if (!(received.starts.front() == start)) return ::testing::AssertionFailure() << "the holder heard another start";
    return ::testing::AssertionSuccess();
}

// The socket's path in a private folder of the test (made by the claim).
struct Place {
    quorvane_test::TempDir dir;
    // dir is declared first, so its path exists when socket is built from it. The run folder below
    // it is left for the claim to create.
    std::string socket = (dir / "run" / "quorvane.socket").string();
};

// A plain client connected to `socket`, which does whatever the test makes it do.
int connect_to(const std::string& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the copy limited to one byte less than sun_path keep the path
    // NUL-terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A holder of this user made by hand: the name's lock taken and its socket listening, with no
// program behind them. Both descriptors are -1 when either could not be made.
std::pair<int, int> hold_name(const Place& place) {
    fs::create_directory(place.dir / "run");
    // owner_all gives the folder 0700, the mode a claim leaves its own folder with.
    fs::permissions(place.dir / "run", fs::perms::owner_all);
    // The lock sits at the socket's path plus ".lock", where a claim looks for it.
    const int lock = ::open((place.socket + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, place.socket.c_str(), sizeof address.sun_path - 1);
    // The lock is taken before the bind, as a real holder would hold it. If any step fails,
    // whatever was opened is closed, so the caller gets two -1s and owns nothing.
    if (lock < 0 || listener < 0 || ::flock(lock, LOCK_EX) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
        if (lock >= 0) ::close(lock);
        if (listener >= 0) ::close(listener);
        return {-1, -1};
    }
    return {lock, listener};
}

// The user's places for sockets, as two folders beside the test's own (which the test removes),
// so that no test leaves a folder in the real home's cache or in /tmp. The real places are tried
// by the tests that are about them.
ClaimOptions in_places_beside(const std::string& name) {
    ClaimOptions options;
    // The name lies in dir/run, so going up twice reaches dir. For example,
    // "/t/abc/run/quorvane.socket" gives "/t/abc/places".
    const fs::path base = fs::path(name).parent_path().parent_path() / "places";
    options.fallback_folders = [base](const fs::path&) {
        return std::vector<fs::path>{base / "cache/q-instance", base / "tmp/q-0"};
    };
    return options;
}

// A file system that holds no socket (FAT, exFAT, some network and FUSE ones), for the holder of
// `name`: binding the name fails as it does on exFAT; the sockets in the user's places for such
// names are named otherwise.
ClaimOptions holding_no_socket(const std::string& name) {
    ClaimOptions options = in_places_beside(name);
    // Captures "/" plus the name's file name, for example "/quorvane.socket", once, so each bind
    // call only compares suffixes.
    options.bind = [own = "/" + fs::path(name).filename().string()](int fd, const sockaddr* address,
                                                                     socklen_t length) {
        const std::string_view path(reinterpret_cast<const sockaddr_un*>(address)->sun_path);
        // Any address with another ending, such as a socket in a fallback place named after the
        // lock, is bound normally.
        if (!path.ends_with(own)) return ::bind(fd, address, length);
        errno = EIO;
        return -1;
    };
    return options;
}

// Where the holder of `name` listens in the user's places for names whose folder holds no socket
// (its socket is named after the name's lock file); empty when it listens in none.
fs::path listening_place(const std::string& name, const ClaimOptions& options = {}) {
    struct stat lock{};
    // The lock file's device and inode, written in hex, name the socket in a fallback place. For
    // example, device 0x803 and inode 0x1a2b give "803-1a2b.socket". Every start that reaches the
    // same lock therefore looks for the same socket.
    if (::stat((name + ".lock").c_str(), &lock) != 0) return {};
    for (const auto& folder : options.fallback_folders(name)) {
        const auto socket = folder / fmt::format("{:x}-{:x}.socket", lock.st_dev, lock.st_ino);
        // The first listed place that holds a socket of that name wins, in the order
        // fallback_folders gives.
        if (fs::is_socket(socket)) return socket;
    }
    return {};
}

// A file system that records no owners (FAT, exFAT, NTFS, SMB shares, FUSE ones): every file there
// shows the owner the mount gives it, whoever made it.
ClaimOptions recording_no_owners() {
    ClaimOptions options;
    // The hook gets a descriptor and answers false for every file system.
    options.records_owners = [](int) { return false; };
    return options;
}

// A single-instance folder as a drive mounted for everybody shows it: another user's, which
// anybody may write, with its lock file alike.
fs::path folder_of_the_drive(const quorvane_test::TempDir& dir) {
    const fs::path folder = dir / ".instance";
    fs::create_directory(folder);
    // perms::all gives the folder 0777, and the lock file below gets 0666, so anybody may write
    // either one.
    fs::permissions(folder, fs::perms::all);
    std::ofstream(folder / "q.socket.lock") << "";
    fs::permissions(folder / "q.socket.lock", fs::perms(0666));
    for (const auto& made : {folder, folder / "q.socket.lock"}) {
        // Giving the folder and lock to another user needs root. Every test that uses this folder
        // skips without root.
        if (::chown(made.c_str(), quorvane_test::kNobody, quorvane_test::kNobody) != 0)
            ADD_FAILURE() << "chown " << made;
    }
    return folder;
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsOverByteForByte) {
    Place place;
    // The first claim uses default options and an empty SecondStart, and must return a holder.
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().message);
    struct stat folder{};
    ASSERT_EQ(::stat((place.dir / "run").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the socket's folder is the user's alone";

    // Starts that arrive before anybody listens are kept and delivered in order.
    const SecondStart early{{"/usr/bin/quorvane", "--autostart"}, "/home/u", ""};
    // Its arguments include multi-byte text, double quotes, a newline and an empty string, all of
    // which must arrive unchanged.
    const SecondStart odd{
        {"quorvane", std::string("caf\xc3\xa9 \"quoted\"\n"), ""}, "/tmp/x y", "startup-42"};
    for (const auto& start : {early, odd}) {
        // No handler is set yet, but the claim still returns as handed over.
        auto later = claim_instance(place.socket, start);
        ASSERT_TRUE(later) << later.error().message;
        EXPECT_EQ(*later, nullptr) << "a later start must not hold the name";
    }
    Received received;
    (*first)->on_second_start(received.handler());
    // The handler is set only after both starts were sent, so both were kept until then and then
    // delivered in the order sent.
    ASSERT_TRUE(received.wait_for(2));
    EXPECT_EQ(received.starts, (std::vector<SecondStart>{early, odd}));
}

TEST(SingleInstance, OfSimultaneousStartsExactlyOneHoldsTheName) {
    for (const bool holds_sockets : {true, false}) {
        const char* name = holds_sockets ? "a folder that holds sockets" : "a folder that holds none";
        Place place;
        // Runs once with a socket beside the lock and once with binding at the name failing, so
        // the socket goes to a fallback place.
        const ClaimOptions options = holds_sockets ? ClaimOptions{} : holding_no_socket(place.socket);
        constexpr int starts = 8;
        struct Outcome {
            bool ok = false;
            std::unique_ptr<SingleInstance> holder;
        };
        // One element per thread, each written by its thread alone.
        std::vector<Outcome> outcomes(starts);
        // Every thread spins on go, so the eight claims start as nearly together as possible.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < starts; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                auto claimed = claim_instance(place.socket, SecondStart{{"quorvane"}, "/", ""}, options);
                // Every claim must succeed. The ones without a holder were handed over to the one
                // that has it.
                outcomes[i].ok = claimed.has_value();
                if (claimed) outcomes[i].holder = std::move(*claimed);
            });
        }
        go = true;
        for (auto& t : threads) t.join();
        int held = 0;
        for (const auto& outcome : outcomes) {
            EXPECT_TRUE(outcome.ok) << name;
            if (outcome.holder) ++held;
        }
        // Exactly one of the eight holds the name, whichever of the two folder kinds is in use.
        EXPECT_EQ(held, 1) << name;
    }
}

TEST(SingleInstance, WhereTheFolderHoldsNoSocketTheLockStaysAndTheSocketMovesToAPlaceOfTheUser) {
    Place place;
    // The user's real places: a successor takes the name only from one of them. A name of its own
    // keeps the test's place apart from every other program's, and the test removes it.
    place.socket = (place.dir / "run" / (place.dir.path().filename().string() + ".socket")).string();
    ClaimOptions options = holding_no_socket(place.socket);
    // The real place list is used, so a successor looks where a fresh start would look.
    options.fallback_folders = fallback_folders;
    auto first = claim_instance(place.socket, {}, options);
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().message);
    // Binding at the name fails, so no socket stands there, while the lock file stays beside it.
    EXPECT_FALSE(fs::exists(place.socket));
    EXPECT_TRUE(fs::exists(place.socket + ".lock"));
    const fs::path there = listening_place(place.socket, options);
    ASSERT_FALSE(there.empty()) << "the holder listens in none of the user's places";
    // Whatever place is chosen must be a private folder.
    EXPECT_TRUE(is_private_folder(there.parent_path()));
    Received received;
    (*first)->on_second_start(received.handler());

    // A later start binds nothing: it finds the holder wherever it listens.
    ASSERT_TRUE(handed_over(place.socket, {{"quorvane", "--later"}, "/", ""}, received, options));

    // Another name on such a file system is a program of its own.
    Place elsewhere;
    // A second name on such a file system gets a holder of its own instead of reaching the first
    // name's holder.
    auto other = claim_instance(elsewhere.socket, {}, holding_no_socket(elsewhere.socket));
    ASSERT_TRUE(other && *other) << (other ? "handed to the other name's holder" : other.error().message);

    // The name passes on to a successor like any other.
    (*first)->pause();
    auto successor =
        adopt_instance(place.socket, ::dup((*first)->listen_descriptor()), ::dup((*first)->lock_descriptor()));
    // The successor takes over the same lock and the same listening socket, even though that
    // socket lies in a fallback place.
    ASSERT_TRUE(successor && *successor) << (successor ? "" : successor.error().message);
    (*first)->let_go();
    Received by_successor;
    (*successor)->on_second_start(by_successor.handler());
    ASSERT_TRUE(handed_over(place.socket, {{"quorvane", "--after"}, "/", ""}, by_successor, options));

    // Only after both the successor and the first holder end is the name free for the next claim.
    successor->reset();
    first->reset();
    auto next = claim_instance(place.socket, {}, options);
    EXPECT_TRUE(next && *next) << "the name is not free once every holder ended";
    // The new holder is ended before its place is removed.
    next = {};
    std::error_code ignored;
    // The place came from the real list, so the test removes it itself.
    fs::remove_all(there.parent_path(), ignored);
}

TEST(SingleInstance, WhereTheFolderHoldsNoSocketTheSocketGoesToTheFirstPlaceOfTheUserThatHoldsIt) {
    constexpr uid_t other = quorvane_test::kNobody;
    quorvane_test::ExfatMount exfat;
    // Creates the folder and its parents, then sets its mode exactly.
    const auto made = [](const fs::path& folder, fs::perms mode) {
        fs::create_directories(folder);
        fs::permissions(folder, mode);
    };
    // Needs root. The folder is given to another user, who then keeps it from this user.
    const auto of_the_other = [&](const fs::path& place, const fs::path&) {
        made(place, fs::perms::owner_all);
        if (::chown(place.c_str(), other, other) != 0) ADD_FAILURE() << "chown";
    };
    const auto linked = [&](const fs::path& place, const fs::path& dir) {
        // The link's target is world-writable, so a socket behind the link could be reached by
        // others.
        made(dir / "reachable", fs::perms::all);
        fs::create_directories(place.parent_path());
        fs::create_directory_symlink(dir / "reachable", place);
    };
    struct Case {
        const char* name;
        // The user's places: one that the case makes or spoils, then a plain one.
        std::function<fs::path(const fs::path& dir)> first;
        std::function<void(const fs::path& place, const fs::path& dir)> take;
        // Index into places: 0 for the case's first place, 1 for the plain dir/second.
        std::size_t used;  // the place the socket goes to
        bool needs_root = false;
        bool needs_exfat = false;
    } cases[] = {
        {"a folder of the user others may enter", [](const fs::path& dir) { return dir / "cache/q-instance"; },
         [&](const fs::path& place, const fs::path&) { made(place, fs::perms::all); }, 0},
        {"a place whose path is longer than a socket address holds",
         [](const fs::path& dir) { return dir / std::string(120, 'h') / ".cache/q-instance"; },
         [](const fs::path&, const fs::path&) {}, 0},
        {"another user's folder (one in /tmp made first)", [](const fs::path& dir) { return dir / "tmp/q-0"; },
         of_the_other, 1, true},
        {"another user's link", [](const fs::path& dir) { return dir / "tmp/q-0"; },
         [&](const fs::path& place, const fs::path& dir) {
             linked(place, dir);
             if (::lchown(place.c_str(), other, other) != 0) ADD_FAILURE() << "lchown";
         },
         1, true},
        {"a link of the user to a folder others can reach",
         [](const fs::path& dir) { return dir / "cache/q-instance"; }, linked, 1},
        {"a file of the user", [](const fs::path& dir) { return dir / "cache/q-instance"; },
         [](const fs::path& place, const fs::path&) {
             fs::create_directories(place.parent_path());
             std::ofstream(place) << "x";
         },
         1},
        {"a home on a drive that keeps no modes",
         [&](const fs::path&) { return exfat.path() / "home/.cache/q-instance"; },
         [](const fs::path&, const fs::path&) {}, 1, false, true},
    };
    for (const auto& c : cases) {
        if ((c.needs_root && !quorvane_test::can_be_another_user()) || (c.needs_exfat && !exfat.ready())) {
            std::cout << "skipped " << c.name << "\n";
            continue;
        }
        quorvane_test::TempDir dir;
        const std::string socket = (dir / "run" / "q.socket").string();
        // Each case lists its own first place, then dir/second as the plain fallback.
        const std::vector<fs::path> places{c.first(dir.path()), dir / "second"};
        c.take(places[0], dir.path());
        ClaimOptions options = holding_no_socket(socket);
        // places is captured by reference. The lambda runs only within this iteration, while
        // places lives.
        options.fallback_folders = [&places](const fs::path&) { return places; };
        auto first = claim_instance(socket, {}, options);
        ASSERT_TRUE(first && *first) << c.name << ": " << (first ? "handed over" : first.error().message);
        // The socket's folder must be the place the case expects, for example index 1 when the
        // first place is another user's.
        EXPECT_EQ(listening_place(socket, options).parent_path(), places[c.used]) << c.name;
        // Nothing may be bound behind the link: the reachable folder is absent or empty.
        EXPECT_TRUE(!fs::exists(dir / "reachable") || fs::is_empty(dir / "reachable"))
            << c.name << ": a socket behind the link";
        Received received;
        (*first)->on_second_start(received.handler());
        EXPECT_TRUE(handed_over(socket, {{"quorvane", "--later"}, "/", ""}, received, options)) << c.name;
    }
}

TEST(SingleInstance, WhereNoPlaceOfTheUserHoldsTheSocketTheStartSaysOnlyWhatTheUserCanDo) {
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "another user's folder needs root to make it";
    quorvane_test::TempDir dir;
    const std::string socket = (dir / "run" / "q.socket").string();
    // The user's own place holds a link of the user's; the one in /tmp another user made first.
    fs::create_directories(dir / "cache");
    // The first place is a link of this user's to a folder, which a claim refuses.
    fs::create_directory_symlink(dir.path(), dir / "cache/q-instance");
    fs::create_directories(dir / "tmp/q-0");
    // Needs root. The /tmp place belongs to another user before the claim runs.
    ASSERT_EQ(::chown((dir / "tmp/q-0").c_str(), quorvane_test::kNobody, quorvane_test::kNobody), 0);
    ClaimOptions options = holding_no_socket(socket);
    options.fallback_folders = [&dir](const fs::path&) {
        return std::vector<fs::path>{dir / "cache/q-instance", dir / "tmp/q-0"};
    };
    auto claimed = claim_instance(socket, {}, options);
    ASSERT_FALSE(claimed) << "a start came up without a place for its socket";
    const std::string& message = claimed.error().message;
    // The message names each place together with its own reason and the way out, such as removing
    // the link.
    EXPECT_NE(message.find((dir / "cache/q-instance").string() + " is a link or a file, not a folder; the "
                           "single-instance socket and its lock are never reached through a link: remove it"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find((dir / "tmp/q-0").string() + " belongs to another user (uid 65534)"), std::string::npos)
        << message;
    // The message suggests no chown, because only the other user could give the folder back.
    EXPECT_EQ(message.find("chown"), std::string::npos) << "another user's folder is not this user's to give back";
    // Whatever the places' reasons, the message ends by pointing to a data folder on a file system
    // that holds sockets.
    EXPECT_TRUE(message.ends_with("; a data folder on a drive that holds sockets (a Linux file system) needs no such "
                                  "place: move it to one, then start again"))
        << message;
}

// The places are the user's alone: a start in a session of another environment, or one whose /tmp
// place another user took, still meets the holder.
TEST(SingleInstance, AStartMeetsTheHolderWhateverEitherEnvironmentAndWhoeverTookThePlaceInTmp) {
    quorvane_test::TempDir dir;
    // A name of its own keeps the test's places apart from every other program's and test's.
    const std::string socket = (dir / "run" / (dir.path().filename().string() + ".socket")).string();
    // The last real place is the name's stem plus the uid under /tmp. For example, stem "abc" and
    // uid 1000 give "/tmp/abc-1000".
    const fs::path in_tmp = fallback_folders(socket).back();
    ASSERT_EQ(in_tmp, fs::path("/tmp") / (fs::path(socket).stem().string() + "-" + std::to_string(::getuid())));
    if (quorvane_test::can_be_another_user()) {
        // Under root, the /tmp place is taken in advance by another user, so the holder has to
        // skip it.
        fs::create_directory(in_tmp);
        if (::chown(in_tmp.c_str(), quorvane_test::kNobody, quorvane_test::kNobody) != 0) ADD_FAILURE() << "chown";
    }
    // The user's real places, which this test is about.
    auto options = holding_no_socket(socket);
    options.fallback_folders = fallback_folders;
    std::map<std::string, std::optional<std::string>> kept;
    // Each variable is saved, even when unset, then pointed at dir/elsewhere for the claim only.
    // The loop right after the claim restores or unsets each one.
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        kept[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::setenv(name, (dir / "elsewhere").c_str(), 1);
    }
    auto first = claim_instance(socket, {}, options);
    for (const auto& [name, value] : kept) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    ASSERT_TRUE(first && *first) << (first ? "handed over" : first.error().message);
    // The place is looked up again with default options, after the environment was restored, so it
    // must not depend on the holder's environment.
    const fs::path there = listening_place(socket);
    ASSERT_FALSE(there.empty()) << "the holder listens in none of the user's places";
    // The holder must not listen in the /tmp place another user took.
    EXPECT_NE(there.parent_path(), in_tmp);
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "the holder's place came from its environment";
    Received received;
    (*first)->on_second_start(received.handler());
    EXPECT_TRUE(handed_over(socket, {{"quorvane", "--later"}, "/", ""}, received, options));
    first->reset();
    std::error_code ignored;
    fs::remove_all(in_tmp, ignored);
    // The real places lie outside dir, so they are removed here.
    if (!there.empty()) fs::remove_all(there.parent_path(), ignored);
}

TEST(SingleInstance, FileSystemsThatRecordNoOwnersAreToldApart) {
    quorvane_test::ExfatMount exfat;
    struct Case {
        const char* name;
        fs::path folder;
        bool records_owners;
    } cases[] = {
        {"the temporary folder's", fs::temp_directory_path(), true},
        {"tmpfs", "/dev/shm", true},
        {"the build's", fs::current_path(), true},
        {"exFAT through FUSE", exfat.path(), false},
    };
    for (const auto& c : cases) {
        if (!c.records_owners && !exfat.ready()) {
            std::cout << "skipped " << c.name << ": " << exfat.why_not() << "\n";
            continue;
        }
        // The folder is opened as a directory, and UniqueFd closes the descriptor after each case.
        UniqueFd fd(::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0) << c.name;
        // For the exFAT mount, file_system_records_owners must answer false, and for every other
        // folder here, true.
        EXPECT_EQ(file_system_records_owners(fd.get()), c.records_owners) << c.name << ": " << c.folder;
    }
}

TEST(SingleInstance, WhereTheFileSystemRecordsNoOwnersAFolderOfAnotherOwnerIsUsedAndTheSocketStaysPrivate) {
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "another user's files need root to make them";
    // A link of this user's that points to a drive folder owned by another user.
    const auto linked = [](const quorvane_test::TempDir& dir) {
        fs::create_directory_symlink(folder_of_the_drive(dir), dir / "linked");
        return dir / "linked";
    };
    struct Case {
        const char* name;
        bool records_owners;
        std::function<fs::path(const quorvane_test::TempDir&)> folder;
        const char* refused_with;  // none when the start comes up
    } cases[] = {
        {"a file system that records owners", true, folder_of_the_drive,
         "belongs to another user (uid 65534), not to this one"},
        {"one that records none", false, folder_of_the_drive, nullptr},
        {"a link to such a folder", false, linked, "is a link or a file"},
    };
    for (const auto& c : cases) {
        quorvane_test::TempDir dir;
        const fs::path folder = c.folder(dir);
        const std::string socket = (folder / "q.socket").string();
        ClaimOptions options = in_places_beside(socket);
        // The hook decides, for each case, whether the folder's file system is taken to record
        // owners.
        options.records_owners = [&c](int) { return c.records_owners; };
        auto first = claim_instance(socket, {}, options);
        if (c.refused_with != nullptr) {
            ASSERT_FALSE(first) << c.name << ": another user's folder was used";
            // The refusal names the folder followed by its reason.
            EXPECT_NE(first.error().message.find(folder.string() + " " + c.refused_with), std::string::npos)
                << first.error().message;
            continue;
        }
        ASSERT_TRUE(first && *first) << c.name << ": " << (first ? "handed over" : first.error().message);
        // The folder is writable by anybody, so no socket may sit at the name.
        EXPECT_FALSE(fs::exists(socket)) << c.name << ": a socket in a folder others may enter";
        // The socket goes to a private fallback place instead.
        EXPECT_TRUE(is_private_folder(listening_place(socket, options).parent_path())) << c.name;
        Received received;
        (*first)->on_second_start(received.handler());
        ASSERT_TRUE(handed_over(socket, {{"quorvane", "--later"}, "/", ""}, received, options)) << c.name;
        first->reset();
        // The lock beside the name does not outlive the holder's reset.
        auto next = claim_instance(socket, {}, options);
        EXPECT_TRUE(next && *next) << c.name << ": the name is not free once its holder ended";
    }
}

TEST(SingleInstance, WhereTheFileSystemRecordsNoOwnersALockHeldByAnotherUserFailsTheStartWithWhatToDo) {
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "another user's holder needs root to start it";
    quorvane_test::TempDir dir;
    const fs::path folder = folder_of_the_drive(dir);
    const std::string socket = (folder / "q.socket").string();
    // Another user's program holds the lock and listens beside it, where anybody may reach.
    quorvane_test::ForeignHolder holder(socket);
    ASSERT_TRUE(holder.running());
    auto options = recording_no_owners();
    // The start's wait for an ending holder is shortened to 300 ms.
    options.ending_wait = std::chrono::milliseconds(300);
    auto claimed = claim_instance(socket, SecondStart{{"quorvane", "secret-argument"}, "/home/me", "id-1"}, options);
    ASSERT_FALSE(claimed) << "a start came up beside the holder, or was handed to it";
    EXPECT_NE(claimed.error().message.find(socket + ".lock after 1 s: one of this user that is ending or stuck, or one "
                                                    "of another user who can write " + folder.string()),
              std::string::npos)
        << claimed.error().message;
    const auto received = holder.next_connection(500);
    // Either no connection came or it carried no bytes, so the start's arguments never reached the
    // other user.
    EXPECT_TRUE(!received || *received == 0) << "the other user got " << *received << " bytes";
}

TEST(SingleInstance, TheNameIsFreeAgainOnceItsHolderReleasedEndedOrCrashed) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    (*first)->release();
    // release removes the socket file as well as giving up the name.
    EXPECT_FALSE(fs::exists(place.socket)) << "a released name leaves no socket behind";
    auto second = claim_instance(place.socket, {});
    ASSERT_TRUE(second && *second) << "a released name is taken by the next start";
    // reset ends the holder, and the next claim must get the name.
    second->reset();
    auto third = claim_instance(place.socket, {});
    ASSERT_TRUE(third && *third) << "an ended holder leaves nothing in the way";
    third->reset();

    // What a crash leaves: the socket file, nobody listening, the lock file unlocked.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A socket bound and closed without being unlinked leaves its file at the path with nobody
    // listening, while the lock file stays unlocked.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, place.socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(place.socket));
    auto after_crash = claim_instance(place.socket, {});
    ASSERT_TRUE(after_crash && *after_crash) << (after_crash ? "" : after_crash.error().message);
    // A later claim is handed over, which shows the holder that came up after the crash is
    // listening.
    EXPECT_TRUE(claim_instance(place.socket, {}).value() == nullptr) << "the new holder answers";
}

TEST(SingleInstance, ASuccessorTakesTheNameOverWithoutItEverBeingFree) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    SingleInstance& holder = **first;
    // A paused holder no longer serves, but it keeps the lock and the socket.
    holder.pause();
    // What a successor inherits: the same listening socket and the same open lock file.
    auto successor = adopt_instance(place.socket, ::dup(holder.listen_descriptor()), ::dup(holder.lock_descriptor()));
    ASSERT_TRUE(successor && *successor) << (successor ? "" : successor.error().message);
    holder.let_go();
    // let_go ends the first holder's part without unlinking the socket the successor now listens
    // on.
    EXPECT_TRUE(fs::exists(place.socket)) << "the holder that let go removed its successor's socket";
    Received received;
    (*successor)->on_second_start(received.handler());
    ASSERT_TRUE(handed_over(place.socket, {{"quorvane", "--later"}, "/", ""}, received)) << "after the hand-over";
    first->reset();
    // Resetting the first holder leaves the name held, because the successor's copy of the lock is
    // still open.
    EXPECT_EQ(claim_instance(place.socket, {}).value(), nullptr) << "the ended holder freed its successor's name";
}

TEST(SingleInstance, AHolderWhoseSuccessorFailedListensAgain) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    Received received;
    (*first)->on_second_start(received.handler());
    (*first)->pause();
    // A successor that took the name over and ended before it settled leaves the socket in place.
    auto successor =
        adopt_instance(place.socket, ::dup((*first)->listen_descriptor()), ::dup((*first)->lock_descriptor()));
    ASSERT_TRUE(successor && *successor) << (successor ? "" : successor.error().message);
    // The successor ends right away. The socket stays in place, and the first holder is still
    // paused.
    successor->reset();
    // A start while nobody listens waits in the queue and is served once listening resumes.
    const SecondStart waiting{{"quorvane", "--waiting"}, "/", ""};
    // The claim runs on its own thread because it waits until the holder serves it.
    std::thread start([&] {
        auto handed = claim_instance(place.socket, waiting);
        EXPECT_TRUE(handed && *handed == nullptr);
    });
    // Gives the connection time to sit queued while nobody accepts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (*first)->resume();
    start.join();
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.starts.front(), waiting);
}

TEST(SingleInstance, AHolderWhoseSocketWentAwayListensAgainWhereStartsLook) {
    // The user's place for such folders is the runtime folder, which goes with the user's last
    // session and comes back empty with the next, or one in /tmp, which a clean-up may empty.
    struct Case {
        const char* name;
        bool holds_sockets;
        std::function<void(const std::string& socket)> remove;
    } cases[] = {
        {"the socket beside the lock removed", true, [](const std::string& socket) { fs::remove(socket); }},
        {"the user's place for such folders removed with the socket in it", false,
         [](const std::string& socket) {
             // The whole fallback place goes, along with the socket in it.
             fs::remove_all(listening_place(socket, holding_no_socket(socket)).parent_path());
         }},
    };
    for (const auto& c : cases) {
        quorvane_test::TempDir dir;
        // A name of its own keeps the user's place for it apart from every other program's.
        const std::string socket = (dir / "run" / (dir.path().filename().string() + ".socket")).string();
        const ClaimOptions options = c.holds_sockets ? ClaimOptions{} : holding_no_socket(socket);
        auto first = claim_instance(socket, {}, options);
        ASSERT_TRUE(first && *first) << c.name << ": " << (first ? "" : first.error().message);
        Received received;
        (*first)->on_second_start(received.handler());
        c.remove(socket);

        ClaimOptions waiting = options;
        // A ten-second wait gives the start room while the holder listens again where starts look.
        waiting.ending_wait = std::chrono::seconds(10);
        ASSERT_TRUE(handed_over(socket, {{"quorvane", "--later"}, "/", ""}, received, waiting)) << c.name;
        // The place is looked up again for cleanup, because the holder may have made a new one.
        const fs::path there = listening_place(socket, options);
        first->reset();
        std::error_code ignored;
        if (!there.empty()) fs::remove_all(there.parent_path(), ignored);
    }
}

TEST(SingleInstance, ANameLongerThanASocketAddressHoldsWorksAlike) {
    quorvane_test::TempDir dir;
    // A data folder deep in the tree: the path is longer than a socket address can hold.
    const std::string socket = (dir / std::string(120, 'd') / ".instance" / "quorvane.socket").string();
    // The path is longer than sun_path, so it cannot be bound directly.
    ASSERT_GT(socket.size(), sizeof(sockaddr_un{}.sun_path));
    auto first = claim_instance(socket, {});
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().message);
    // Even so, the name's path exists once claimed.
    EXPECT_TRUE(fs::exists(socket));
    Received received;
    (*first)->on_second_start(received.handler());
    ASSERT_TRUE(handed_over(socket, {{"quorvane", "--deep"}, "/", ""}, received));
    // It passes on to a successor like any other.
    (*first)->pause();
    auto successor = adopt_instance(socket, ::dup((*first)->listen_descriptor()), ::dup((*first)->lock_descriptor()));
    ASSERT_TRUE(successor && *successor) << (successor ? "" : successor.error().message);
    (*first)->let_go();
    successor->reset();
    first->reset();
    auto next = claim_instance(socket, {});
    ASSERT_TRUE(next && *next) << "the name is not free once every holder ended";
}

TEST(SingleInstance, OnlyTheHeldNameCanBeTakenOver) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    const auto lock_path = place.socket + ".lock";
    const int plain_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The lock is per open file, so a fresh open of the same lock file does not hold it.
    const int lock_not_held = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
    const int other_file = ::open((place.dir / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct Case {
        const char* name;
        int listen_fd;
        int lock_fd;
    } cases[] = {
        {"a socket that does not listen", plain_socket, (*first)->lock_descriptor()},
        {"the lock file opened anew, not held", (*first)->listen_descriptor(), lock_not_held},
        {"another file", (*first)->listen_descriptor(), other_file},
        {"the lock as the socket", (*first)->lock_descriptor(), (*first)->lock_descriptor()},
    };
    for (const auto& c : cases) {
        auto adopted = adopt_instance(place.socket, c.listen_fd, c.lock_fd);
        EXPECT_FALSE(adopted) << c.name;
    }
    // The failed adoptions left the holder serving.
    EXPECT_EQ(claim_instance(place.socket, {}).value(), nullptr) << "the holder still answers";
    // Only the descriptors this test opened are closed. The holder's descriptors stay with it.
    for (const int fd : {plain_socket, lock_not_held, other_file}) ::close(fd);
}

TEST(SingleInstance, AFolderOfThisUserIsMadePrivateAgainAndALinkOrAnotherUsersFolderIsRefused) {
    constexpr uid_t other = quorvane_test::kNobody;
    const auto folder_with = [](fs::perms mode) {
        // Makes dir/real with exactly the mode given and returns it as the socket's folder.
        return [mode](const fs::path& dir) {
            fs::create_directory(dir / "real");
            fs::permissions(dir / "real", mode);
            return dir / "real";
        };
    };
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> make;  // the socket's folder
        const char* refused_with;                             // none when the start comes up
        bool needs_root = false;
        // Tried by the folder's own user as well, whom the modes hold (they never hold root).
        bool as_its_owner = false;
    } cases[] = {
        {"private folder", folder_with(fs::perms::owner_all), nullptr},
        {"the owner may not enter", folder_with(fs::perms::owner_read | fs::perms::owner_write), nullptr, false, true},
        {"the owner may not write", folder_with(fs::perms::owner_read | fs::perms::owner_exec), nullptr, false, true},
        {"nobody may do anything", folder_with(fs::perms::none), nullptr, false, true},
        {"group may enter", folder_with(fs::perms::owner_all | fs::perms::group_exec), nullptr},
        {"everyone may read and enter (a restore)",
         folder_with(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec),
         nullptr},
        {"world-writable", folder_with(fs::perms::all), nullptr},
        {"link to a private folder",
         [&](const fs::path& dir) {
             folder_with(fs::perms::owner_all)(dir);
             fs::create_directory_symlink(dir / "real", dir / "link");
             return dir / "link";
         },
         "is a link or a file"},
        {"a file in the folder's place",
         [](const fs::path& dir) {
             std::ofstream(dir / "file") << "x";
             return dir / "file";
         },
         "remove it"},
        {"another user's folder (made by a start under sudo)",
         [&](const fs::path& dir) {
             const auto folder = folder_with(fs::perms::owner_all)(dir);
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
             if (::chown(folder.c_str(), other, other) != 0) ADD_FAILURE() << "chown";
             return folder;
         },
         "belongs to another user (uid 65534), not to this one", true},
        {"another user's lock in a private folder",
         [&](const fs::path& dir) {
             const auto folder = folder_with(fs::perms::owner_all)(dir);
             std::ofstream(folder / "q.socket.lock") << "";
             if (::chown((folder / "q.socket.lock").c_str(), other, other) != 0) ADD_FAILURE() << "chown";
             return folder;
         },
         "q.socket.lock is not a file of this user", true},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !quorvane_test::can_be_another_user()) continue;  // only root can be another user
        quorvane_test::TempDir dir;
        const fs::path folder = c.make(dir.path());
        const std::string socket = (folder / "q.socket").string();
        auto claimed = claim_instance(socket, {});
        if (c.refused_with == nullptr) {
            ASSERT_TRUE(claimed && *claimed) << c.name << ": " << (claimed ? "handed over" : claimed.error().message);
            // Each folder that is accepted is set back to exactly 0700, whatever mode it had.
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << c.name;
            EXPECT_EQ(claim_instance(socket, {}).value(), nullptr) << c.name << ": a later start does not reach it";
            if (!c.as_its_owner || !quorvane_test::can_be_another_user()) continue;
            claimed->reset();
            quorvane_test::TempDir theirs;
            // 0711 lets the other user pass through this test folder to reach their own folder
            // inside it.
            fs::permissions(theirs.path(), fs::perms(0711));
            const fs::path their_folder = c.make(theirs.path());
            ASSERT_EQ(::chown(their_folder.c_str(), other, other), 0);
            // true_as runs the claim as the other user, for whom the folder's owner bits actually
            // apply.
            EXPECT_TRUE(quorvane_test::true_as(other, [&] {
                auto theirs_claimed = claim_instance((their_folder / "q.socket").string(), {});
                return theirs_claimed && *theirs_claimed &&
                       fs::status(their_folder).permissions() == fs::perms::owner_all;
            })) << c.name << ": the folder's own user could not start";
            continue;
        }
        ASSERT_FALSE(claimed) << c.name;
        EXPECT_NE(claimed.error().message.find(folder.string()), std::string::npos) << claimed.error().message;
        EXPECT_NE(claimed.error().message.find(c.refused_with), std::string::npos) << claimed.error().message;
        // No socket was bound in a refused folder, or behind the link in dir/real.
        EXPECT_FALSE(fs::exists(dir / "real" / "q.socket")) << c.name << ": a socket where others may reach";
    }
}

TEST(SingleInstance, AHolderOfAnotherUserIsNeitherHandedTheStartNorTakenForSuccess) {
    if (!quorvane_test::can_be_another_user()) GTEST_SKIP() << "another user's holder needs root to start it";
    struct Case {
        const char* name;
        bool folder_of_the_other;  // else the socket lies in the test's own private folder
        const char* says;
    } cases[] = {
        {"socket in the other user's folder", true, "belongs to another user (uid 65534)"},
        {"other user listening in our folder", false, "another user (uid 65534)"},
    };
    for (const auto& c : cases) {
        quorvane_test::TempDir dir;
        const fs::path folder = dir / "run";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        if (c.folder_of_the_other) {
            // Needs root. The folder is handed to another user, with group 0.
            ASSERT_EQ(::chown(folder.c_str(), quorvane_test::kNobody, 0), 0);
        }
        const std::string socket = (folder / "q.socket").string();
        quorvane_test::ForeignHolder holder(socket);
        ASSERT_TRUE(holder.running()) << c.name;

        // A distinctive argument, so that any bytes reaching the other user's holder would be
        // noticed.
        auto claimed = claim_instance(socket, SecondStart{{"quorvane", "secret-argument"}, "/home/me", "id-1"});
        ASSERT_FALSE(claimed) << c.name << ": a start must not end silently as handed over";
        EXPECT_NE(claimed.error().message.find(c.says), std::string::npos) << c.name << ": " << claimed.error().message;
        const auto received = holder.next_connection(500);
        // The foreign holder got no bytes of the start.
        EXPECT_TRUE(!received || *received == 0) << c.name << ": the other user got " << *received << " bytes";
    }
}

TEST(SingleInstance, SlowOrSilentPeersDoNotHoldUpARealStart) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    Received received;
    (*first)->on_second_start(received.handler());

    // silent connects and never sends anything.
    const int silent = connect_to(place.socket);
    const int trickling = connect_to(place.socket);
    ASSERT_GE(silent, 0);
    ASSERT_GE(trickling, 0);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // The 39-byte message, sent one byte every 200 ms, would take about 7.8 seconds to
        // complete.
        for (const char byte : std::string(R"({"args":["x"],"cwd":"/","startupId":""})")) {
            if (stop || ::send(trickling, &byte, 1, MSG_NOSIGNAL) != 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // Both slow connections are queued before the real start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto began = Clock::now();
    const SecondStart real{{"quorvane"}, "/", ""};
    auto second = claim_instance(place.socket, real);
    const auto took = Clock::now() - began;
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, nullptr);
    // The real start must be served in under a second, ahead of the slow peers.
    EXPECT_LT(took, std::chrono::seconds(1)) << "a real start waited behind the slow peers";
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.starts.front(), real);

    // The slow peers are cut off at their deadline rather than served for ever.
    char byte;
    const auto cut = Clock::now();
    // A recv of zero or less means the holder has closed the silent connection. That must happen
    // within six seconds.
    EXPECT_LE(::recv(silent, &byte, 1, 0), 0);
    EXPECT_LT(Clock::now() - cut, std::chrono::seconds(6));
    stop = true;
    trickle.join();
    ::close(silent);
    ::close(trickling);
    std::lock_guard lock(received.mutex);
    // The trickled message never counts, so only the real start arrived.
    EXPECT_EQ(received.starts.size(), 1u) << "a message past its deadline is not a start";
}

TEST(SingleInstance, AHolderThatNeverAnswersFailsTheStartAfterItsLimit) {
    Place place;
    // A holder of this user that took the lock and listens but never reads or answers.
    const auto held = hold_name(place);
    const int lock = held.first;
    const int listener = held.second;
    ASSERT_GE(lock, 0);
    ASSERT_GE(listener, 0);

    // The lock is per open file: this process's own second open of it does not get it either.
    const auto began = Clock::now();
    auto claimed = claim_instance(place.socket, {});
    const auto took = Clock::now() - began;
    ASSERT_FALSE(claimed);
    // The start fails with that reason, and within ten seconds.
    EXPECT_NE(claimed.error().message.find("did not take the start over"), std::string::npos) << claimed.error().message;
    EXPECT_LT(took, std::chrono::seconds(10));
    ::close(listener);
    ::close(lock);
}

TEST(SingleInstance, AStartWhileTheHolderEndsWaitsForTheNameAndTakesIt) {
    // A program that is ending takes no more starts (its loop no longer runs) but keeps the name
    // until it has closed the catalogue, which may take longer than a start's exchange with a
    // running program. A start meanwhile is neither lost nor refused.
    struct Case {
        const char* name;
        std::function<void(SingleInstance&)> end;
        std::chrono::milliseconds ending_for;
        bool holds_sockets = true;
    } cases[] = {
        {"ending for longer than an exchange may take", [](SingleInstance& h) { h.stop_taking_starts(); },
         std::chrono::milliseconds(3500)},
        {"ending while a restart passes the name on, which then fails",
         [](SingleInstance& h) {
             h.pause();
             h.stop_taking_starts();
             h.resume();
         },
         std::chrono::milliseconds(400)},
        {"ending with its socket in the user's place for a folder that holds none",
         [](SingleInstance& h) { h.stop_taking_starts(); }, std::chrono::milliseconds(400), false},
    };
    for (const auto& c : cases) {
        Place place;
        const ClaimOptions options = c.holds_sockets ? ClaimOptions{} : holding_no_socket(place.socket);
        auto first = claim_instance(place.socket, {}, options);
        ASSERT_TRUE(first && *first) << c.name;
        Received received;
        (*first)->on_second_start(received.handler());
        // Each case ends the holder's intake, in the third case while its socket is in a fallback
        // place.
        c.end(**first);
        std::thread ending([&] {
            // The holder releases the name only after the case's delay, for example 3.5 seconds in
            // the first case.
            std::this_thread::sleep_for(c.ending_for);
            (*first)->release();
        });
        const auto began = Clock::now();
        auto second = claim_instance(place.socket, {{"quorvane", "photo.jpg"}, "/", ""}, options);
        const auto took = Clock::now() - began;
        ending.join();
        ASSERT_TRUE(second) << c.name << ": " << second.error().message;
        // The start must come up as the new holder after the old one released.
        EXPECT_NE(*second, nullptr) << c.name << ": the start was handed to a program that was ending";
        // 100 ms of slack is allowed against the delay, so the start waited for the release.
        EXPECT_GE(took, c.ending_for - std::chrono::milliseconds(100))
            << c.name << ": the start came up while the holder still held the name";
        std::lock_guard lock(received.mutex);
        // The ending holder delivered no start.
        EXPECT_TRUE(received.starts.empty()) << c.name;
    }
}

TEST(SingleInstance, AHolderThatTakesNoStartsAndNeverEndsFailsTheStartAfterTheWait) {
    Place place;
    auto first = claim_instance(place.socket, {});
    ASSERT_TRUE(first && *first);
    (*first)->stop_taking_starts();
    const auto began = Clock::now();
    // The 300 ms in the options' first member bounds the start's wait, so the failure comes no
    // sooner than that.
    auto second = claim_instance(place.socket, {{"quorvane"}, "/", ""}, ClaimOptions{std::chrono::milliseconds(300)});
    const auto took = Clock::now() - began;
    ASSERT_FALSE(second) << "a start came up beside a program that still holds the name";
    // The message names the lock file and tells the user to start again once the holder has ended.
    EXPECT_NE(second.error().message.find(place.socket + ".lock"), std::string::npos) << second.error().message;
    EXPECT_NE(second.error().message.find("start again once it has ended"), std::string::npos)
        << second.error().message;
    EXPECT_GE(took, std::chrono::milliseconds(300));
}

TEST(SingleInstance, AHolderThatClosesTheConnectionUnansweredIsEndingAndTheStartTakesTheNameAfterIt) {
    Place place;
    // A holder of this user that reads a start, closes it without an answer and ends soon after.
    const auto held = hold_name(place);
    const int lock = held.first;
    const int listener = held.second;
    ASSERT_GE(lock, 0);
    ASSERT_GE(listener, 0);
    std::thread holder([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        // Reads until the start closes its side, then drops the connection without answering.
        while (connection >= 0 && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
        // After 200 ms, the holder frees the name the way an ending program would.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(listener);
        ::unlink(place.socket.c_str());
        ::close(lock);
    });
    auto claimed = claim_instance(place.socket, {{"quorvane"}, "/", ""});
    holder.join();
    ASSERT_TRUE(claimed) << claimed.error().message;
    // The start waited out the ending and became the holder itself.
    EXPECT_NE(*claimed, nullptr);
}

}  // namespace
}  // namespace quorvane_lib::framework
