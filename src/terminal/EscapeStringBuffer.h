#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Holds back a string sequence (OSC, DCS, APC, PM, SOS) until its terminator, so the emulator
// always receives it in one write: libvterm keeps only 64 bytes of a string split across writes.
// A sequence longer than the cap is dropped whole, so hostile output cannot grow memory.
class EscapeStringBuffer {
public:
    using Sink = std::function<void(QByteArrayView)>;

    explicit EscapeStringBuffer(qsizetype cap = defaultCap) noexcept : m_cap(cap) {}

    // Passes every byte that is ready, in order, to sink (possibly in several pieces, cut only
    // between sequences).
    void push(QByteArrayView chunk, const Sink& sink);
    [[nodiscard]] qsizetype heldBytes() const noexcept { return m_held.size(); }
    void reset() noexcept;

    static constexpr qsizetype defaultCap = 256 * 1024;
    // The most text passed on at once: libvterm decodes a write's text into a stack array.
    static constexpr qsizetype maxPiece = 16 * 1024;

private:
    enum class State { text, escape, string, stringEscape, discard, discardEscape };
    State m_state = State::text;
    QByteArray m_held;
    qsizetype m_cap;
};
