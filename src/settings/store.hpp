#pragma once

#include <mutex>
#include <string>

#include "db/connection.hpp"
#include "db/db.hpp"
#include "error/result.hpp"
#include "settings/change_order.hpp"
#include "settings/settings.hpp"

namespace quorvane_lib::settings::store {

// What a change did: the settings before it and the settings now in effect, with its
// place in commit order for whatever is broadcast about it.
struct SettingsChange {
    Settings previous;
    Settings current;
    ChangeOrder::Turn turn;
};

// The current settings in memory, kept in step with the settings table. A change is
// written to the database first and becomes visible here only after it committed.
// Lock order: this store's mutex, then the Db writer's.
class SettingsStore {
public:
    // Reads every stored row; a row with an unknown key or a value that does not make
    // valid settings is logged at Warn and skipped. Only a failing query fails.
    static Result<SettingsStore> load(db::Db& db);

    // Moving is for handing the loaded store over before it is shared.
    SettingsStore(SettingsStore&& other) noexcept;
    SettingsStore& operator=(SettingsStore&&) = delete;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    Settings get() const;
    // Applies and validates the patch, stores all eleven rows in one transaction, then
    // takes the new settings. On any failure neither the rows nor get() change.
    Result<SettingsChange> update(db::Db& db, const SettingsPatch& patch);
    // Like update, with only the favourites folder replaced by `path`.
    Result<SettingsChange> set_favorites_dir(db::Db& db, std::string path);

private:
    explicit SettingsStore(Settings settings) : settings_(std::move(settings)) {}

    template <typename Make>
    Result<SettingsChange> change(db::Db& db, Make&& make_next);

    mutable std::mutex mutex_;
    Settings settings_;   // guarded by mutex_
    ChangeOrder order_;   // turns taken under mutex_, in commit order
};

// Writes all eleven rows, ordered by key, in one transaction on the writer connection;
// on failure the transaction is rolled back and no row changes.
Result<void> write_settings(db::Connection& writer, const Settings& settings);

}  // namespace quorvane_lib::settings::store
