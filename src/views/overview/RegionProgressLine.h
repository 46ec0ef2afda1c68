#pragma once

#include <QString>
#include <QWidget>

class AppState;
class QLabel;
class QPushButton;
class SectionErrorLine;
class Spinner;

// Above the sections while every region is shown: how far the regions have loaded ("Loaded 9
// of 17 regions"), and why the region list failed, with a Retry, when it did.
class RegionProgressLine final : public QWidget {
    Q_OBJECT

public:
    explicit RegionProgressLine(AppState& state, QWidget* parent = nullptr);

    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QPushButton* retryButton() const noexcept { return m_retry; }

    // The words of the progress, empty when nothing is loading.
    [[nodiscard]] static QString describe(const AppState& state);

private:
    void render();

    AppState& m_state;
    QWidget* m_progress;
    Spinner* m_spinner;
    QLabel* m_text;
    QWidget* m_failure;
    SectionErrorLine* m_error;
    QPushButton* m_retry;
};
