#include "framework/asset_scope.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace quorvane_lib::framework {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> components_of(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        std::string text = part.string();
        if (text.empty() || text == "/") continue;
        parts.push_back(std::move(text));
    }
    return parts;
}

constexpr std::string_view kGlobSpecials = "*?[]\\";

// True when the component holds a wildcard that is not escaped with a backslash.
bool has_wildcard(std::string_view component) {
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '\\') {
            ++i;
        } else if (component[i] == '*' || component[i] == '?' || component[i] == '[') {
            return true;
        }
    }
    return false;
}

// The literal text of a component without wildcards: its escapes removed.
std::string unescape_glob(std::string_view component) {
    std::string literal;
    literal.reserve(component.size());
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '\\' && i + 1 < component.size()) ++i;
        literal.push_back(component[i]);
    }
    return literal;
}

// Lexically normal and, where the folder exists, with symlinks resolved.
fs::path settle(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

bool within(const std::vector<std::string>& folder, const std::vector<std::string>& path) {
    return path.size() >= folder.size() && std::equal(folder.begin(), folder.end(), path.begin());
}

}  // namespace

std::string escape_glob(std::string_view literal) {
    std::string escaped;
    escaped.reserve(literal.size());
    for (char c : literal) {
        if (kGlobSpecials.find(c) != std::string_view::npos) escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::string resolve_variables(std::string_view pattern, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        std::string variable = "$" + name;
        if (pattern.substr(0, variable.size()) != variable) continue;
        std::string_view rest = pattern.substr(variable.size());
        if (!rest.empty() && rest.front() != '/') continue;  // "$HOMEX" is not "$HOME"
        // The value is a path, not a pattern: a home folder named "[x]" must not turn the
        // rule below it into a character class that never matches.
        return escape_glob(value) + std::string(rest);
    }
    return std::string(pattern);
}

AssetScope::AssetScope(ScopePatterns patterns, Clock clock)
    : clock_(clock != nullptr ? clock : &std::chrono::steady_clock::now),
      served_name_(patterns.served_name),
      allowed_(compile(patterns.allowed)),
      denied_(compile(patterns.denied)),
      denied_links_(std::make_shared<const Patterns>(resolved_forms(denied_))),
      denied_links_since_(clock_()) {
    // Allowed folders are resolved once: one that becomes a link later grants nothing new.
    auto others = resolved_forms(allowed_);
    allowed_.insert(allowed_.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
}

AssetScope::Patterns AssetScope::compile(const std::vector<std::string>& patterns) {
    Patterns compiled;
    for (const auto& text : patterns) {
        std::vector<Component> parts;
        for (auto& part : components_of(fs::path(text).lexically_normal())) {
            if (part == "**") {
                parts.push_back({Component::Kind::AnyDepth, {}});
            } else if (has_wildcard(part)) {
                parts.push_back({Component::Kind::Wildcard, std::move(part)});
            } else {
                parts.push_back({Component::Kind::Literal, unescape_glob(part)});
            }
        }
        compiled.emplace_back(std::move(parts));
    }
    return compiled;
}

// The pattern with its literal leading folders resolved where they exist: a denied "~/.ssh"
// that is a symlink is denied at its target too. Empty when nothing resolves differently.
std::optional<AssetScope::Pattern> AssetScope::resolved(const Pattern& pattern) {
    const auto lead_end = pattern.components.begin() + static_cast<std::ptrdiff_t>(pattern.literal_lead);
    fs::path prefix = "/";
    for (auto it = pattern.components.begin(); it != lead_end; ++it) prefix /= it->text;
    std::vector<Component> settled;
    for (auto& literal : components_of(settle(prefix))) settled.push_back({Component::Kind::Literal, std::move(literal)});
    settled.insert(settled.end(), lead_end, pattern.components.end());
    if (settled == pattern.components) return std::nullopt;
    return Pattern(std::move(settled));
}

AssetScope::Patterns AssetScope::resolved_forms(const Patterns& patterns) {
    Patterns forms;
    for (const auto& pattern : patterns) {
        if (auto other = resolved(pattern)) forms.push_back(std::move(*other));
    }
    return forms;
}

AssetScope::Pattern::Pattern(std::vector<Component> parts)
    : components(std::move(parts)),
      literal_lead(static_cast<std::size_t>(
          std::find_if(components.begin(), components.end(),
                       [](const Component& c) { return c.kind != Component::Kind::Literal; }) -
          components.begin())),
      any_depth(std::any_of(components.begin(), components.end(),
                            [](const Component& c) { return c.kind == Component::Kind::AnyDepth; })) {}

bool AssetScope::Pattern::matches(const std::vector<std::string>& path) const {
    // Nearly every pattern is a literal folder with "**" or a literal file, and all of them
    // begin with the same home folder: the length and the last literal component tell most
    // paths apart at once, before the walk from the start.
    if (any_depth ? path.size() < literal_lead : path.size() != components.size()) return false;
    if (literal_lead > 0 && path[literal_lead - 1] != components[literal_lead - 1].text) return false;
    return matches_from(path, 0, 0);
}

// "**" spans any number of components, none included.
bool AssetScope::Pattern::matches_from(const std::vector<std::string>& path, std::size_t p, std::size_t i) const {
    if (p == components.size()) return i == path.size();
    const auto& component = components[p];
    if (component.kind == Component::Kind::AnyDepth) {
        for (std::size_t skip = i; skip <= path.size(); ++skip) {
            if (matches_from(path, p + 1, skip)) return true;
        }
        return false;
    }
    if (i == path.size()) return false;
    const bool same = component.kind == Component::Kind::Literal
                          ? component.text == path[i]
                          : ::fnmatch(component.text.c_str(), path[i].c_str(), 0) == 0;
    return same && matches_from(path, p + 1, i + 1);
}

bool AssetScope::matches(const Patterns& patterns, const std::vector<std::string>& path) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const Pattern& pattern) { return pattern.matches(path); });
}

