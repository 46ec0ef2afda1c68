#pragma once

#include <QString>
#include <QWidget>

class ClampedLabel;

// The orange warning under a section header: what went wrong, at most four lines, selectable.
class SectionErrorLine final : public QWidget {
    Q_OBJECT

public:
    explicit SectionErrorLine(QWidget* parent = nullptr);

    // The whole text, also when the label shows it cut.
    [[nodiscard]] const QString& text() const;
    void setText(const QString& text);

private:
    ClampedLabel* m_text;
};
