#pragma once

#include <QLoggingCategory>

// The durable steps of a download, one line each ("record", "request", "chunk", "renamed",
// "listing", "catalog", "done"): what a crash test stops the process at. Off unless enabled.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadSteps)
