#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in as many equal columns as fit, each at least minimumColumnWidth wide,
// filling rows left to right; the height follows the width.
class AdaptiveGridLayout final : public QLayout {
    Q_OBJECT

public:
    explicit AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    [[nodiscard]] int columns(int width) const;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int contentHeight(int width) const;

    int m_minimumColumnWidth;
    QList<QLayoutItem*> m_items;
};
