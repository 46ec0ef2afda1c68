#pragma once

#include "terminal/TerminalScrollback.h"

#include <QString>
#include <QtGlobal>

#include <compare>

// One cell as shown, wherever it comes from (the live screen or the scrollback).
struct TerminalCell {
    QString text;
    TerminalScrollback::Style style;
    int width = 1;
    bool continuation = false; // the right half of a wide character
};

// A place in the text that stays put while output scrolls: line counts every line ever pushed to
// the scrollback, so the live screen's first row is line totalPushed.
struct TerminalPosition {
    qint64 line = 0;
    int column = 0;
    friend auto operator<=>(const TerminalPosition&, const TerminalPosition&) = default;
};
