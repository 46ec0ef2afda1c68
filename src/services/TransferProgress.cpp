/*
 * Reads the progress lines that "aws s3 cp" prints on standard output. parseSize turns "<number>
 * <unit>" text with binary units into bytes; parse() splits a "Completed <done>/<total> (<rate>/s)
 * with ..." line into those sizes; TransferProgressReader::feed() takes output in pieces as it
 * arrives. Between calls, feed() keeps an unfinished line in m_tail and the newest parsed progress
 * in m_latest.
 */
#include "services/TransferProgress.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

QByteArrayView trimmed(QByteArrayView text) noexcept {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// "~47.7 MiB" with the mark noted.
std::optional<std::int64_t> approximateSize(QByteArrayView text, bool& approximate) {
    text = trimmed(text);
    approximate = text.startsWith('~');
    if (approximate)
        text = text.sliced(1);
    return TransferProgress::parseSize(text);
}

} // namespace

std::optional<std::int64_t> TransferProgress::parseSize(QByteArrayView text) {
    text = trimmed(text);
    const qsizetype space = text.indexOf(' ');
    // Without a space there is no unit, so "512" on its own is refused.
    if (space <= 0)
        return std::nullopt;
    const QByteArrayView number = text.first(space);
    const QByteArrayView unit = text.sliced(space + 1);
    static constexpr std::array<std::pair<std::string_view, int>, 8> units{{{"Byte", 0},
                                                                            {"Bytes", 0},
                                                                            {"KiB", 1},
                                                                            {"MiB", 2},
                                                                            {"GiB", 3},
                                                                            {"TiB", 4},
                                                                            {"PiB", 5},
                                                                            {"EiB", 6}}};
    int power = -1;
    for (const auto& [name, value] : units)
        if (unit == QByteArrayView(name.data(), qsizetype(name.size())))
            power = value;
    if (power < 0)
        return std::nullopt;
    double value = 0;
    // The fixed format accepts only plain decimals such as "47.7", with no exponent, and the whole
    // number text must be consumed.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
        value < 0)
        return std::nullopt;
    const double bytes = value * std::pow(1024.0, power);
    // The cap keeps llround within int64: "47.7 MiB" gives 50,017,075 bytes, "7 EiB" (about
    // 8.07e18) passes, and "8 EiB" (about 9.22e18) is refused.
    if (bytes >= 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(bytes));
}

std::optional<TransferProgress> TransferProgress::parse(QByteArrayView line) {
    line = trimmed(line);
    static constexpr QByteArrayView lead("Completed ");
    if (!line.startsWith(lead))
        return std::nullopt;
    line = line.sliced(lead.size());
    // "<done>/<total> (<rate>/s) with ..." or "<done>/<total> with ..."
    const qsizetype slash = line.indexOf('/');
    const qsizetype with = line.indexOf(" with ");
    // For "Completed 1.0 MiB/~2.0 MiB (3.0 MiB/s) with ...", done is 1,048,576 and total 2,097,152
    // (approximate), and the rate "3.0 MiB" is 3,145,728 per second.
    if (slash <= 0 || with <= slash)
        return std::nullopt;
    TransferProgress progress;
    bool approximate = false;
    const auto done = approximateSize(line.first(slash), approximate);
    QByteArrayView rest = line.sliced(slash + 1, with - slash - 1);
    QByteArrayView speed;
    if (const qsizetype open = rest.indexOf(" ("); open >= 0) {
        speed = rest.sliced(open + 2);
        rest = rest.first(open);
    }
    // approximate is set again by this call, so totalFinal depends only on whether the total
    // carries "~", not the done size.
    const auto total = approximateSize(rest, approximate);
    if (!done || !total)
        return std::nullopt;
    progress.done = *done;
    progress.total = *total;
    progress.totalFinal = !approximate;
    if (speed.endsWith("/s)")) {
        speed.chop(3);
        // An unreadable rate leaves 0 instead of rejecting the line.
        progress.rate = parseSize(speed).value_or(0);
    }
    return progress;
}

bool TransferProgressReader::feed(QByteArrayView piece) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    // last is the final line break in piece; whatever follows it is an unfinished line kept for
    // the next call.
    qsizetype last = piece.size() - 1;
    while (last >= 0 && !isBreak(piece[last]))
        --last;
    if (last < 0) {
        // No line ends here: keep collecting, within reason.
        if (m_tail.size() + piece.size() <= lineLimit)
            m_tail.append(piece);
        else
            m_tail.clear();
        return false;
    }
    // Parse complete lines from the newest back until one is progress.
    bool found = false;
    qsizetype end = last;
    // The scan runs backwards and stops at the first line that parses, so only the newest progress
    // in a piece counts and older lines are never parsed.
    while (end >= 0 && !found) {
        qsizetype start = end - 1;
        while (start >= 0 && !isBreak(piece[start]))
            --start;
        const QByteArrayView line = piece.sliced(start + 1, end - start - 1);
        std::optional<TransferProgress> parsed;
        // Only the piece's first line (start < 0) continues the previous call's tail, and the two
        // are joined before parsing.
        if (start < 0 && !m_tail.isEmpty())
            parsed = TransferProgress::parse(QByteArray(m_tail).append(line));
        else if (line.size() <= lineLimit)
            parsed = TransferProgress::parse(line);
        if (parsed) {
            // feed reports true only when the progress differs from m_latest, so a repeated line
            // changes nothing shown; m_latest is updated either way.
            found = m_latest != parsed;
            m_latest = parsed;
            break;
        }
        end = start;
    }
    const QByteArrayView rest = piece.sliced(last + 1);
    // The text after the last break replaces the old tail, which the first line has already used;
    // a remainder longer than lineLimit is dropped.
    m_tail = rest.size() <= lineLimit ? rest.toByteArray() : QByteArray();
    return found;
}