void AssetScope::allow_directory(const fs::path& folder) {
    if (!folder.is_absolute()) return;
    auto parts = components_of(settle(folder));
    std::lock_guard lock(mutex_);
    if (std::find(folders_.begin(), folders_.end(), parts) == folders_.end()) folders_.push_back(std::move(parts));
}

AssetScope::Judgement AssetScope::judge(const fs::path& path) const {
    using Verdict = Judgement::Verdict;
    if (!path.is_absolute()) return {Verdict::Refused, {}};
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (!error) {
        if (!covers(canonical)) return {Verdict::Refused, {}};
        return {Verdict::Allowed, std::move(canonical)};
    }
    // A path that is not there is "missing" only inside the scope: outside it the answer
    // is the same refusal an existing file gets, so nothing tells which files exist there.
    const bool absent = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    fs::path settled = fs::weakly_canonical(path, error);
    if (!absent || error || !covers(settled)) return {Verdict::Refused, {}};
    return {Verdict::Missing, {}};
}

std::shared_ptr<const AssetScope::Patterns> AssetScope::denied_links() const {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (now - denied_links_since_ >= kDeniedLinksFresh) {
        // Resolved under the lock: requests that come meanwhile wait for the fresh forms
        // rather than judge by the old ones.
        denied_links_ = std::make_shared<const Patterns>(resolved_forms(denied_));
        denied_links_since_ = now;
    }
    return denied_links_;
}

bool AssetScope::covers(const fs::path& path) const {
    if (served_name_ != nullptr) {
        std::string_view name = path.native();
        name.remove_prefix(name.rfind('/') + 1);  // a canonical path is absolute: it holds a "/"
        if (!served_name_(name)) return false;
    }
    const auto parts = components_of(path);
    if (matches(denied_, parts) || matches(*denied_links(), parts)) return false;
    if (matches(allowed_, parts)) return true;
    std::lock_guard lock(mutex_);
    return std::any_of(folders_.begin(), folders_.end(), [&](const auto& folder) { return within(folder, parts); });
}

bool AssetScope::is_allowed(const fs::path& path) const { return judge(path).verdict == Judgement::Verdict::Allowed; }

std::optional<std::string> percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

}  // namespace quorvane_lib::framework
