#pragma once

#include "LibraryRepository.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tunora::test {

// A library repository whose calls wait until the test answers them, one by one and in any order.
// Each call is recorded as "<operation> <id>" (toggleLike, toggleSave, toggleFollow, songState,
// followState). A stopped call ends with Cancelled.
class ScriptedLibraryRepository final : public LibraryRepository {
public:
    struct Call {
        QString operation;
        QString id;
        bool done = false;
        bool flag = false;
        SongLibraryState song;
        FollowState follow;
        std::exception_ptr error;
        Wakeup wakeup;
    };

    QStringList requests() const
    {
        QStringList lines;
        for (const auto &call : calls)
            lines.append(call->operation + u' ' + call->id);
        return lines;
    }
    int pendingCount() const
    {
        return int(std::count_if(calls.cbegin(), calls.cend(), [](const auto &call) { return !call->done; }));
    }

    // Answers call `index`; the caller resumes when the event loop next turns.
    void answer(qsizetype index, bool flag) { finish(index, [&](Call &call) { call.flag = flag; }); }
    void answer(qsizetype index, SongLibraryState state) { finish(index, [&](Call &call) { call.song = state; }); }
    void answer(qsizetype index, FollowState state) { finish(index, [&](Call &call) { call.follow = state; }); }
    void fail(qsizetype index, std::exception_ptr error)
    {
        finish(index, [&](Call &call) { call.error = std::move(error); });
    }

    QCoro::Task<bool> toggleLike(QString songID, std::stop_token stop) override
    {
        return answered(QStringLiteral("toggleLike"), std::move(songID), std::move(stop), &Call::flag);
    }
    QCoro::Task<bool> toggleSave(QString songID, std::stop_token stop) override
    {
        return answered(QStringLiteral("toggleSave"), std::move(songID), std::move(stop), &Call::flag);
    }
    QCoro::Task<FollowState> toggleFollow(QString artistID, std::stop_token stop) override
    {
        return answered(QStringLiteral("toggleFollow"), std::move(artistID), std::move(stop), &Call::follow);
    }
    QCoro::Task<SongLibraryState> songState(QString songID, std::stop_token stop) override
    {
        return answered(QStringLiteral("songState"), std::move(songID), std::move(stop), &Call::song);
    }
    QCoro::Task<FollowState> followState(QString artistID, std::stop_token stop) override
    {
        return answered(QStringLiteral("followState"), std::move(artistID), std::move(stop), &Call::follow);
    }

    QList<std::shared_ptr<Call>> calls;

private:
    template<typename Fill>
    void finish(qsizetype index, Fill fill)
    {
        Call &call = *calls.at(index);
        if (call.done)
            return;
        fill(call);
        call.done = true;
        call.wakeup.fire();
    }

    // The call recorded, and once answered, the part of the answer that `field` picks.
    template<typename T>
    QCoro::Task<T> answered(QString operation, QString id, std::stop_token stop, T Call::*field)
    {
        const std::shared_ptr<Call> call = co_await wait(std::move(operation), std::move(id), std::move(stop));
        co_return (*call).*field;
    }

    QCoro::Task<std::shared_ptr<Call>> wait(QString operation, QString id, std::stop_token stop)
    {
        auto call = std::make_shared<Call>();
        call->operation = std::move(operation);
        call->id = std::move(id);
        calls.append(call);
        std::stop_callback onStop(stop, [call] {
            if (call->done)
                return;
            call->error = std::make_exception_ptr(Cancelled{});
            call->done = true;
            call->wakeup.fireLater();
        });
        if (!call->done)
            co_await qCoro(&call->wakeup, &Wakeup::fired);
        if (call->error)
            std::rethrow_exception(call->error);
        co_return call;
    }
};

} // namespace tunora::test
