#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QToolButton;
class SectionChevron;
class Spinner;

// The clickable title row of a collapsible Overview section: chevron, symbol, title, an
// optional count, and a spinner or refresh button at the end. It only shows what it is told;
// the owner decides what a click or a refresh does.
class SectionHeader final : public QWidget {
    Q_OBJECT

public:
    SectionHeader(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    [[nodiscard]] std::optional<int> count() const noexcept { return m_count; }
    void setCount(std::optional<int> count);

    // While a search runs: how many of how many resources match, shown as "3 of 40" in place
    // of the count.
    using Matches = std::pair<int, int>;
    [[nodiscard]] std::optional<Matches> matches() const noexcept { return m_matches; }
    void setMatches(std::optional<Matches> matches);
    [[nodiscard]] QString countText() const;

    [[nodiscard]] bool isExpanded() const noexcept { return m_expanded; }
    void setExpanded(bool expanded);

    [[nodiscard]] bool isLoading() const noexcept { return m_loading; }
    void setLoading(bool loading);

    // Whether a refresh is offered at all; the button shows only while expanded and idle.
    [[nodiscard]] bool canRefresh() const noexcept { return m_canRefresh; }
    void setCanRefresh(bool canRefresh);

    // The refresh button, for tests and accessibility checks; hidden when not offered.
    [[nodiscard]] QToolButton* refreshButton() const noexcept { return m_refresh; }

Q_SIGNALS:
    // A single click anywhere on the row except the refresh button.
    void toggleRequested();
    void refreshRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space or Return toggles the section, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void renderTrailing();
    void renderCount();

    std::optional<int> m_count;
    std::optional<Matches> m_matches;
    bool m_expanded = false;
    bool m_loading = false;
    bool m_canRefresh = false;
    bool m_pressed = false;

    SectionChevron* m_chevron;
    QLabel* m_countLabel;
    Spinner* m_spinner;
    QToolButton* m_refresh;
};
