#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TransferQueue;
struct TransferRow;

// The strip under a bucket window's table listing its transfers: a header with a summary,
// Cancel All, Clear and a fold button, and one line per transfer with its progress, state and
// buttons. Hidden while there are none.
class TransferListView final : public QWidget {
    Q_OBJECT

public:
    explicit TransferListView(TransferQueue& queue, QWidget* parent = nullptr);

    // The widgets of one line, for tests.
    struct Line {
        QWidget* root = nullptr;
        QLabel* title = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* status = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* retry = nullptr;
        QPushButton* reveal = nullptr;
    };
    [[nodiscard]] const QList<Line>& lines() const noexcept { return m_lines; }
    [[nodiscard]] QLabel* summary() const noexcept { return m_summary; }
    [[nodiscard]] QPushButton* cancelAllButton() const noexcept { return m_cancelAll; }
    [[nodiscard]] QPushButton* clearButton() const noexcept { return m_clear; }
    [[nodiscard]] QToolButton* foldButton() const noexcept { return m_fold; }

    // "12.3 MB of 45.6 MB · 3.3 MB/s · 10 s left", "Waiting", "Cancelled"...
    [[nodiscard]] static QString statusText(const TransferRow& row);

private:
    void rebuild();
    void renderLine(int index);
    void renderHeader();
    void renderSummary(); // counts and header buttons, without the costly icon and height

    TransferQueue& m_queue;
    QLabel* m_summary;
    QPushButton* m_cancelAll;
    QPushButton* m_clear;
    QToolButton* m_fold;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QList<Line> m_lines;
    bool m_folded = false;
};
