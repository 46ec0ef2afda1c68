#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Links written as plain text, as programs print them.
namespace TerminalLinks {

// The http or https URL in line that covers the character at index, if any. Punctuation that
// ends a sentence, and a closing bracket without its opening one, are not part of it.
[[nodiscard]] std::optional<QString> urlAt(QStringView line, qsizetype index);

} // namespace TerminalLinks
