/*
 * Keeps the user's settings in memory and in the settings table, one row per member with the
 * member's JSON text as its value. load reads every row, merges the usable ones onto the defaults
 * and builds the store. update and set_favorites_dir both go through change, which builds the next
 * settings under the store's mutex, writes every row with write_settings and only then swaps the
 * in-memory copy and takes a turn from the change order. get copies the settings under that same
 * mutex.
 */
#include "settings/store.hpp"

#include <utility>
#include <vector>

#include "db/transaction.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "json/parse.hpp"
#include "logging/log.hpp"

namespace quorvane_lib::settings::store {

namespace {

constexpr std::string_view kTarget = "quorvane_lib::settings::store";

// Because a key already present has its value replaced, writing every row on each change never
// duplicates a key.
constexpr std::string_view kUpsert =
    "INSERT INTO settings (key, value) VALUES (?1, ?2)\n"
    "             ON CONFLICT (key) DO UPDATE SET value = excluded.value";

struct Row {
    std::string key;
    std::string value;
};

// Rows come back sorted by key, the order load accepts them in; any prepare, step or column error
// ends the read with that error.
Result<std::vector<Row>> stored_rows(db::Connection& reader) {
    auto query = reader.prepare("SELECT key, value FROM settings ORDER BY key");
    if (!query) return fail(std::move(query.error()));
    std::vector<Row> rows;
    for (;;) {
        auto more = query->step();
        if (!more) return fail(std::move(more.error()));
        if (!*more) return rows;
        auto key = query->column_text(0);
        if (!key) return fail(std::move(key.error()));
        auto value = query->column_text(1);
        if (!value) return fail(std::move(value.error()));
        rows.push_back({std::move(*key), std::move(*value)});
    }
}

// The candidate object with one member replaced, or why that value is not acceptable.
json::Read<nlohmann::json> accept_row(const nlohmann::json& accepted, const Row& row) {
    // A stored value that is not JSON is refused here, before any candidate is built.
    auto value = json::parse(row.value);
    if (!value) return json::read_failure(i18n::current().err_data_format(value.error()));
    // The candidate is a copy, so a refused row leaves the accepted object unchanged.
    nlohmann::json candidate = accepted;
    candidate[row.key] = std::move(*value);
    // Reading and validate must both pass: a value of the right JSON type that validate refuses,
    // such as an out-of-range column width, is refused too.
    auto settings = read_settings(candidate);
    if (!settings) return json::read_failure(i18n::current().err_data_format(settings.error()));
    if (auto valid = settings->validate(); !valid) return json::read_failure(valid.error().message());
    return candidate;
}

}  // namespace

Result<SettingsStore> SettingsStore::load(db::Db& db) {
    auto rows = db.read([](db::Connection& reader) { return stored_rows(reader); });
    if (!rows) return fail(std::move(rows.error()));

    // A value is accepted only if, with the values accepted before it in key order, it
    // still makes valid settings.
    nlohmann::json accepted = to_sorted_object(Settings{});
    // A row that is valid alone can still be skipped when it conflicts with values accepted before
    // it; a key with no row keeps its default.
    for (const Row& row : *rows) {
        // The defaults' object holds exactly the known member names, so a key it lacks belongs to
        // no member.
        if (!accepted.contains(row.key)) {
            logging::warn(kTarget, "忽略未知的设置项 {}", row.key);
            continue;
        }
        auto candidate = accept_row(accepted, row);
        if (!candidate) {
            logging::warn(kTarget, "忽略无效的设置项 {}：{}", row.key, candidate.error());
            continue;
        }
        accepted = std::move(*candidate);
    }
    auto settings = read_settings(accepted);
    return SettingsStore(settings ? std::move(*settings) : Settings{});
}

// Only the source is locked; the new store's mutex is freshly constructed and not yet shared.
SettingsStore::SettingsStore(SettingsStore&& other) noexcept {
    std::lock_guard lock(other.mutex_);
    settings_ = std::move(other.settings_);
    order_ = std::move(other.order_);
}

Settings SettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

template <typename Make>
Result<SettingsChange> SettingsStore::change(db::Db& db, Make&& make_next) {
    // Held across the database write: a concurrent get() waits for the outcome and two
    // changes never interleave, so each sees the exact settings before it.
    std::lock_guard lock(mutex_);
    // make_next sees the settings current under the lock; an error from it returns before anything
    // is written.
    Result<Settings> next = make_next(settings_);
    if (!next) return fail(std::move(next.error()));
    // A failed write leaves settings_ and the change order untouched, so get() keeps answering
    // with the settings still in the table.
    if (auto written = db.write([&](db::Connection& writer) { return write_settings(writer, *next); }); !written) {
        return fail(std::move(written.error()));
    }
    // previous is copied before settings_ is moved over; the turn is taken only after the commit,
    // which keeps turns in commit order.
    SettingsChange done{settings_, *next, order_.next()};
    settings_ = std::move(*next);
    return done;
}

Result<SettingsChange> SettingsStore::update(db::Db& db, const SettingsPatch& patch) {
    return change(db, [&](const Settings& current) { return current.with_patch(patch); });
}

Result<SettingsChange> SettingsStore::set_favorites_dir(db::Db& db, std::string path) {
    // SettingsPatch carries no folder, so it is set here directly; validate still checks the whole
    // settings.
    return change(db, [&](const Settings& current) -> Result<Settings> {
        Settings next = current;
        next.civitai_favorites_dir = std::move(path);
        if (auto valid = next.validate(); !valid) return fail(std::move(valid.error()));
        return next;
    });
}

Result<void> write_settings(db::Connection& writer, const Settings& settings) {
    const nlohmann::json object = to_sorted_object(settings);
    if (!object.is_object()) return fail(AppErrorCode::Internal, std::string(i18n::current().settings_not_saved()));
    // Every value is turned into text before the transaction starts, so a value that
    // cannot be written (a path that is not UTF-8) fails without touching the table.
    std::vector<std::pair<std::string, std::string>> rows;
    try {
        // object.items() yields keys in sorted order, so rows are written in key order.
        for (const auto& [key, value] : object.items()) rows.emplace_back(key, value.dump());
    } catch (const nlohmann::json::exception& error) {
        return fail(AppErrorCode::Internal, i18n::current().err_data_format(error.what()));
    }
    return db::transaction(writer, [&](db::Connection& connection) -> Result<void> {
        auto upsert = connection.prepare(kUpsert);
        if (!upsert) return fail(std::move(upsert.error()));
        for (const auto& [key, value] : rows) {
            // One prepared statement is reset and reused for each row; the first failing bind or
            // run ends the transaction with that error.
            upsert->reset();
            if (auto ok = upsert->bind_text(1, key); !ok) return ok;
            if (auto ok = upsert->bind_text(2, value); !ok) return ok;
            if (auto ok = upsert->run(); !ok) return ok;
        }
        return {};
    });
}

}  // namespace quorvane_lib::settings::store
