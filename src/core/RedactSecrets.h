#pragma once

#include <QStringList>

// The arguments with secret values replaced by "****"; same length and order.
[[nodiscard]] QStringList redactSecrets(const QStringList& arguments);
