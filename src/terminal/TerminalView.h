#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <sys/types.h>

class TerminalDelegate;

// A terminal emulator widget: a child process on a pseudo-terminal, its screen kept by libvterm
// and painted here. Output, exit reports and delegate requests are all delivered on the GUI thread.
class TerminalView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);
    // Ends the child (SIGHUP to its group, SIGKILL if it lingers) and closes the pty, without
    // waiting: the child is reaped from the event loop.
    ~TerminalView() override;

    // Starts executable on a new pty in its own session and process group; false when it could
    // not start. environment holds "NAME=value" entries and replaces the inherited one.
    bool startProcess(const QString& executable, const QStringList& arguments,
                      const QStringList& environment,
                      const std::optional<QString>& executableName = {},
                      const std::optional<QString>& workingDirectory = {});
    [[nodiscard]] bool isRunning() const noexcept;
    // 0 when there is no child.
    [[nodiscard]] pid_t processId() const noexcept;
    // Bytes to the pty; what cannot be written at once is queued in order.
    void writeToChild(QByteArrayView data);
    // TIOCSWINSZ on the pty and the emulator's size together.
    void resizeChild(int columns, int rows);
    // Not owned; nullptr restores the default answers.
    void setDelegate(TerminalDelegate* delegate) noexcept;

    // The screen as text and cell attributes, for tests and the window.
    [[nodiscard]] int columns() const noexcept;
    [[nodiscard]] int rows() const noexcept;
    // A visible row, trailing blanks trimmed.
    [[nodiscard]] QString lineText(int row) const;
    [[nodiscard]] int scrollbackLines() const noexcept;
    struct Cell {
        QString text;
        QColor foreground, background;
        bool bold = false, italic = false, underline = false, reverse = false;
        int width = 1;
    };
    [[nodiscard]] Cell cellAt(int row, int column) const;
    [[nodiscard]] bool altScreen() const noexcept;
    // Until this is called the colours follow the widget's palette, dark or light; the sixteen
    // named colours are those made for a background like this one.
    void setColours(QColor background, QColor foreground);

    // The grid font; the default is the system fixed font at 13 px.
    void setTerminalFont(const QFont& font);
    [[nodiscard]] QFont terminalFont() const;
    // Steps of one pixel (or point) the user zoomed the font by, 0 for the owner's size.
    [[nodiscard]] int zoom() const noexcept;
    void setZoom(int steps);
    // The link (OSC 8) under a visible cell, empty when none.
    [[nodiscard]] QString linkAt(int row, int column) const;
    // The scrollback line index-th from the oldest kept, trailing blanks trimmed.
    [[nodiscard]] QString scrollbackLineText(int index) const;
    // Lines scrolled back from the live screen (0 = following the output).
    [[nodiscard]] int scrollOffset() const noexcept;
    void setScrollOffset(int lines);
    [[nodiscard]] QString selectedText() const;
    // Everything kept, scrollback and screen.
    void selectAll();
    void clearScrollback();
    void copySelection() const;
    // Finds text in the scrollback and screen and selects the match nearest the bottom of the
    // view, scrolled into sight; the number of matches.
    int find(const QString& text, Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
    // The match above (before) or below (after) the current one, round at the ends.
    void findPrevious();
    void findNext();
    // The find bar (Ctrl+Shift+F), over the top right corner.
    void showFindBar();
    // Sends text as typed-in paste, bracketed when the program asked for it; several lines into a
    // program that did not are confirmed through the delegate first. A long paste goes in
    // pieces as the child takes them; Ctrl+C drops the rest.
    void paste(const QString& text);
    // Part of a paste is still to be sent.
    [[nodiscard]] bool isPasting() const noexcept;
    [[nodiscard]] QSize sizeHint() const override;
    // Where input methods open their candidate window: the cursor's cell.
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // After the dataReceived/processTerminated hooks.
    void processExited(std::optional<int> waitStatus);
    void zoomChanged(int steps);

protected:
    // Hooks a subclass overrides, calling the base first: output chunks (the base feeds the
    // emulator) and the child's exit (raw wait status, or none when unknown).
    virtual void dataReceived(QByteArrayView chunk);
    virtual void processTerminated(std::optional<int> waitStatus);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Copy, Paste, Select All and Clear Scrollback.
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
};
