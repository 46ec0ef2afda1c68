#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The "Run" tab: an aws command line with Run or Cancel, the quick commands, the lines run
// lately and the output of the last run.
class CommandRunnerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 150;
    static constexpr int minimumOutputHeight = 140;

    explicit CommandRunnerView(AppState& state, QWidget* parent = nullptr);

    // The tool was found and nothing is running.
    [[nodiscard]] bool canRun() const;

private:
    QWidget* makeInputRow();
    QWidget* makeQuickCommands();
    QWidget* makeGroup(const QString& title, bool security);
    QWidget* makeRecent();
    QWidget* makeOutput();
    QWidget* makeRunning();
    QWidget* makeError();
    QWidget* makeResult();
    QWidget* makePlaceholder();

    void renderCommand();
    void renderControls();
    void renderNote();
    void renderRecent();
    void renderOutput();

    void runQuickCommand(const QString& title);

    AppState& m_state;
    QLineEdit* m_field = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_note = nullptr;
    QList<QPushButton*> m_quickButtons;
    QWidget* m_recent = nullptr;
    QToolButton* m_recentToggle = nullptr; // folds the list to its newest line
    QVBoxLayout* m_recentButtons = nullptr;

    QStackedWidget* m_output = nullptr;
    QWidget* m_running = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_result = nullptr;
    QLabel* m_statusMark = nullptr;
    QLabel* m_exitCode = nullptr;
    QLabel* m_measures = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QString m_shownText; // shares the output's text; tells whether m_text is up to date
    QWidget* m_placeholder = nullptr;
};
