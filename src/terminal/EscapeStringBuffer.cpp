/*
 * Cuts a terminal byte stream so that each string sequence reaches the sink in one piece. push
 * runs a state machine that carries on from one chunk to the next. Text passes through in pieces
 * of at most maxPiece bytes. An escape that opens a string is held in m_held, together with every
 * byte after it, until its terminator arrives. A held sequence that grows past the cap is freed,
 * and its remaining bytes are skipped up to the terminator. m_state and m_held persist between
 * calls, and reset clears both.
 */
#include "terminal/EscapeStringBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char esc = '\x1b';

constexpr bool introducesString(char c) noexcept {
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// CAN and SUB abort a string; BEL ends an OSC.
constexpr bool endsString(char c) noexcept {
    return c == '\x07' || c == '\x18' || c == '\x1a';
}

} // namespace

void EscapeStringBuffer::reset() noexcept {
    // A half-held sequence is dropped without being passed on, and the next push starts as text.
    m_state = State::text;
    m_held.clear();
}

void EscapeStringBuffer::push(QByteArrayView chunk, const Sink& sink) {
    const char* data = chunk.data();
    const qsizetype size = chunk.size();
    qsizetype flushFrom = 0;     // first byte of chunk not yet passed on or held
    qsizetype sequenceStart = 0; // where the open escape began, when it began in this chunk
    bool startedHere = false;

    // A sequence that turned out complete (or not a string) goes out in one piece.
    const auto release = [&](qsizetype end) {
        // When a sequence has been held since an earlier chunk, the rest of it up to end is
        // appended, so the sink sees one write. Otherwise the bytes go straight from chunk without
        // a copy.
        if (!m_held.isEmpty()) {
            m_held.append(data + flushFrom, end - flushFrom);
            sink(m_held);
            m_held.clear();
        } else if (end > flushFrom) {
            sink(QByteArrayView(data + flushFrom, end - flushFrom));
        }
        flushFrom = end;
        startedHere = false;
    };

    qsizetype i = 0;
    while (i < size) {
        const char c = data[i];
        switch (m_state) {
        case State::text: {
            // Between sequences is a safe place to cut: long text goes out in bounded pieces.
            if (m_held.isEmpty() && i - flushFrom >= maxPiece) {
                release(i);
            }
            const qsizetype window =
                m_held.isEmpty() ? std::min(size - i, flushFrom + maxPiece - i) : size - i;
            const void* found = std::memchr(data + i, esc, static_cast<size_t>(window));
            if (found == nullptr) {
                i += window;
                continue;
            }
            // The ESC is not released yet. The text before it stays pending from flushFrom and
            // goes out once the sequence is known to be complete or not a string.
            i = static_cast<const char*>(found) - data;
            m_state = State::escape;
            sequenceStart = i;
            startedHere = true;
            break;
        }
        case State::escape:
            if (introducesString(c)) {
                m_state = State::string;
            } else if (c != esc) {
                m_state = State::text;
                if (!m_held.isEmpty()) {
                    release(i + 1);
                }
            }
            break;
        case State::string:
            if (endsString(c)) {
                m_state = State::text;
                if (!m_held.isEmpty()) {
                    release(i + 1);
                }
            } else if (c == esc) {
                m_state = State::stringEscape;
            }
            break;
        case State::stringEscape:
            // Inside a string, ESC then a backslash is ST. ESC followed by another ESC starts a
            // new escape and keeps holding. Any other byte that is not an introducer ends the
            // string. ESC followed by an introducer returns to the string state.
            if (c == '\\' || !introducesString(c)) {
                // ST, or ESC ending the string and starting something else the emulator reads.
                m_state = c == esc ? State::escape : State::text;
                if (m_state == State::text && !m_held.isEmpty()) {
                    release(i + 1);
                }
            } else {
                m_state = State::string;
            }
            break;
        case State::discard:
        case State::discardEscape:
            // Each byte of a dropped sequence moves flushFrom past itself, so none of it reaches
            // the sink, up to and including its terminator.
            if (endsString(c) || (m_state == State::discardEscape && c == '\\')) {
                m_state = State::text;
                flushFrom = i + 1;
            } else {
                m_state = c == esc ? State::discardEscape : State::discard;
                flushFrom = i + 1;
            }
            break;
        }
        ++i;
    }

    // At the end of the chunk, text is flushed, a dropped sequence sends nothing, and an open
    // sequence is kept for the next chunk.
    switch (m_state) {
    case State::text:
        release(size);
        return;
    case State::discard:
    case State::discardEscape:
        return;
    case State::escape:
    case State::string:
    case State::stringEscape:
        break;
    }
    // For a sequence opened in this chunk, the text before it is sent now and a fresh held copy
    // starts at its ESC. A sequence carried over from an earlier chunk just grows.
    if (startedHere) {
        release(sequenceStart);
        m_held = QByteArray(data + sequenceStart, size - sequenceStart);
    } else {
        m_held.append(data + flushFrom, size - flushFrom);
    }
    // Once the held bytes pass m_cap they are freed and the sequence is skipped from then on.
    // stringEscape becomes discardEscape, so an ESC followed by a backslash at the start of the
    // next chunk still ends the sequence.
    if (m_held.size() > m_cap) {
        m_held.clear();
        m_state = m_state == State::stringEscape ? State::discardEscape : State::discard;
    }
}
