#pragma once

#include <QCoroTask>

#include <stop_token>

namespace tunora {

// The children of one operation that runs several reads at once and awaits them in a fixed order.
// Children start eagerly with token(), which stops when the operation's own token does. When the
// first awaited child fails, the operation stops and settles the others before passing the error
// on, so no child outlives it and its error, not a later one, is reported:
//
//     ChildTasks children(stop);
//     auto a = readA(children.token());
//     auto b = readB(children.token());
//     std::exception_ptr failure;
//     try {
//         co_return Pair{co_await a, co_await b};
//     } catch (...) {
//         failure = std::current_exception();
//     }
//     co_await children.stopAndSettle(a, b);
//     std::rethrow_exception(failure);
class ChildTasks {
public:
    explicit ChildTasks(std::stop_token parent) : m_chain(std::move(parent), Forward{&m_stop}) {}
    ChildTasks(const ChildTasks &) = delete;
    ChildTasks &operator=(const ChildTasks &) = delete;

    std::stop_token token() const { return m_stop.get_token(); }

    // Stops every child and waits until each one still running has ended, however it ends.
    template<typename... T>
    QCoro::Task<> stopAndSettle(QCoro::Task<T> &...children)
    {
        m_stop.request_stop();
        (co_await settle(children), ...);
    }

private:
    struct Forward {
        std::stop_source *stop;
        void operator()() const { stop->request_stop(); }
    };

    template<typename T>
    static QCoro::Task<> settle(QCoro::Task<T> &child)
    {
        if (child.isReady())
            co_return;
        try {
            co_await child;
        } catch (...) {
            // Its own failure comes after the one being reported.
        }
    }

    std::stop_source m_stop;
    std::stop_callback<Forward> m_chain;
};

} // namespace tunora
