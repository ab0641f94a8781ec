#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "db/connection.hpp"
#include "error/result.hpp"

namespace quorvane_lib::db {

// Runs `body(connection)` inside one transaction: "BEGIN DEFERRED" before it, "COMMIT"
// when it succeeds. When the body fails, when COMMIT fails or when the body throws, the
// transaction is rolled back (if SQLite has not already ended it) so that the next
// statement on this connection does not silently join a dead transaction. The body
// returns a Result; its value is handed back only after the commit.
template <typename Body>
auto transaction(Connection& connection, Body&& body) -> std::invoke_result_t<Body&, Connection&> {
    using R = std::invoke_result_t<Body&, Connection&>;
    if (auto begun = connection.exec("BEGIN DEFERRED"); !begun) return R(tl::unexpect, std::move(begun.error()));

    struct RollbackOnThrow {
        Connection& connection;
        bool armed = true;
        ~RollbackOnThrow() {
            if (armed) connection.rollback();
        }
    } guard{connection};

    R result = std::invoke(body, connection);
    guard.armed = false;
    if (!result) {
        connection.rollback();
        return result;
    }
    if (auto committed = connection.exec("COMMIT"); !committed) {
        connection.rollback();
        return R(tl::unexpect, std::move(committed.error()));
    }
    return result;
}

}  // namespace quorvane_lib::db
