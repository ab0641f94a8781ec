#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "error/result.hpp"
#include "framework/app.hpp"
#include "framework/arguments.hpp"
#include "framework/window.hpp"
#include "json/read.hpp"

namespace quorvane_lib::command {

// How a call is turned down: the JSON value the page receives as the rejection — an
// AppError's {"code","message"} object, or a plain text for the framework's own refusals.
struct Rejection {
    std::string json;
    friend bool operator==(const Rejection&, const Rejection&) = default;
};
Rejection rejection(const AppError& error);
Rejection rejection_text(std::string_view text);

// An operation's value: JSON (null for none), or JSON text the operation keeps written
// (a large payload that would otherwise be written again for every call).
class Payload {
public:
    Payload(nlohmann::ordered_json value) : value_(std::move(value)) {}
    static Payload written(std::string json);

    // The JSON text the page receives; text that is not UTF-8 has its bad bytes replaced.
    std::string dump() &&;

private:
    Payload() = default;
    nlohmann::ordered_json value_;
    std::optional<std::string> written_;
};

// What an operation answers: its value, or a rejection.
using Answer = tl::expected<Payload, Rejection>;

template <typename T>
using Arg = tl::expected<T, Rejection>;

// One command call as an operation sees it. Read the arguments in the order of the
// command's table column: the first one that fails is what the page is told.
class Call {
public:
    Call(framework::AppHandle app, framework::Window window, std::string command, framework::Arguments args)
        : app_(std::move(app)), window_(std::move(window)), command_(std::move(command)), args_(std::move(args)) {}

    const framework::AppHandle& app() const { return app_; }
    const framework::Window& window() const { return window_; }
    const std::string& command() const { return command_; }

    // An argument that cannot be null: a missing key is refused, and so is a null (by the reader).
    template <typename Reader>
    auto required(std::string_view key, Reader read) const -> Arg<typename std::invoke_result_t<Reader, const nlohmann::json&>::value_type> {
        if (auto why = undecodable(key)) return tl::unexpected(invalid(key, *why));
        auto found = args_.values.find(key);
        if (found == args_.values.end()) return tl::unexpected(invalid(key, missing_text(key)));
        auto value = read(*found);
        if (!value) return tl::unexpected(invalid(key, value.error()));
        return std::move(*value);
    }

    // An argument that may be null or missing (then none).
    template <typename Reader>
    auto nullable(std::string_view key, Reader read) const
        -> Arg<std::optional<typename std::invoke_result_t<Reader, const nlohmann::json&>::value_type>> {
        using T = typename std::invoke_result_t<Reader, const nlohmann::json&>::value_type;
        if (auto why = undecodable(key)) return tl::unexpected(invalid(key, *why));
        auto found = args_.values.find(key);
        if (found == args_.values.end() || found->is_null()) return std::optional<T>();
        auto value = read(*found);
        if (!value) return tl::unexpected(invalid(key, value.error()));
        return std::optional<T>(std::move(*value));
    }

private:
    Rejection invalid(std::string_view key, std::string_view explanation) const;
    std::string missing_text(std::string_view key) const;
    // Why the argument could not be decoded as sent (a member named twice in it), if so.
    std::optional<std::string> undecodable(std::string_view key) const;

    framework::AppHandle app_;
    framework::Window window_;
    std::string command_;
    framework::Arguments args_;
};

// The answer for an operation's result: its JSON form, or its AppError.
inline Answer answer(const Result<void>& result) {
    if (!result) return tl::unexpected(rejection(result.error()));
    return nlohmann::ordered_json(nullptr);
}
template <typename T, typename ToJson>
Answer answer(const Result<T>& result, ToJson to_json) {
    if (!result) return tl::unexpected(rejection(result.error()));
    return nlohmann::ordered_json(to_json(*result));
}

}  // namespace quorvane_lib::command
