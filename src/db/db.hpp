#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "db/connection.hpp"
#include "error/result.hpp"

namespace quorvane_lib::db {

namespace detail {

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

template <typename T>
struct holds_statement : std::is_same<T, Statement> {};
template <typename T>
struct holds_statement<Result<T>> : holds_statement<T> {};

// Runs after every closure, also when it throws: whatever the closure left behind is
// cleaned up before the next caller gets the connection.
class AfterClosure {
public:
    AfterClosure(Connection& connection, std::string_view which) : connection_(connection), which_(which) {}
    AfterClosure(const AfterClosure&) = delete;
    AfterClosure& operator=(const AfterClosure&) = delete;
    ~AfterClosure();

private:
    Connection& connection_;
    std::string_view which_;
};

}  // namespace detail

// The catalogue database: a writer connection through which every change goes and a
// read-only reader for queries, each behind its own mutex. With the write-ahead log a
// read never waits for a write. A caller never holds both mutexes at once.
class Db {
public:
    // Opens the writer (creating the file), configures it, brings the schema up to date,
    // then opens the reader. A half-opened Db is closed again on failure.
    static Result<Db> open(const std::filesystem::path& path);

    // Runs `body(connection)` with the reader or the writer locked for its whole run and
    // returns what it returns, a Result<T>. Statements the body prepares must not leave
    // it. Afterwards any statement left mid-way is reset and a transaction left open is
    // rolled back (logged at Warn). An exception from the body passes through unchanged
    // after that clean-up; the thread that runs the work turns it into an AppError.
    template <typename Body>
    auto read(Body&& body) -> std::invoke_result_t<Body&, Connection&> {
        return run(*reader_, "reader", std::forward<Body>(body));
    }
    template <typename Body>
    auto write(Body&& body) -> std::invoke_result_t<Body&, Connection&> {
        return run(*writer_, "writer", std::forward<Body>(body));
    }

private:
    struct Guarded {
        explicit Guarded(Connection c) : connection(std::move(c)) {}
        std::mutex mutex;
        Connection connection;  // guarded by mutex
    };

    Db(Connection writer, Connection reader)
        : writer_(std::make_unique<Guarded>(std::move(writer))), reader_(std::make_unique<Guarded>(std::move(reader))) {}

    template <typename Body>
    static auto run(Guarded& guarded, std::string_view which, Body&& body) -> std::invoke_result_t<Body&, Connection&> {
        using R = std::invoke_result_t<Body&, Connection&>;
        static_assert(detail::is_result<R>::value, "a database closure returns Result<T>");
        static_assert(!detail::holds_statement<R>::value, "a statement must not leave its closure");
        std::lock_guard lock(guarded.mutex);
        detail::AfterClosure cleanup(guarded.connection, which);
        return std::invoke(body, guarded.connection);
    }

    // unique_ptr keeps the mutexes in place while the Db itself can be moved; move it
    // only before it is shared.
    std::unique_ptr<Guarded> writer_;
    std::unique_ptr<Guarded> reader_;
};

}  // namespace quorvane_lib::db
