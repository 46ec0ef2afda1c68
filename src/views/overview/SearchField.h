#pragma once

#include <QLineEdit>

// The Overview's search field. Escape empties it, and closes it once empty; Down or Return take
// the keyboard to the first match.
class SearchField final : public QLineEdit {
    Q_OBJECT

public:
    // A search longer than this is no search anyone typed; the field takes no more.
    static constexpr int longest = 2000;

    explicit SearchField(QWidget* parent = nullptr);

Q_SIGNALS:
    void closeRequested();
    void matchesRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
