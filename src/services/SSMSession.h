#pragma once

#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>

// The fixed parts of an interactive Session Manager shell: the exact `aws ssm start-session`
// command line for one instance, and the session id in the tool's terminal output, which is
// needed to end the remote session when the window closes.
namespace SSMSession {

// The session document that runs a command interactively on a pseudo-terminal.
[[nodiscard]] QString documentName();

// A root login shell in the directory of the instance's compose project, if it has one.
[[nodiscard]] QString remoteCommand();

// "ssm", "start-session", target, profile, region, document and parameters: 12 arguments, the
// executable not included. No output option: the session's output is a terminal, not JSON.
[[nodiscard]] QStringList startArguments(const QString& instanceId, const QString& profile,
                                         const QString& region);

// The same for anything that names an instance, a profile and a region (a ShellTarget).
template <class Target>
requires requires(const Target& target) {
    { target.instanceId } -> std::convertible_to<QString>;
    { target.profile } -> std::convertible_to<QString>;
    { target.region } -> std::convertible_to<QString>;
}
[[nodiscard]] QStringList startArguments(const Target& target) {
    return startArguments(target.instanceId, target.profile, target.region);
}

// {"command":[command]}: compact, "/" left alone, quotes and backslashes escaped.
[[nodiscard]] QString parameters(const QString& command);

// The id on the plug-in's "Starting session with SessionId: <id>" line, once the line ending
// right after the id has arrived; none before that.
[[nodiscard]] std::optional<QString> sessionId(const QString& output);

} // namespace SSMSession
