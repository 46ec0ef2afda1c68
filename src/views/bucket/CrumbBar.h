#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

// The path of the level shown: the bucket, then one crumb per folder, the current one
// emphasised. Crumbs that do not fit collapse, from the bucket's side, into a "…" menu; the
// bucket and the current level always stay in sight. A click on the empty space after the
// crumbs asks to edit the location.
class CrumbBar final : public QWidget {
    Q_OBJECT

public:
    struct Crumb {
        QString name;
        QString prefix;
    };

    explicit CrumbBar(QWidget* parent = nullptr);

    // crumbs runs from the bucket to the level shown.
    void setCrumbs(const QList<Crumb>& crumbs);
    // Every crumb button, root first, shown or collapsed.
    [[nodiscard]] QList<QToolButton*> buttons() const { return m_buttons; }
    // The "…" button; hidden when every crumb fits.
    [[nodiscard]] QToolButton* overflowButton() const noexcept { return m_overflow; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void crumbClicked(const QString& prefix);
    void editRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void arrange();
    [[nodiscard]] QWidget* makeSeparator();

    QList<Crumb> m_crumbs;
    QList<QToolButton*> m_buttons;
    QList<QWidget*> m_separators; // m_separators[i] stands before m_buttons[i + 1]
    QToolButton* m_overflow;
    QWidget* m_overflowSeparator;
    QMenu* m_overflowMenu;
};
