#pragma once

#include "core/AWSContext.h"
#include "core/Resource.h"
#include "core/ServiceKind.h"

#include <memory>

// The adapter for a kind, bound to one account context.
[[nodiscard]] std::unique_ptr<ResourceProvider> makeProvider(ServiceKind kind, AWSContext aws);
