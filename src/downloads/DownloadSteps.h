#pragma once

#include <QLoggingCategory>

// The durable steps of a download, one line each ("record", "request", "truncated", "validator",
// "chunk", "synced", "renamed", "listing", "catalog", "done"), and of a removal ("unlisted"):
// what a crash test stops the process at. Off unless enabled.
Q_DECLARE_LOGGING_CATEGORY(lcDownloadSteps)
