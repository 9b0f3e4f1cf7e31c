#pragma once

#include "HTTPClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>

#include <deque>
#include <functional>
#include <memory>

namespace tunora::test {

// A transport that records every request and answers from a script. While held, each answer waits
// until the test releases it, so that a test sees which requests were out together.
class ScriptedHttp final : public HTTPClient {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        std::function<void()> fails; // throws instead of answering
    };

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop = {}) override
    {
        requests.append(request);
        if (!answers.empty()) {
            last = answers.front();
            answers.pop_front();
        }
        const Answer answer = last;
        if (holding) {
            auto wakeup = std::make_shared<Wakeup>();
            held.push_back(wakeup);
            std::stop_callback onStop(stop, [wakeup] { wakeup->fireLater(); });
            co_await qCoro(wakeup.get(), &Wakeup::fired);
            if (stop.stop_requested())
                throw Cancelled{};
        }
        if (answer.fails)
            answer.fails();
        HttpResult result;
        result.response.statusCode = answer.status;
        result.body = answer.body;
        co_return result;
    }

    void answer(int status, const QByteArray &body) { answers.push_back(Answer{status, body, {}}); }
    // Lets every held answer go.
    void release()
    {
        auto waiting = std::exchange(held, {});
        for (const auto &wakeup : waiting)
            wakeup->fire();
    }

    QList<HttpRequest> requests;
    // Taken in order; the last one taken keeps answering.
    std::deque<Answer> answers;
    Answer last{404, {}, {}};
    bool holding = false;
    std::vector<std::shared_ptr<Wakeup>> held;
};

} // namespace tunora::test
