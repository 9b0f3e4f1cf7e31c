#include "MpvLibrary.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThreadPool>

#include <atomic>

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

// mpv's TLS takes a single authority file, which replaces the system store: when an extra
// authority is configured, hand it the system's authorities and the extra ones in one file.
std::unique_ptr<QTemporaryFile> MpvLibrary::combinedAuthorities()
{
    const QByteArray extraPath = qgetenv("TUNORA_EXTRA_CA_CERTS");
    if (extraPath.isEmpty())
        return nullptr;
    const auto extra = QSslCertificate::fromPath(QString::fromLocal8Bit(extraPath), QSsl::Pem);
    if (extra.isEmpty()) {
        qCWarning(lcMpvLibrary) << "No certificate authority could be read from TUNORA_EXTRA_CA_CERTS";
        return nullptr;
    }
    QByteArray bundle;
    for (const QSslCertificate &authority : QSslConfiguration::systemCaCertificates() + extra)
        bundle += authority.toPem();
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open() || file->write(bundle) != bundle.size() || !file->flush()) {
        qCWarning(lcMpvLibrary) << "Could not write the certificate authorities for the media engine";
        return nullptr;
    }
    return file;
}

bool MpvLibrary::isSettled()
{
    return settled;
}

void MpvLibrary::loadInBackground(QObject *context, std::function<void()> ready)
{
    QThreadPool::globalInstance()->start([guard = QPointer(context), ready = std::move(ready)] {
        load();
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
