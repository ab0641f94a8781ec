/*
 * Exercises the command gate and dispatcher end to end on the headless backend, with the main,
 * carousel and desktop windows. Calls go in through backend().invoke(label, name, args) and come
 * back as a Reply: an ok flag and a JSON text. The helpers text, not_found and not_allowed build
 * the exact JSON strings the replies must equal. The gate decides first, from the calling window's
 * label and origin against config::command_grant_table(). Only calls it allows go on to the
 * registry, whose name lookup is exact, and then to argument decoding, whose error texts name the
 * argument that failed. Each test builds its own app, so a failure armed on one backend does not
 * reach another test.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "command/call.hpp"
#include "command/registry.hpp"
#include "command/table.hpp"
#include "config/permissions.hpp"
#include "framework/core.hpp"
#include "json/read.hpp"
#include "support/headless_dispatcher.hpp"

namespace quorvane_lib::app {
namespace {

// The program's gate and dispatcher on the headless backend, with its three windows.
quorvane_test::HeadlessDispatcher make_app() { return quorvane_test::HeadlessDispatcher({}, {"carousel", "desktop"}); }

// Replies carry a JSON value, so each expected message is serialised as a JSON string, quoted and
// escaped, before it is compared.
std::string text(std::string_view t) { return nlohmann::json(std::string(t)).dump(); }
std::string not_found(std::string_view name) { return text("Command " + std::string(name) + " not found"); }
std::string not_allowed(std::string_view name) { return text("Command " + std::string(name) + " not allowed by ACL"); }

// Names are collected in a set, so a name listed twice in the table would show up as fewer than
// 29; with 12 sync commands, the other 17 are the tasks.
TEST(CommandTable, TwentyNineCommandsTwelveSyncSeventeenTasks) {
    const auto& table = command::command_table();
    std::set<std::string_view> names;
    int sync = 0;
    for (const auto& spec : table) {
        names.insert(spec.name);
        // The bool comparison adds 1 for each sync command and 0 for any other.
        sync += spec.mode == command::Mode::Sync;
    }
    EXPECT_EQ(names.size(), 29u);
    EXPECT_EQ(sync, 12);
    for (auto name : {"app_open_data_dir", "civitai_favorites_dir", "civitai_open_favorites_dir", "jobs_cancel",
                      "jobs_dismiss", "jobs_snapshot", "library_rescan", "maintenance_find_duplicates",
                      "maintenance_repair_extensions", "startup_set_launch_at_login", "startup_state",
                      "window_set_fullscreen"}) {
        EXPECT_EQ(command::find_command(name)->mode, command::Mode::Sync) << name;
    }
}

// Main is granted every command, the carousel three and the desktop two; "settings", a label with
// no window, is granted none.
TEST(Gate, GrantMatrixForTheThreeWindows) {
    auto h = make_app();
    const std::set<std::string> carousel{"app_boot", "library_random", "window_set_fullscreen"};
    const std::set<std::string> desktop{"app_boot", "library_random"};
    for (const auto& spec : command::command_table()) {
        std::string name(spec.name);
        for (const auto& [label, granted] :
             std::vector<std::pair<std::string, bool>>{{"main", true},
                                                       {"carousel", carousel.contains(name)},
                                                       {"desktop", desktop.contains(name)},
                                                       {"settings", false}}) {
            // Granted calls are judged without running them (they would start real work).
            EXPECT_EQ(framework::check_grant(config::command_grant_table(), name, label, true),
                      granted ? framework::GateVerdict::Allowed : framework::GateVerdict::NotAllowed)
                << label << " " << name;
            // Only refused calls are actually invoked, to check that the reply carries the
            // not-allowed text the gate's verdict implies.
            if (!granted) {
                auto reply = h.backend().invoke(label, name, "{}").get();
                EXPECT_EQ(reply, (framework::Reply{false, not_allowed(name)})) << label << " " << name;
            }
        }
    }
    // The resolved table: one grant per window, in label order.
    const auto& table = config::command_grant_table();
    std::vector<std::string> app_boot;
    // Each grant of app_boot names a single window, so the first window of each grant lists them
    // all; their order shows the grants are kept in label order.
    for (const auto& grant : table.at("app_boot")) app_boot.push_back(grant.windows.at(0));
    EXPECT_EQ(app_boot, (std::vector<std::string>{"carousel", "desktop", "main"}));
    // Besides the 29 commands, each framework page operation has its own entry in the grant table.
    EXPECT_EQ(table.size(), 29u + std::size(framework::page_ops::all));
}

TEST(Gate, TheCallerIsTheWindowThatCallsNotTheOneThePayloadNames) {
    auto h = make_app();
    // The payload names main in several ways, but none of them changes who the caller is; the
    // desktop lacks this grant and is refused.
    auto reply = h.backend().invoke("desktop", "window_set_fullscreen",
                                   R"({"fullscreen":true,"label":"main","window":"main","webview":"main"})")
                     .get();
    EXPECT_EQ(reply, (framework::Reply{false, not_allowed("window_set_fullscreen")}));
    // Main is left as it was, so the refusal happened before any work was done.
    EXPECT_FALSE(h.backend().window("main")->fullscreen);
    // From the carousel the same call goes through, for the carousel only.
    reply = h.backend().invoke("carousel", "window_set_fullscreen", R"({"fullscreen":true,"label":"main"})").get();
    // A command with no return value answers with the JSON text null.
    EXPECT_EQ(reply, (framework::Reply{true, "null"}));
    EXPECT_TRUE(h.backend().window("carousel")->fullscreen);
    EXPECT_FALSE(h.backend().window("main")->fullscreen);
    // A page that is not the application's own is refused everything.
    h.backend().show_foreign_page("main");
    reply = h.backend().invoke("main", "window_set_fullscreen", R"({"fullscreen":true})").get();
    EXPECT_EQ(reply, (framework::Reply{false, not_allowed("window_set_fullscreen")}));
}

TEST(Gate, ACallerWhoseOriginNobodyCheckedIsRefused) {
    auto h = make_app();
    // A backend that builds the caller record and forgets the origin: the gate refuses.
    std::promise<framework::Reply> answered;
    // Fulfils the promise when the dispatcher answers, so the test can wait for the reply without
    // going through the backend.
    framework::Responder responder([&](framework::Reply reply) { answered.set_value(std::move(reply)); });
    // Only the label is filled in; the origin keeps its default, which the gate must treat as
    // unchecked and refuse.
    framework::Caller caller;
    caller.label = "main";
    // Calls the core's page_call directly, bypassing the backend that would normally fill in the
    // caller's origin.
    h.app().core()->page_call(framework::PageCall{caller, "jobs_snapshot", "{}", responder});
    EXPECT_EQ(answered.get_future().get(), (framework::Reply{false, not_allowed("jobs_snapshot")}));
}

TEST(Gate, PageOperationsPassTheGateAndPagesCannotEmit) {
    auto h = make_app();
    for (const char* label : {"main", "carousel", "desktop"}) {
        // Page operations are granted to each of the three windows; is_fullscreen answers false
        // because no window has been made full screen.
        EXPECT_EQ(h.backend().invoke(label, std::string(framework::page_ops::is_fullscreen)).get(),
                  (framework::Reply{true, "false"}));
        EXPECT_TRUE(h.backend().invoke(label, std::string(framework::page_ops::listen), R"({"event":"jobs-changed"})")
                        .get()
                        .ok);
    }
    // Emitting from a page is not just refused but unknown: the reply is not found, not not
    // allowed.
    EXPECT_EQ(h.backend().invoke("main", "framework:event.emit", R"({"event":"settings-changed"})").get(),
              (framework::Reply{false, not_found("framework:event.emit")}));
    // An unknown window label is refused by the gate before the operation itself is looked up.
    EXPECT_EQ(h.backend().invoke("elsewhere", std::string(framework::page_ops::listen), R"({"event":"x"})").get(),
              (framework::Reply{false, not_allowed(framework::page_ops::listen)}));
}

TEST(Dispatch, NamesAreExactAndUnwiredOnesAreNotFound) {
    auto h = make_app();
    // Names are matched byte for byte: another case, a trailing space, an added suffix or the
    // empty name all miss.
    for (const char* name : {"Window_set_fullscreen", "window_set_fullscreen ", "WINDOW_SET_FULLSCREEN", "app_boot2", ""}) {
        EXPECT_EQ(h.backend().invoke("main", name, R"({"fullscreen":true})").get(),
                  (framework::Reply{false, not_found(name)}))
            << name;
    }
    // A command of the table whose subsystem is not wired in is unknown, not a stub.
    for (const auto& spec : command::command_table()) {
        // Only commands the registry does not hold are checked here.
        if (command::registry().find(spec.name) != nullptr) continue;
        EXPECT_EQ(h.backend().invoke("main", std::string(spec.name)).get(),
                  (framework::Reply{false, not_found(spec.name)}))
            << spec.name;
    }
}

TEST(Dispatch, ArgumentDecoding) {
    auto h = make_app();
    struct Case {
        const char* what;
        const char* command;
        const char* args;
        framework::Reply expected;
    } cases[] = {
        {"string where an object is expected", "settings_update", R"({"patch":"dark"})",
         {false, text("invalid args `patch` for command `settings_update`: invalid type: string \"dark\", expected "
                      "struct SettingsPatch")}},
        {"missing key that cannot be null", "window_set_fullscreen", "{}",
         {false, text("invalid args `fullscreen` for command `window_set_fullscreen`: command window_set_fullscreen "
                      "missing required key fullscreen")}},
        {"null for a value that cannot be null", "window_set_fullscreen", R"({"fullscreen":null})",
         {false, text("invalid args `fullscreen` for command `window_set_fullscreen`: invalid type: null, expected a "
                      "boolean")}},
        {"wrong scalar type", "window_set_fullscreen", R"({"fullscreen":1})",
         {false, text("invalid args `fullscreen` for command `window_set_fullscreen`: invalid type: integer `1`, "
                      "expected a boolean")}},
        {"unknown keys are ignored", "window_set_fullscreen", R"({"fullscreen":false,"extra":[1,2]})", {true, "null"}},
        {"an argument named twice is that argument's failure", "window_set_fullscreen",
         R"({"fullscreen":true,"fullscreen":false})",
         {false, text("invalid args `fullscreen` for command `window_set_fullscreen`: duplicate field `fullscreen`")}},
        {"a member named twice inside an argument names the argument", "library_page",
         R"({"query":{"limit":1,"limit":200}})",
         {false, text("invalid args `query` for command `library_page`: duplicate field `limit`")}},
        {"column order: the first argument's failure is told", "library_random",
         R"({"limit":{"a":1,"a":2},"kind":"sound"})",
         {false, text("invalid args `kind` for command `library_random`: unknown variant `sound`, expected `image` or "
                      "`video`")}},
        {"column order: a later argument named twice", "library_random",
         R"({"kind":"image","limit":{"a":1,"b":{"c":1,"c":2}}})",
         {false, text("invalid args `limit` for command `library_random`: duplicate field `c`")}},
        {"JSON of another kind", "window_set_fullscreen", "[true]",
         {false, text("invalid args for command `window_set_fullscreen`: expected a JSON object")}},
    };
    // Decoding follows the command's own argument order and reports the first failure. In
    // library_random, for example, `kind` is reported before the duplicate key inside `limit`,
    // even though `limit` comes first in the text. Unknown keys are ignored, and a duplicate key
    // fails the argument that contains it, however deeply it is nested.
    for (const auto& c : cases) {
        EXPECT_EQ(h.backend().invoke("main", c.command, c.args).get(), c.expected) << c.what;
    }
    // Text that is not JSON: the parser's own explanation, not a guess about the shape.
    for (const char* args : {R"({"fullscreen":)", R"({"fullscreen":tru})", "{\"fullscreen\":true} x"}) {
        // The expected text is whatever nlohmann::json::parse says about the same input, so the
        // test follows the parser's own wording.
        auto reply = h.backend().invoke("main", "window_set_fullscreen", args).get();
        std::string explanation;
        try {
            const auto parsed = nlohmann::json::parse(args);
            // Each of these inputs is malformed, so getting here means the parser accepted one of
            // them.
            ADD_FAILURE() << args << " parsed as " << parsed.dump();
        } catch (const nlohmann::json::exception& error) {
            explanation = error.what();
        }
        // Stops the comparison below from running against an empty explanation if no exception was
        // thrown.
        ASSERT_FALSE(explanation.empty()) << args;
        EXPECT_EQ(reply, (framework::Reply{false, text("invalid args for command `window_set_fullscreen`: " + explanation)}))
            << args;
    }
    // The framework's own operations decode their arguments the same way.
    EXPECT_EQ(h.backend().invoke("main", std::string(framework::page_ops::listen), R"({"event":"a","event":"b"})").get(),
              (framework::Reply{false, text("invalid args `event` for command `framework:event.listen`: duplicate field "
                                            "`event`")}));
}

// The readers every command uses for its argument columns, on one call.
TEST(Dispatch, IntegerAndNullableArguments) {
    auto h = make_app();
    auto read_u32 = [](const nlohmann::json& v) { return json::read_integer<std::uint32_t>(v, "u32"); };
    auto read_i64 = [](const nlohmann::json& v) { return json::read_integer<std::int64_t>(v, "i64"); };
    // Builds a call directly, with no gate and no command body, so the argument readers can be
    // tried on any keys placed in its JSON.
    command::Call call(
        h.app(), *h.app().window("main"), "library_random",
        framework::Arguments{nlohmann::json::parse(R"({"limit":2.5,"big":4294967296,"neg":-1,"id":7,"kind":null,"n":1e3})"), {}});
    struct Case {
        const char* key;
        std::optional<std::string> error;  // none: decodes
    } cases[] = {
        {"limit", "invalid args `limit` for command `library_random`: invalid type: floating point `2.5`, expected u32"},
        {"big", "invalid args `big` for command `library_random`: invalid value: integer `4294967296`, expected u32"},
        {"neg", "invalid args `neg` for command `library_random`: invalid value: integer `-1`, expected u32"},
        {"n", "invalid args `n` for command `library_random`: invalid type: floating point `1000.0`, expected u32"},
        {"id", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every failure names the key as the argument. For example, 4294967296 is 2^32, one past
        // the u32 maximum, and 1e3 is read as the floating-point value 1000.0, so it is rejected
        // even though it is a whole number.
        auto value = call.required(c.key, read_u32);
        if (c.error) {
            ASSERT_FALSE(value.has_value()) << c.key;
            EXPECT_EQ(value.error().json, text(*c.error)) << c.key;
        } else {
            EXPECT_EQ(value, 7u) << c.key;
        }
    }
    // The value that overflows u32 fits in i64.
    EXPECT_EQ(call.required("big", read_i64), 4294967296);
    // An argument that may be null may also be missing.
    for (const char* key : {"kind", "absent"}) {
        // nullable succeeds with an empty optional inside both for a JSON null and for a key that
        // is absent.
        auto value = call.nullable(key, json::read_string);
        ASSERT_TRUE(value.has_value()) << key;
        EXPECT_FALSE(value->has_value()) << key;
    }
    // A value that is present but of the wrong type, 7 rather than a string, still fails.
    EXPECT_FALSE(call.nullable("id", json::read_string).has_value());
}

TEST(Dispatch, FullScreenFailureIsAPlatformError) {
    auto h = make_app();
    // Makes the headless backend refuse full-screen requests with this message; the reply is then
    // the serialised Platform error built from that message.
    h.backend().fail(framework::headless::Op::SetFullscreen, "no display");
    auto reply = h.backend().invoke("main", "window_set_fullscreen", R"({"fullscreen":true})").get();
    EXPECT_EQ(reply, (framework::Reply{false, AppError::from_platform("no display").serialize()}));
}

}  // namespace
}  // namespace quorvane_lib::app
