/*
 * Checks TerminalInputEncoder's static functions against the bytes xterm sends, and against its
 * own rules for text, control bytes, wheel turns and pastes. Each test is a QtTest pair: the _data
 * slot adds named rows, and the slot of the same name fetches one row at a time and compares the
 * result of one call. The two tables below are crossed in keysSendWhatXtermSends_data, so every
 * special key is checked alone and with each modifier combination, in both cursor modes. Nothing
 * here needs a window or a child process.
 */
#include "terminal/TerminalInputEncoder.h"

#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

namespace {

using Modes = TerminalInputEncoder::KeyModes;

// xterm's modifier codes, as its control sequences document them.
struct Modifier {
    // Part of the row name, so a failing row reads like "normal Shift+Alt+Up".
    const char* name;
    Qt::KeyboardModifiers modifiers;
    // The number that takes the place of "%1" in a key's modified form.
    int code;
};
// Every non-empty mix of Shift, Alt and Ctrl. Each code is 1 plus Shift 1, Alt 2 and Ctrl 4, so
// Shift+Ctrl is 1 + 1 + 4 = 6. Meta is not among them.
const std::array<Modifier, 7> modifierCodes{{
    {"Shift", Qt::ShiftModifier, 2},
    {"Alt", Qt::AltModifier, 3},
    {"Shift+Alt", Qt::ShiftModifier | Qt::AltModifier, 4},
    {"Ctrl", Qt::ControlModifier, 5},
    {"Shift+Ctrl", Qt::ShiftModifier | Qt::ControlModifier, 6},
    {"Alt+Ctrl", Qt::AltModifier | Qt::ControlModifier, 7},
    {"Shift+Alt+Ctrl", Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 8},
}};

// A key with what it sends alone in normal and application cursor mode, and with modifiers
// (where "%1" stands for the modifier code).
struct SpecialKey {
    const char* name;
    Qt::Key key;
    // normal and application differ only for the six cursor keys (a CSI letter against an SS3
    // letter). modified is one form, used in both modes.
    QByteArray normal, application, modified;
};
// F1 to F4 send SS3 alone but a CSI 1;m form when modified. F5 to F12 keep their ~ numbers, which
// skip 16 and 22.
const std::array<SpecialKey, 22> specialKeys{{
    {"Up", Qt::Key_Up, "\x1b[A", "\x1bOA", "\x1b[1;%1A"},
    {"Down", Qt::Key_Down, "\x1b[B", "\x1bOB", "\x1b[1;%1B"},
    {"Right", Qt::Key_Right, "\x1b[C", "\x1bOC", "\x1b[1;%1C"},
    {"Left", Qt::Key_Left, "\x1b[D", "\x1bOD", "\x1b[1;%1D"},
    {"Home", Qt::Key_Home, "\x1b[H", "\x1bOH", "\x1b[1;%1H"},
    {"End", Qt::Key_End, "\x1b[F", "\x1bOF", "\x1b[1;%1F"},
    {"Insert", Qt::Key_Insert, "\x1b[2~", "\x1b[2~", "\x1b[2;%1~"},
    {"Delete", Qt::Key_Delete, "\x1b[3~", "\x1b[3~", "\x1b[3;%1~"},
    {"PageUp", Qt::Key_PageUp, "\x1b[5~", "\x1b[5~", "\x1b[5;%1~"},
    {"PageDown", Qt::Key_PageDown, "\x1b[6~", "\x1b[6~", "\x1b[6;%1~"},
    {"F1", Qt::Key_F1, "\x1bOP", "\x1bOP", "\x1b[1;%1P"},
    {"F2", Qt::Key_F2, "\x1bOQ", "\x1bOQ", "\x1b[1;%1Q"},
    {"F3", Qt::Key_F3, "\x1bOR", "\x1bOR", "\x1b[1;%1R"},
    {"F4", Qt::Key_F4, "\x1bOS", "\x1bOS", "\x1b[1;%1S"},
    {"F5", Qt::Key_F5, "\x1b[15~", "\x1b[15~", "\x1b[15;%1~"},
    {"F6", Qt::Key_F6, "\x1b[17~", "\x1b[17~", "\x1b[17;%1~"},
    {"F7", Qt::Key_F7, "\x1b[18~", "\x1b[18~", "\x1b[18;%1~"},
    {"F8", Qt::Key_F8, "\x1b[19~", "\x1b[19~", "\x1b[19;%1~"},
    {"F9", Qt::Key_F9, "\x1b[20~", "\x1b[20~", "\x1b[20;%1~"},
    {"F10", Qt::Key_F10, "\x1b[21~", "\x1b[21~", "\x1b[21;%1~"},
    {"F11", Qt::Key_F11, "\x1b[23~", "\x1b[23~", "\x1b[23;%1~"},
    {"F12", Qt::Key_F12, "\x1b[24~", "\x1b[24~", "\x1b[24;%1~"},
}};

} // namespace

