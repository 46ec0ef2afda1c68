#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The find bar over the terminal's top right corner: the text, a case toggle, where the current
// match is among all of them, and steps up and down. Enter steps up (back through the output,
// where a search from the bottom goes on), Shift+Enter down, Escape closes.
class TerminalFindBar final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalFindBar(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] Qt::CaseSensitivity caseSensitivity() const noexcept;
    // Shows the bar with its text selected for typing over.
    void open();
    // current counts from 1; total 0 when nothing was found.
    void setMatches(int current, int total);

Q_SIGNALS:
    void searchChanged();
    void previousRequested();
    void nextRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    QToolButton* m_case;
    QLabel* m_count;
};
