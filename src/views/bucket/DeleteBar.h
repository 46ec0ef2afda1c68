#pragma once

#include "models/BucketBrowser.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;

// The question put above a bucket's table before anything is deleted: while the folders are
// counted, "Counting…" with Cancel; then what goes, by count and size, with Cancel and a red
// Delete, which for large deletions waits for the bucket's name to be typed. Hidden otherwise.
class DeleteBar final : public QWidget {
    Q_OBJECT

public:
    explicit DeleteBar(BucketBrowser& browser, QWidget* parent = nullptr);

    // "Delete 3 objects (12.4 MB)?", "Delete everything under logs/2026/? 25,013 objects,
    // 1.2 GB".
    [[nodiscard]] static QString prompt(const BucketBrowser::Deletion& deletion);

    [[nodiscard]] QLabel* text() const noexcept { return m_text; }
    [[nodiscard]] QLineEdit* nameField() const noexcept { return m_field; }
    [[nodiscard]] QPushButton* cancelButton() const noexcept { return m_cancel; }
    [[nodiscard]] QPushButton* deleteButton() const noexcept { return m_delete; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    [[nodiscard]] bool confirmed() const;
    void confirm();

    BucketBrowser& m_browser;
    Spinner* m_spinner;
    QLabel* m_text;
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_delete;
};
