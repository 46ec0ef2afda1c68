#pragma once

#include "terminal/TerminalCell.h"

#include <QString>
#include <QStringView>

#include <vector>

class TerminalScreen;

// Where a text occurs in everything kept, scrollback and screen. A line the screen wrapped is
// searched together with the line it goes on in, so a match may span rows.
class TerminalFind {
public:
    struct Match {
        TerminalPosition first, last; // both included
        friend bool operator==(const Match&, const Match&) = default;
    };

    // Oldest first.
    [[nodiscard]] static std::vector<Match> find(const TerminalScreen& screen, QStringView text,
                                                 Qt::CaseSensitivity sensitivity);
};
