#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace tunora {

// Where the engine's page runs: evaluates a script text, answers nothing. A hidden web view in
// a build that makes one; a recording fake in tests.
class VideoScriptHost {
public:
    virtual ~VideoScriptHost() = default;
    virtual void evaluate(const QString &script) = 0;
};

// A YouTube player steered by script calls on a page that posts "ready", "time", "state" and
// "error" messages to the handler "tunora". Play, seek and volume asked for before the page's
// player is ready are remembered and applied when it is.
class YouTubeMediaEngine : public QObject {
    Q_OBJECT
public:
    explicit YouTubeMediaEngine(QObject *parent = nullptr);

    std::optional<QString> videoID;
    double currentTime = 0;
    double duration = 0;
    bool isPlaying = false;
    bool isReady = false;
    std::function<void(double time, double duration)> onTimeUpdate;
    std::function<void()> onEnded;
    std::function<void(const QString &message)> onError;
    VideoScriptHost *webView = nullptr;
    double volume = 1.0;
    bool pendingPlay = false;
    std::optional<double> pendingSeek;

    void play();
    void pause();
    void seek(double seconds);
    void setVolume(double volume);

    // A message as the page posts it; handled after this returns, in the order received.
    void receiveMessage(const QString &handlerName, const QVariant &body);
    // The message handled now.
    void handleMessage(const QString &handlerName, const QVariant &body);

    void handleReady();
    void handleTime(std::optional<double> time, std::optional<double> duration);
    void handleState(int state);
    void handlePlayerError(std::optional<int> code);

    // A number as the page's script reads it: the shortest exact decimal, with ".0" when whole.
    static QString scriptNumber(double value);
    static QString errorMessage(std::optional<int> code);

private:
    void evaluate(const QString &script);
    bool canCall() const { return isReady && webView; }
};

} // namespace tunora
