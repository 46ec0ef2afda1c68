#pragma once

#include <QWidget>

// An invisible view a window places behind its content so the window is not reopened at the
// next launch. Qt restores no windows on Linux, so there is nothing to mark: it takes no space,
// no input and no focus, and keeps the window's structure as its description has it.
class NonRestorableWindow final : public QWidget {
    Q_OBJECT
public:
    explicit NonRestorableWindow(QWidget* parent = nullptr);
};
