#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// What "aws s3 cp" reports while it runs: lines such as
// "Completed 1.2 MiB/~47.7 MiB (3.3 MiB/s) with ~2 file(s) remaining", separated by carriage
// returns. Sizes are the tool's rounded figures, so done is an estimate to a tenth of a unit.
struct TransferProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
    bool totalFinal = false; // false while the tool is still finding files ("~")
    std::int64_t rate = 0;   // bytes per second, 0 when not given

    // One line, without its separator; none when it is not a progress line.
    [[nodiscard]] static std::optional<TransferProgress> parse(QByteArrayView line);
    // "47.7 MiB", "3 Bytes", "1 Byte" in bytes; none for anything else.
    [[nodiscard]] static std::optional<std::int64_t> parseSize(QByteArrayView text);

    friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

// Reads the tool's standard output piece by piece and keeps the latest progress. Only the last
// complete line of a piece is parsed, so a fast transfer costs a few parses per read, not one
// per line; a line without end is dropped past a few kilobytes.
class TransferProgressReader {
public:
    // True when the piece brought newer progress.
    bool feed(QByteArrayView piece);
    [[nodiscard]] const std::optional<TransferProgress>& latest() const noexcept {
        return m_latest;
    }

    static constexpr qsizetype lineLimit = 4096;

private:
    QByteArray m_tail;
    std::optional<TransferProgress> m_latest;
};
