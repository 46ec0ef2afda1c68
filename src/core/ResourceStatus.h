#pragma once

// The state of a resource as one coloured mark: settled up, settled down, on its way, broken, or
// nothing worth marking.
enum class ResourceStatus { running, stopped, transitioning, failed, neutral };
