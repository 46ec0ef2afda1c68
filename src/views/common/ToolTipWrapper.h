#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Shows the tooltips of root's widgets broken into lines of a readable width
// (Typography::wrappedToolTip), where Qt would show a long one as a single line across the
// screen. The tooltip texts themselves stay as they are.
class ToolTipWrapper final : public QObject {
    Q_OBJECT

public:
    // Watches the whole application for tooltips, and takes only those of root's widgets.
    explicit ToolTipWrapper(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_root;
};
