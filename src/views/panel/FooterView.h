#pragma once

#include <QWidget>

class AppState;
class ElidedLabel;
class QLabel;
class QPushButton;

// The panel's bottom bar: where the aws tool is (or that it is missing) and "Quit".
class FooterView final : public QWidget {
    Q_OBJECT

public:
    explicit FooterView(AppState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    AppState& m_state;
    ElidedLabel* m_path;
    QWidget* m_notFound;
    QPushButton* m_quit;
};
