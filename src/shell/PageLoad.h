#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tunora {

// What a page shows about its load: whether one runs, the message of the last failure, and the
// stamp of the newest load. Each load takes a stamp when it starts and hands it back with its
// answer; an answer under an older stamp (a load superseded by a newer one, or by the page going
// off screen) writes nothing. The owning view model forwards the two signals as its own.
class PageLoad : public QObject {
    Q_OBJECT

public:
    using Stamp = quint64;

    explicit PageLoad(bool isLoading = false, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }

    // A new load: loading, no failure shown, and a stamp that supersedes every earlier one.
    Stamp begin();
    // Drops whatever a running load would write, leaving what shows as it is. The stamp returned
    // is the newest, for work that writes without showing a load.
    Stamp supersede() { return ++m_stamp; }
    bool isCurrent(Stamp stamp) const { return stamp == m_stamp; }
    // The load under `stamp` answered: loading ends. False, with nothing changed, when superseded.
    bool succeed(Stamp stamp);
    // The load under `stamp` failed with `message`. False, with nothing changed, when superseded.
    bool fail(Stamp stamp, const QString &message);

    // For states a page sets without a load (a page that cannot load at all).
    void setIsLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();

private:
    bool m_isLoading;
    std::optional<QString> m_errorMessage;
    Stamp m_stamp = 0;
};

} // namespace tunora
