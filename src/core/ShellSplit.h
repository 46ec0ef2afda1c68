#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into arguments the way a POSIX shell would for plain words, quotes and
// backslashes, working on user-perceived characters. There is no expansion of any kind and it
// never fails: an unterminated quote simply ends with the line.
[[nodiscard]] QStringList shellSplit(const QString& line);

// line without the spaces and tabs around it; the runner treats a line that is empty after this
// as blank.
[[nodiscard]] QString trimmedCommandLine(const QString& line);

// The arguments the runner passes to the tool for a typed line: a leading "aws" word dropped,
// then "--profile" and "--region" appended unless the line already sets them.
[[nodiscard]] QStringList runnerArguments(const QString& command, const QString& profile,
                                          const QString& region);

// argument as one word of a POSIX shell: as it is when it holds only letters, digits and
// "_@%+=:,./-", else in single quotes. Pasted into a shell, it is never more than that word
// (unlike the history's display, which leaves glob and control characters bare as typed).
[[nodiscard]] QString shellWord(const QString& argument);
