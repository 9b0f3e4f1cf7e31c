#include "YouTubeMediaEngine.h"

#include <QLocale>
#include <QVariantMap>

#include <cmath>

namespace tunora {

namespace {

std::optional<double> numberMember(const QVariantMap &body, const QString &name)
{
    const auto it = body.constFind(name);
    if (it == body.constEnd())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return it->toDouble();
    default:
        return std::nullopt;
    }
}

// A whole number that fits an int; a fraction, text or anything else is none.
std::optional<int> integerMember(const QVariantMap &body, const QString &name)
{
    const std::optional<double> value = numberMember(body, name);
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value || std::abs(*value) > 2147483647.0)
        return std::nullopt;
    return int(*value);
}

} // namespace

YouTubeMediaEngine::YouTubeMediaEngine(QObject *parent)
    : QObject(parent)
{
}

QString YouTubeMediaEngine::scriptNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString YouTubeMediaEngine::errorMessage(std::optional<int> code)
{
    switch (code.value_or(-1)) {
    case 2:
        return QStringLiteral("This video is not available for playback.");
    case 5:
        return QStringLiteral("This video could not be played.");
    case 100:
        return QStringLiteral("This video has been removed.");
    case 101:
    case 150:
        return QStringLiteral("Playback of this video is not allowed.");
    default:
        return QStringLiteral("YouTube playback failed.");
    }
}

void YouTubeMediaEngine::evaluate(const QString &script)
{
    if (webView)
        webView->evaluate(script);
}

void YouTubeMediaEngine::play()
{
    pendingPlay = true;
    // Stays set until the page reports a state or becomes ready.
    if (canCall())
        evaluate(QStringLiteral("player.playVideo()"));
}

void YouTubeMediaEngine::pause()
{
    pendingPlay = false;
    if (canCall())
        evaluate(QStringLiteral("player.pauseVideo()"));
}

void YouTubeMediaEngine::seek(double seconds)
{
    pendingSeek = seconds;
    if (canCall())
        evaluate(QStringLiteral("player.seekTo(") + scriptNumber(seconds) + QStringLiteral(", true)"));
}

void YouTubeMediaEngine::setVolume(double value)
{
    volume = std::isnan(value) ? volume : std::clamp(value, 0.0, 1.0);
    if (canCall())
        evaluate(QStringLiteral("player.setVolume(Math.round(") + scriptNumber(volume) + QStringLiteral(" * 100))"));
}

void YouTubeMediaEngine::receiveMessage(const QString &handlerName, const QVariant &body)
{
    QMetaObject::invokeMethod(
        this, [this, handlerName, body] { handleMessage(handlerName, body); }, Qt::QueuedConnection);
}

void YouTubeMediaEngine::handleMessage(const QString &handlerName, const QVariant &body)
{
    if (handlerName != u"tunora" || body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap message = body.toMap();
    const QVariant type = message.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return;
    const QString kind = type.toString();
    if (kind == u"ready")
        handleReady();
    else if (kind == u"time")
        handleTime(numberMember(message, QStringLiteral("time")), numberMember(message, QStringLiteral("duration")));
    else if (kind == u"state")
        handleState(integerMember(message, QStringLiteral("state")).value_or(-1));
    else if (kind == u"error")
        handlePlayerError(integerMember(message, QStringLiteral("code")));
}

void YouTubeMediaEngine::handleReady()
{
    isReady = true;
    setVolume(volume);
    if (pendingSeek)
        seek(*pendingSeek);
    if (pendingPlay) {
        pendingPlay = false;
        evaluate(QStringLiteral("player.playVideo()"));
    }
}

void YouTubeMediaEngine::handleTime(std::optional<double> time, std::optional<double> newDuration)
{
    if (!time || !std::isfinite(*time))
        return;
    if (newDuration && std::isfinite(*newDuration) && *newDuration > 0)
        duration = *newDuration;
    currentTime = *time;
    if (onTimeUpdate)
        onTimeUpdate(*time, duration);
}

void YouTubeMediaEngine::handleState(int state)
{
    switch (state) {
    case 0:
        isPlaying = false;
        pendingPlay = false;
        if (onEnded)
            onEnded();
        break;
    case 1:
        isPlaying = true;
        pendingPlay = false;
        break;
    case 2:
        isPlaying = false;
        pendingPlay = false;
        break;
    default:
        break;
    }
}

void YouTubeMediaEngine::handlePlayerError(std::optional<int> code)
{
    isPlaying = false;
    pendingPlay = false;
    if (onError)
        onError(errorMessage(code));
}

} // namespace tunora
