#include "MpvLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThreadPool>

#include <atomic>
#include <optional>

#include <type_traits>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcMpvLibrary, "tunora.audio")

namespace tunora {

namespace {
std::atomic<bool> settled = false;
}

const MpvLibrary *MpvLibrary::load()
{
    static const MpvLibrary *const library = []() -> const MpvLibrary * {
        void *handle = dlopen(TUNORA_MPV_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            qCWarning(lcMpvLibrary) << "The audio engine library could not be loaded:" << dlerror();
            return nullptr;
        }
        static MpvLibrary functions;
        bool complete = true;
        const auto resolve = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            complete = complete && function;
        };
        resolve(functions.create, "mpv_create");
        resolve(functions.initialize, "mpv_initialize");
        resolve(functions.terminate_destroy, "mpv_terminate_destroy");
        resolve(functions.set_option_string, "mpv_set_option_string");
        resolve(functions.error_string, "mpv_error_string");
        resolve(functions.request_log_messages, "mpv_request_log_messages");
        resolve(functions.observe_property, "mpv_observe_property");
        resolve(functions.unobserve_property, "mpv_unobserve_property");
        resolve(functions.set_wakeup_callback, "mpv_set_wakeup_callback");
        resolve(functions.set_property_async, "mpv_set_property_async");
        resolve(functions.get_property_async, "mpv_get_property_async");
        resolve(functions.get_property, "mpv_get_property");
        resolve(functions.free_node_contents, "mpv_free_node_contents");
        resolve(functions.command_async, "mpv_command_async");
        resolve(functions.wait_event, "mpv_wait_event");
        resolve(functions.render_context_create, "mpv_render_context_create");
        resolve(functions.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        resolve(functions.render_context_update, "mpv_render_context_update");
        resolve(functions.render_context_render, "mpv_render_context_render");
        resolve(functions.render_context_free, "mpv_render_context_free");
        if (!complete) {
            qCWarning(lcMpvLibrary) << "The audio engine library lacks functions this build needs:" << TUNORA_MPV_LIBRARY;
            return nullptr;
        }
        return &functions;
    }();
    settled = true;
    return library;
}

namespace {

// The system's authorities as PEM, read once: a few hundred files to parse, whole seconds on a busy
// machine, so never on the GUI thread when it can be helped.
const QByteArray &systemAuthorities()
{
    static const QByteArray pem = [] {
        QByteArray bundle;
        for (const QSslCertificate &authority : QSslConfiguration::systemCaCertificates())
            bundle += authority.toPem();
        return bundle;
    }();
    return pem;
}

QByteArray configuredExtraAuthorities()
{
    return qgetenv("TUNORA_EXTRA_CA_CERTS");
}

// The bundles read so far, by the path of the extra authority file: PEM, empty when it held no
// authority. One reader at a time, so that two engines starting together read a file once.
QMutex preparingMutex;
QMutex preparedMutex;
QHash<QByteArray, QByteArray> prepared;

std::optional<QByteArray> preparedBundle(const QByteArray &extraPath)
{
    const QMutexLocker lock(&preparedMutex);
    const auto found = prepared.constFind(extraPath);
    return found == prepared.cend() ? std::nullopt : std::optional(*found);
}

QByteArray bundleFor(const QByteArray &extraPath)
{
    if (auto bundle = preparedBundle(extraPath))
        return *bundle;
    const QMutexLocker reading(&preparingMutex);
    if (auto bundle = preparedBundle(extraPath))
        return *bundle;
    QByteArray bundle;
    // Read as a stream: a pipe (a shell's process substitution) serves as well as a file.
    QFile file(QString::fromLocal8Bit(extraPath));
    const auto extra = file.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(file.readAll(), QSsl::Pem)
                                                      : QList<QSslCertificate>();
    if (extra.isEmpty()) {
        qCWarning(lcMpvLibrary) << "No certificate authority could be read from TUNORA_EXTRA_CA_CERTS";
    } else {
        bundle = systemAuthorities();
        for (const QSslCertificate &authority : extra)
            bundle += authority.toPem();
    }
    const QMutexLocker lock(&preparedMutex);
    prepared.insert(extraPath, bundle);
    return bundle;
}

bool isPrepared(const QByteArray &extraPath)
{
    return extraPath.isEmpty() || preparedBundle(extraPath).has_value();
}

} // namespace

// mpv's TLS takes a single authority file, which replaces the system store: when an extra
// authority is configured, hand it the system's authorities and the extra ones in one file.
std::unique_ptr<QTemporaryFile> MpvLibrary::combinedAuthorities()
{
    const QByteArray extraPath = configuredExtraAuthorities();
    if (extraPath.isEmpty())
        return nullptr;
    const QByteArray bundle = bundleFor(extraPath);
    if (bundle.isEmpty())
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open() || file->write(bundle) != bundle.size() || !file->flush()) {
        qCWarning(lcMpvLibrary) << "Could not write the certificate authorities for the media engine";
        return nullptr;
    }
    return file;
}

bool MpvLibrary::isSettled()
{
    return settled && isPrepared(configuredExtraAuthorities());
}

void MpvLibrary::loadInBackground(QObject *context, std::function<void()> ready)
{
    QThreadPool::globalInstance()->start([guard = QPointer(context), ready = std::move(ready)] {
        load();
        if (const QByteArray extraPath = configuredExtraAuthorities(); !extraPath.isEmpty())
            bundleFor(extraPath);
        // Posted to the application object, which outlives every context; the guard is read
        // on the GUI thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, ready] {
                if (guard)
                    ready();
            },
            Qt::QueuedConnection);
    });
}

} // namespace tunora