class TestTerminalInputEncoder final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Builds 2 modes × 22 keys × (1 unmodified + 7 modified) = 352 generated rows, then adds the
    // fixed control-key rows.
    void keysSendWhatXtermSends_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("applicationCursor");
        QTest::addColumn<QByteArray>("bytes");

        for (const bool application : {false, true}) {
            const char* mode = application ? "application" : "normal";
            for (const SpecialKey& special : specialKeys) {
                // The unmodified row takes the form that belongs to the mode it runs in.
                QTest::addRow("%s %s", mode, special.name)
                    << int(special.key) << int(Qt::NoModifier) << application
                    << (application ? special.application : special.normal);
                for (const Modifier& modifier : modifierCodes) {
                    // Ctrl (code 5) on Up turns "\x1b[1;%1A" into "\x1b[1;5A". The
                    // application-mode row expects the same CSI form, so a modifier overrides
                    // application cursor mode.
                    QByteArray bytes = special.modified;
                    bytes.replace("%1", QByteArray::number(modifier.code));
                    QTest::addRow("%s %s+%s", mode, modifier.name, special.name)
                        << int(special.key) << int(modifier.modifiers) << application << bytes;
                }
            }
        }

        // Keys that send a control character: Alt puts ESC in front, Shift and Ctrl change
        // nothing but Backspace (Ctrl sends BS) and Tab (Shift sends back-tab). Never CSI u.
        const auto row = [](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers,
                            const QByteArray& bytes) {
            // These rows all run with application cursor mode off. The name is used as it is,
            // without addRow formatting.
            QTest::newRow(name) << int(key) << int(modifiers) << false << bytes;
        };
        row("Enter", Qt::Key_Return, Qt::NoModifier, "\r");
        row("Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, "\r");
        row("Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "\r");
        row("Alt+Enter", Qt::Key_Return, Qt::AltModifier, "\x1b\r");
        row("Ctrl+Shift+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "\r");
        row("Backspace", Qt::Key_Backspace, Qt::NoModifier, "\x7f");
        row("Shift+Backspace", Qt::Key_Backspace, Qt::ShiftModifier, "\x7f");
        row("Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "\x08");
        row("Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, "\x1b\x7f");
        row("Ctrl+Alt+Backspace", Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier,
            "\x1b\x08");
        row("Tab", Qt::Key_Tab, Qt::NoModifier, "\t");
        row("Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "\t");
        row("Alt+Tab", Qt::Key_Tab, Qt::AltModifier, "\x1b\t");
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift. Both must give CSI Z, and
        // adding Ctrl does not change it.
        row("Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "\x1b[Z");
        row("Shift+Tab as Tab", Qt::Key_Tab, Qt::ShiftModifier, "\x1b[Z");
        row("Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "\x1b[Z");
        row("Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b");
        row("Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, "\x1b");
        row("Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, "\x1b");
        row("Alt+Escape", Qt::Key_Escape, Qt::AltModifier, "\x1b\x1b");
    }
    void keysSendWhatXtermSends() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, applicationCursor);
        QFETCH(QByteArray, bytes);

        // Modes takes application cursor first and application keypad second; keypad mode stays
        // off here. Every row is a key the encoder must handle, so an empty optional fails before
        // the bytes are compared.
        const std::optional<QByteArray> sent = TerminalInputEncoder::key(
            key, Qt::KeyboardModifiers(modifiers), Modes{applicationCursor, false});
        QVERIFY(sent);
        QCOMPARE(*sent, bytes);
    }

    // Keypad Enter is told apart by KeypadModifier. It sends CR in numeric keypad mode and SS3 M
    // once the program has set application keypad mode.
    void keypadEnterSendsCarriageReturn_data() {
        QTest::addColumn<bool>("applicationKeypad");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("numeric keypad") << false << QByteArray("\r");
        QTest::newRow("application keypad") << true << QByteArray("\x1bOM");
    }
    void keypadEnterSendsCarriageReturn() {
        QFETCH(bool, applicationKeypad);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> sent = TerminalInputEncoder::key(
            Qt::Key_Enter, Qt::KeypadModifier, Modes{false, applicationKeypad});
        QVERIFY(sent);
        QCOMPARE(*sent, bytes);
    }

    // Keys whose meaning is their text, and unknown keys, get no bytes from key(), so the caller
    // falls back to text().
    void textKeysAreLeftToTheText_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("letter") << int(Qt::Key_A);
        QTest::newRow("digit") << int(Qt::Key_5);
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("unknown") << int(Qt::Key_unknown);
    }
    void textKeysAreLeftToTheText() {
        QFETCH(int, key);
        QVERIFY(!TerminalInputEncoder::key(key, Qt::NoModifier, Modes{}));
    }

    // Alt puts ESC in front of the UTF-8 bytes, for non-Latin letters as well. A control character
    // goes out alone even with Alt set.
    void textIsSentAsUtf8_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("letter") << u"a"_s << false << QByteArray("a");
        QTest::newRow("Alt as an escape prefix") << u"b"_s << true
                                                 << QByteArray("\x1b"
                                                               "b");
        QTest::newRow("non-latin") << u"ж"_s << false << QByteArray("ж");
        QTest::newRow("Alt with non-latin") << u"ж"_s << true << QByteArray("\x1bж");
        QTest::newRow("control character as it is") << u"\x04"_s << true << QByteArray("\x04");
    }
    void textIsSentAsUtf8() {
        QFETCH(QString, text);
        QFETCH(bool, alt);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TerminalInputEncoder::text(text, alt), bytes);
    }

    // The expected byte is the key's ASCII code with bit 0x40 cleared: '[' (0x5b) gives 0x1b and A
    // (0x41) gives 0x01. Space (to NUL) and ? (to DEL) follow rules of their own.
    void ctrlKeysSendControlBytes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("byte");
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << 0x01;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << 0x03;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << 0x1a;
        QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << 0x00;
        QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << 0x1b;
        QTest::newRow("Ctrl+\\") << int(Qt::Key_Backslash) << 0x1c;
        QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight) << 0x1d;
        QTest::newRow("Ctrl+^") << int(Qt::Key_AsciiCircum) << 0x1e;
        QTest::newRow("Ctrl+_") << int(Qt::Key_Underscore) << 0x1f;
        QTest::newRow("Ctrl+?") << int(Qt::Key_Question) << 0x7f;
    }
    void ctrlKeysSendControlBytes() {
        QFETCH(int, key);
        QFETCH(int, byte);
        const std::optional<char> control = TerminalInputEncoder::controlByte(key);
        QVERIFY(control);
        // The byte goes through unsigned char, so the comparison with the int column does not
        // depend on whether char is signed.
        QCOMPARE(int(static_cast<unsigned char>(*control)), byte);
    }

    // wheelLines turns one wheel event into whole lines and keeps the fraction in remainder. A
    // notch of 120 is 3 lines, so each eighth-notch step of 15 adds 0.375: 0.375, 0.75, 1.125 (1
    // line, 0.125 left), 0.5, 0.875, 1.25 (1 line), 0.625, 1.0 (1 line). Pixel deltas win when
    // present, at 16 pixels a line: steps of 10 give 0.625, then 1.25 (1 line, 0.25 left), then
    // 0.875.
    void wheelTurnsScrollLines_data() {
        QTest::addColumn<QList<QPoint>>("angles");
        QTest::addColumn<QList<QPoint>>("pixels");
        QTest::addColumn<QList<int>>("lines"); // per event, lines 16 pixels high
        QTest::newRow("one notch up")
            << QList<QPoint>{{0, 120}} << QList<QPoint>{{}} << QList<int>{3};
        QTest::newRow("one notch down")
            << QList<QPoint>{{0, -120}} << QList<QPoint>{{}} << QList<int>{-3};
        QTest::newRow("sideways") << QList<QPoint>{{120, 0}} << QList<QPoint>{{}} << QList<int>{0};
        QTest::newRow("high-resolution steps add up")
            << QList<QPoint>(8, QPoint(0, 15)) << QList<QPoint>(8, QPoint())
            << QList<int>{0, 0, 1, 0, 0, 1, 0, 1};
        QTest::newRow("touchpad pixels") << QList<QPoint>(3, QPoint(0, 24))
                                         << QList<QPoint>(3, QPoint(0, 10)) << QList<int>{0, 1, 0};
        // After half a line up, turning down drops the remainder instead of cancelling it. The
        // steps go 0.5, -0.5, -1.0 and give 0, 0, -1; keeping the remainder would give 0, 0, 0.
        QTest::newRow("turning back starts afresh")
            << QList<QPoint>{{0, 20}, {0, -20}, {0, -20}} << QList<QPoint>(3, QPoint())
            << QList<int>{0, 0, -1};
    }
    void wheelTurnsScrollLines() {
        QFETCH(QList<QPoint>, angles);
        QFETCH(QList<QPoint>, pixels);
        QFETCH(QList<int>, lines);
        // One remainder serves the whole row and is carried from event to event, as the view would
        // carry it.
        double remainder = 0;
        QList<int> scrolled;
        for (qsizetype index = 0; index < angles.size(); ++index)
            scrolled << TerminalInputEncoder::wheelLines(angles[index], pixels[index], 16,
                                                         remainder);
        QCOMPARE(scrolled, lines);
    }

    // pasteBytes makes a paste safe to type. Line breaks become CR (CRLF counts once) and tabs
    // stay. ESC, the other C0 controls, C1 controls and DEL are removed, while the printable text
    // around them stays.
    void pastesAreTypedLineByLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line feeds become returns") << u"a\nb"_s << QByteArray("a\rb");
        QTest::newRow("CRLF is one return") << u"a\r\nb"_s << QByteArray("a\rb");
        // With its ESC gone, a pasted end-of-bracket marker is only text and cannot close a
        // bracketed paste early.
        QTest::newRow("no early end of a bracketed paste")
            << u"x\x1b[201~y"_s << QByteArray("x[201~y");
        QTest::newRow("tabs stay") << u"a\tb"_s << QByteArray("a\tb");
        QTest::newRow("escape sequences go") << u"a\x1b]52;c;eA==\x07"
                                                "b"_s
                                             << QByteArray("a]52;c;eA==b");
        QTest::newRow("signals go") << u"ls\x03\x1a"_s << QByteArray("ls");
        QTest::newRow("C1 controls and DEL go") << u"a\u009b31m\x7f"
                                                   "b"_s
                                                << QByteArray("a31mb");
        QTest::newRow("text beyond ASCII stays") << u"é ж"_s << QByteArray("é ж");
    }
    void pastesAreTypedLineByLine() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TerminalInputEncoder::pasteBytes(text), bytes);
    }

    // A break ends a line rather than starting one, so a trailing break adds nothing and empty
    // text has no lines. CR, LF and CRLF each count as one break.
    void pastedLinesAreCounted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("nothing") << QString() << 0;
        QTest::newRow("one") << u"ls -l"_s << 1;
        QTest::newRow("one with its break") << u"ls -l\n"_s << 1;
        QTest::newRow("two, CRLF between") << u"a\r\nb"_s << 2;
        QTest::newRow("three, each break") << u"a\rb\nc\r\n"_s << 3;
        QTest::newRow("blank lines count") << u"\n\nx"_s << 3;
    }
    void pastedLinesAreCounted() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(TerminalInputEncoder::pastedLines(text), lines);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for these pure
// functions. The moc include supplies the meta-object for the class declared in this file.
QTEST_GUILESS_MAIN(TestTerminalInputEncoder)
#include "tst_terminalinputencoder.moc"
