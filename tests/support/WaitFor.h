#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tunora::test {

// Runs `task` to its end on a nested event loop and returns its value or rethrows its error.
// QCoro 0.8's own waitFor never returns when the task throws: it quits its loop only on success.
template<typename T>
T waitFor(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                value.emplace(co_await std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

} // namespace tunora::test
