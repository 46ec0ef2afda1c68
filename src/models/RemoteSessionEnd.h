#pragma once

#include "core/AWSContext.h"

#include <QString>

// Ends a Session Manager session on the service's side (`aws ssm terminate-session`) in the
// background. Nobody waits for it, but the quit sequence gives it until its last deadline; its
// run is recorded in the history when it is over.
void endRemoteSession(const AWSContext& aws, const QString& sessionId);
