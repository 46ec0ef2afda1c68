#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One ready-made, read-only command the runner panel offers as a button. Titles are unique, so
// the title names the entry.
struct QuickCommand {
    QString title;
    QString symbol; // symbol name shown on the button
    QString help;   // one sentence, the button's tooltip
    // The runner's command line: no leading "aws" and no profile, which the runner adds together
    // with the region.
    QString command;
    bool isSecurity = false; // false: "Status and cost", true: "Security"

    friend bool operator==(const QuickCommand&, const QuickCommand&) = default;

    // The whole catalogue in display order. Only the cost entry depends on now: it covers the
    // UTC month so far, up to the end of today.
    [[nodiscard]] static QList<QuickCommand> all(const QDateTime& now);
};
