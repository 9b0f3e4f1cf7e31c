#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tunora {

// What an awaited task ended with: its value, or the exception it threw. A continuation that must
// check its owner, its stop token or its generation before it handles either takes both first and
// decides afterwards:
//
//     auto reading = repository->read(stop);
//     auto [value, failure] = co_await settled(reading);
//     if (!self || stop.stop_requested())
//         co_return;
//
// The task is started by the caller and passed by reference, so no task is a temporary of the
// co_await expression.
template<typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr failure;
};

// A task without a value ends with an exception or with nothing.
template<>
struct Settled<void> {
    std::exception_ptr failure;
};

template<typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<Settled<T>> settled(QCoro::Task<T> &task)
{
    Settled<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

inline QCoro::Task<Settled<void>> settled(QCoro::Task<> &task)
{
    Settled<void> outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace tunora
