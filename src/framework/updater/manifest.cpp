/*
 * Turns a release manifest's JSON text into a Release for one platform. optional_text treats a
 * missing or null member as absent and any other non-string as an error; required_text also turns
 * absence into an error naming where it looked. parse_manifest reads the version (falling back to
 * "name") and checks it with parse_version. It then takes the optional notes and date, and reads
 * url and signature from the platform's entry under "platforms" or else from the top level. Each
 * failure returns at once with an English message.
 */
#include "framework/updater/manifest.hpp"

#include "json/parse.hpp"

namespace quorvane_lib::framework::updater {
namespace {

using Failure = tl::unexpected<std::string>;

// A member that may be missing or null; anything else but text is an error.
tl::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    // An engaged expected holding an empty optional, so callers check two layers: the expected for
    // a type error, the optional for absence.
    if (found == object.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return Failure(std::string("`") + key + "` is not a string");
    return std::optional<std::string>(found->get<std::string>());
}

tl::expected<std::string, std::string> required_text(const nlohmann::json& object, const char* key,
                                                     std::string_view where) {
    auto text = optional_text(object, key);
    if (!text) return Failure(text.error());
    // Example: key "url" with where "the manifest" gives "missing `url` in the manifest".
    if (!*text) return Failure(std::string("missing `") + key + "` in " + std::string(where));
    return std::move(**text);
}

}  // namespace

tl::expected<Release, std::string> parse_manifest(std::string_view body, std::string_view platform) {
    auto parsed = json::parse(body);
    if (!parsed) return Failure(parsed.error());
    const nlohmann::json& root = *parsed;
    if (!root.is_object()) return Failure("the manifest is not a JSON object");

    Release release;
    auto version = optional_text(root, "version");
    if (!version) return Failure(version.error());
    // "name" is read only when "version" is missing or null; a "version" of the wrong type fails
    // without trying "name".
    if (!*version) {
        version = optional_text(root, "name");
        if (!version) return Failure(version.error());
    }
    if (!*version) return Failure("missing `version` in the manifest");
    release.version_text = std::move(**version);
    auto parsed_version = parse_version(release.version_text);
    if (!parsed_version) return Failure("`" + release.version_text + "` is not a semantic version");
    release.version = std::move(*parsed_version);

    auto notes = optional_text(root, "notes");
    if (!notes) return Failure(notes.error());
    release.notes = std::move(*notes);
    auto pub_date = optional_text(root, "pub_date");
    if (!pub_date) return Failure(pub_date.error());
    release.pub_date = std::move(*pub_date);

    const nlohmann::json* source = &root;
    std::string where = "the manifest";
    // A null "platforms" counts as missing, so the top-level url and signature are used; once
    // "platforms" is an object, a missing entry for this platform is an error, not a fallback to
    // the top level.
    if (auto platforms = root.find("platforms"); platforms != root.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return Failure("`platforms` is not an object");
        auto entry = platforms->find(platform);
        if (entry == platforms->end()) {
            return Failure("the manifest has no entry for platform `" + std::string(platform) + "`");
        }
        if (!entry->is_object()) return Failure("platform `" + std::string(platform) + "` is not an object");
        source = &*entry;
        where = "platform `" + std::string(platform) + "`";
    }
    // where names the object searched, so a missing field's message points at the platform entry
    // or at the whole manifest.
    auto url = required_text(*source, "url", where);
    if (!url) return Failure(url.error());
    auto signature = required_text(*source, "signature", where);
    if (!signature) return Failure(signature.error());
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

}  // namespace quorvane_lib::framework::updater
