#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class SectionErrorLine;
class HistoryBody;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class Spinner;

// The spend-history panel that takes the place of the tab content: the last 14 days of spend,
// what moved, and day by day.
class CostHistoryView final : public QWidget {
    Q_OBJECT

public:
    explicit CostHistoryView(AppState& state, QWidget* parent = nullptr);

    // The drawing of the loaded history, or null while there is none.
    [[nodiscard]] HistoryBody* body() const noexcept;

protected:
    // Opened again, it starts at the top.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTitleBar();
    QWidget* makeContent();

    // The body follows the history; everything else follows the load state and its error.
    void renderHistory();
    void render();

    AppState& m_state;

    QAbstractButton* m_refresh = nullptr;
    Spinner* m_refreshing = nullptr;
    QScrollArea* m_scroll = nullptr;
    SectionErrorLine* m_error = nullptr;
    QVBoxLayout* m_bodySlot = nullptr;
    QPointer<HistoryBody> m_body;
    QWidget* m_loading = nullptr;
    QWidget* m_signedOut = nullptr;
};
