#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane_lib::framework {

// Glob patterns over absolute paths: "*" and "?" stay within one component, "**" spans
// any number of components (none included), a backslash makes the next character
// literal. A leading dot needs no explicit match.
struct ScopePatterns {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    // Which files may be served at all, judged by the file's own name (the last component of
    // its canonical path, so a link counts by its target's name); none lets any name through.
    // The patterns still decide where; this narrows what, for a scope that must cover folders
    // whose every secret no list can name.
    bool (*served_name)(std::string_view name) = nullptr;
};

// A literal text as a pattern that matches exactly it: "*", "?", "[", "]" and "\" escaped.
std::string escape_glob(std::string_view literal);

// Replaces "$NAME" prefixes ("$HOME/.ssh/**") with their values, escaped so that the
// value counts literally; unknown names stay as written.
std::string resolve_variables(std::string_view pattern, const std::vector<std::pair<std::string, std::string>>& values);

// Which local files the page may load. A path is judged on its canonical form
// (symlinks and ".." resolved), so a link inside an allowed folder cannot reach
// outside it; a denied pattern always wins, also over folders granted at run time,
// and a file whose name the patterns' filter refuses is never served.
class AssetScope {
public:
    // The source of "now" for telling when the denied folders are due to be resolved again;
    // tests put a clock of their own here.
    using Clock = std::chrono::steady_clock::time_point (*)();

    // How long the denied folders' forms resolved through links are trusted. Resolving them
    // walks the disk once per pattern, far more than the rest of a request costs, so it is done
    // at most this often. A denied folder that becomes a link, or a denied link pointed
    // elsewhere, thus protects its new target within this time, and until then the target is
    // judged as before. That is acceptable: only a process running as the user can make or
    // repoint such a link, and that process can read the target itself; the page cannot tell
    // when it happens, so the delay opens no window it could aim at.
    static constexpr std::chrono::milliseconds kDeniedLinksFresh{1000};

    explicit AssetScope(ScopePatterns patterns = {}, Clock clock = nullptr);

    // Grants a folder and everything below it. The scope only grows.
    void allow_directory(const std::filesystem::path& folder);
    // The verdict on one path and the canonical form it was judged on. A server opens exactly
    // `canonical` (refusing any link on the way), so a link swapped in after the judgement
    // cannot redirect the open to a place the scope never saw.
    struct Judgement {
        enum class Verdict { Allowed, Refused, Missing };
        Verdict verdict;
        std::filesystem::path canonical;  // empty unless Allowed
    };
    // Refused for relative paths, for paths outside the scope and for names the filter refuses;
    // Missing when a path the scope would cover does not exist.
    Judgement judge(const std::filesystem::path& path) const;
    // judge() answered Allowed.
    bool is_allowed(const std::filesystem::path& path) const;

private:
    // A pattern's components, compiled once: most are plain names, compared as text; only
    // those with a wildcard go to fnmatch, which is costly (in a UTF-8 locale it widens both
    // texts at every call).
    struct Component {
        enum class Kind { AnyDepth, Literal, Wildcard } kind;
        std::string text;  // Literal: the name with its escapes removed; Wildcard: as written
        bool operator==(const Component&) const = default;
    };
    struct Pattern {
        explicit Pattern(std::vector<Component> parts);
        std::vector<Component> components;
        // The literal components before the first wildcard or "**": each stands for the path's
        // component at the same place.
        std::size_t literal_lead;
        bool any_depth;  // holds a "**"; without one only paths of the pattern's length match
        bool matches(const std::vector<std::string>& path) const;

    private:
        // Whether `path` from its i-th component on matches the components from the p-th on.
        bool matches_from(const std::vector<std::string>& path, std::size_t p, std::size_t i) const;
    };
    using Patterns = std::vector<Pattern>;
    static Patterns compile(const std::vector<std::string>& patterns);
    static std::optional<Pattern> resolved(const Pattern& pattern);
    static Patterns resolved_forms(const Patterns& patterns);
    static bool matches(const Patterns& patterns, const std::vector<std::string>& path);
    // The resolved forms of the denied patterns, resolved again when they are older than
    // kDeniedLinksFresh.
    std::shared_ptr<const Patterns> denied_links() const;
    // The name filter first, then denied patterns, then allowed patterns and granted folders;
    // `path` is canonical.
    bool covers(const std::filesystem::path& path) const;

    Clock clock_;
    bool (*served_name_)(std::string_view name);  // fixed after construction; none: any name
    Patterns allowed_;  // fixed after construction, written and resolved forms
    Patterns denied_;   // fixed after construction, as written
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Patterns> denied_links_;              // guarded by mutex_
    mutable std::chrono::steady_clock::time_point denied_links_since_;  // guarded by mutex_
    std::vector<std::vector<std::string>> folders_;  // guarded by mutex_; canonical components
};

// Decodes the percent-encoded path of an asset URL. None when an escape is malformed
// or the result holds a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quorvane_lib::framework
