/*
 * Checks the JSON form of library and job records. Each writer's output is compared as an exact
 * string, so key order, null fields and variant tags are all pinned down. read_media_page_query is
 * run on inputs it must accept or reject, and its error messages are compared word for word. Every
 * test walks a table of cases, and SCOPED_TRACE names the case that failed.
 */
#include <gtest/gtest.h>

#include "jobs/status.hpp"
#include "library/records.hpp"

namespace quorvane_lib::library {
namespace {

using nlohmann::json;

TEST(Records, WrittenWithEveryKeyInOrder) {
    using maintenance::duplicates::DuplicateFile;
    using maintenance::duplicates::DuplicateGroup;
    // The expected text lists the keys in the order id, path, kind, width, height, durationMs,
    // size, modifiedAt, and the negative modifiedAt -5 is written unchanged.
    const MediaItem video{7, "/m/a.mp4", MediaKind::Video, 1920, 1080, 1500, 10, -5};
    // An empty duration must appear as "durationMs":null. Leaving the key out would break the
    // exact string match below.
    const MediaItem image{8, "/m/b.png", MediaKind::Image, 0, 0, std::nullopt, 0, 0};
    struct Case {
        const char* name;
        // Holds the dump() text, so the comparison is byte for byte. A writer that emits equal
        // JSON with its keys reordered still fails.
        std::string written;
        const char* expected;
    } cases[] = {
        {"item_with_duration", to_json(video).dump(),
         R"({"id":7,"path":"/m/a.mp4","kind":"video","width":1920,"height":1080,"durationMs":1500,"size":10,"modifiedAt":-5})"},
        {"item_without_duration", to_json(image).dump(),
         R"({"id":8,"path":"/m/b.png","kind":"image","width":0,"height":0,"durationMs":null,"size":0,"modifiedAt":0})"},
        {"first_page", to_json(MediaPage{{}, MediaCursor{5, 6}, 3}).dump(),
         R"({"items":[],"nextCursor":{"modifiedAt":5,"id":6},"total":3})"},
        {"later_page", to_json(MediaPage{{}, std::nullopt, std::nullopt}).dump(),
         R"({"items":[],"nextCursor":null,"total":null})"},
        {"folder", to_json(LibraryFolder{3, "/m", 0}).dump(), R"({"id":3,"path":"/m","mediaCount":0})"},
        {"running", jobs::to_json(jobs::JobsStatus{jobs::RunningJob{jobs::JobKind::RepairExtensions, 4, 9, "/x"}, {}}).dump(),
         R"({"running":{"kind":"repairExtensions","processed":4,"total":9,"current":"/x"},"last":null})"},
        {"find_outcome",
         jobs::to_json(jobs::JobOutcome{jobs::FindDuplicatesOutcome{
                           {DuplicateGroup{DuplicateFile{"/k", 1, 2, 3}, {DuplicateFile{"/d", 4, 2, 5}}}}, true}})
             .dump(),
         R"({"kind":"findDuplicates","groups":[{"keep":{"id":1,"path":"/k","size":2,"modifiedAt":3},"duplicates":[{"id":4,"path":"/d","size":2,"modifiedAt":5}]}],"cancelled":true})"},
        {"repair_outcome", jobs::to_json(jobs::JobOutcome{jobs::RepairExtensionsOutcome{1, 2, false}}).dump(),
         R"({"kind":"repairExtensions","renamed":1,"failed":2,"cancelled":false})"},
        {"move_outcome", jobs::to_json(jobs::JobOutcome{jobs::MoveDuplicatesOutcome{3, 0, true}}).dump(),
         R"({"kind":"moveDuplicates","moved":3,"failed":0,"cancelled":true})"},
        {"failed_outcome", jobs::to_json(jobs::JobOutcome{jobs::FailedOutcome{jobs::JobKind::MoveDuplicates, "m"}}).dump(),
         R"({"kind":"failed","job":"moveDuplicates","message":"m"})"},
    };
    // Every case is checked even after one fails; SCOPED_TRACE attaches the case name to any
    // failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(Records, PageQueryReading) {
    // A default query is the expected reading of an empty object, an all-null object and a
    // three-null array alike.
    const MediaPageQuery first_page{};
    struct Case {
        const char* name;
        const char* input;
        std::optional<MediaPageQuery> expected;  // none: the reading fails
    } cases[] = {
        {"empty_object", "{}", first_page},
        {"all_null", R"({"kind":null,"cursor":null,"limit":null})", first_page},
        {"full", R"({"kind":"video","cursor":{"modifiedAt":5,"id":7},"limit":50})",
         MediaPageQuery{MediaKind::Video, MediaCursor{5, 7}, 50}},
        {"cursor_as_array", R"({"cursor":[5,7]})", MediaPageQuery{{}, MediaCursor{5, 7}, {}}},
        {"cursor_extra_key_ignored", R"({"cursor":{"modifiedAt":5,"id":7,"x":1}})",
         MediaPageQuery{{}, MediaCursor{5, 7}, {}}},
        {"kind_unit_object", R"({"kind":{"video":null}})", MediaPageQuery{MediaKind::Video, {}, {}}},
        {"limit_zero", R"({"limit":0})", MediaPageQuery{{}, {}, 0}},
        {"limit_max", R"({"limit":4294967295})", MediaPageQuery{{}, {}, 4294967295u}},
        {"query_as_array", R"(["image",[1,2],3])", MediaPageQuery{MediaKind::Image, MediaCursor{1, 2}, 3}},
        {"query_array_of_nulls", "[null,null,null]", first_page},
        {"cursor_min_max", R"({"cursor":[-9223372036854775808,9223372036854775807]})",
         MediaPageQuery{{}, MediaCursor{INT64_MIN, INT64_MAX}, {}}},

        {"null_query", "null", {}},
        {"fourth_key", R"({"kind":null,"other":1})", {}},
        {"limit_negative", R"({"limit":-1})", {}},
        {"limit_too_large", R"({"limit":4294967296})", {}},
        {"limit_float", R"({"limit":200.0})", {}},
        {"limit_exponent", R"({"limit":2e2})", {}},
        {"limit_text", R"({"limit":"5"})", {}},
        {"kind_capital", R"({"kind":"Image"})", {}},
        {"kind_object_other_key", R"({"kind":{"audio":null}})", {}},
        {"kind_object_two_keys", R"({"kind":{"image":null,"video":null}})", {}},
        {"kind_object_value", R"({"kind":{"image":1}})", {}},
        {"kind_number", R"({"kind":0})", {}},
        {"cursor_missing_id", R"({"cursor":{"modifiedAt":5}})", {}},
        {"cursor_float", R"({"cursor":{"modifiedAt":5.0,"id":1}})", {}},
        {"cursor_above_i64", R"({"cursor":{"modifiedAt":9223372036854775808,"id":1}})", {}},
        {"cursor_short_array", R"({"cursor":[5]})", {}},
        {"cursor_long_array", R"({"cursor":[5,6,7]})", {}},
        {"query_short_array", R"([null,null])", {}},
        {"query_string", R"("x")", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // json::parse keeps 200.0 and 2e2 as floating-point values, so a reader that takes only
        // integers rejects them. Limit is accepted from 0 to 4294967295, and one more fails.
        // Cursor fields must fit in a signed 64-bit integer.
        const auto read = read_media_page_query(json::parse(c.input));
        if (c.expected) {
            // ASSERT stops the case before *read is dereferenced on failure, and prints the
            // reader's error.
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            EXPECT_FALSE(read);
        }
    }
}

// Each message names the record that failed (MediaCursor or MediaPageQuery), the expected element
// count, the unknown field, or the accepted variants.
TEST(Records, ReaderMessagesNameTheRecord) {
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {R"({"cursor":[5]})", "invalid length 1, expected struct MediaCursor with 2 elements"},
        {R"([1])", "invalid length 1, expected struct MediaPageQuery with 3 elements"},
        {R"("x")", "invalid type: string \"x\", expected struct MediaPageQuery"},
        {R"({"cursor":true})", "invalid type: boolean `true`, expected struct MediaCursor"},
        {R"({"size":1})", "unknown field `size`, expected one of `kind`, `cursor`, `limit`"},
        {R"({"kind":"Image"})", "unknown variant `Image`, expected `image` or `video`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto read = read_media_page_query(json::parse(c.input));
        // Every input here must fail; the message is compared only after that holds.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.message);
    }
}

}  // namespace
}  // namespace quorvane_lib::library
