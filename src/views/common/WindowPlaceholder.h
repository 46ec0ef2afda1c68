#pragma once

#include <QWidget>

class QLabel;

// What a window shows when it was opened with nothing to show: a hint how to open it properly.
class WindowPlaceholder final : public QWidget {
    Q_OBJECT

public:
    explicit WindowPlaceholder(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

private:
    QLabel* m_label;
};
