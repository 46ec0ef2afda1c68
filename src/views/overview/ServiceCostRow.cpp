#include "views/overview/ServiceCostRow.h"

#include "core/Formatting.h"
#include "core/Resource.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

// One line that gives up its end when the row is narrow: service names differ at the start.
// Still a QLabel, so it reads like any other label.
class ServiceNameLabel final : public QLabel {
public:
    explicit ServiceNameLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setFullText(const QString& text) {
        if (text == m_fullText)
            return;
        m_fullText = text;
        setToolTip(text);
        setAccessibleName(text);
        updateGeometry();
        elide();
    }

    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(m_fullText), metrics.height()};
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(QChar(0x2026)), metrics.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, width());
        if (shown != text())
            setText(shown);
    }

    QString m_fullText;
};

ServiceCostRow::ServiceCostRow(QWidget* parent)
    : QWidget(parent)
    , m_dot(new StatusDot(ResourceStatus::neutral, this))
    , m_name(new ServiceNameLabel(this))
    , m_detail(new QLabel(this))
    , m_amount(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 4, 6, 4);
    layout->setSpacing(8);

    // Everything hangs from the top, so the first lines share a baseline; the dot sits with its
    // bottom edge a point above it.
    m_dotColumn = new QVBoxLayout;
    m_dotColumn->setSpacing(0);
    m_dotColumn->addWidget(m_dot, 0, Qt::AlignHCenter);
    m_dotColumn->addStretch();
    layout->addLayout(m_dotColumn);
    placeDot();

    auto* texts = new QVBoxLayout;
    // At least 4 points of free space before the amount, besides the row's own spacing.
    texts->setContentsMargins(0, 0, 4, 0);
    texts->setSpacing(1);
    texts->addWidget(m_name);
    m_detail->setTextFormat(Qt::PlainText);
    Typography::apply(m_detail, TextStyle::subheadline, Tone::secondary);
    m_detail->hide();
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);

    m_amount->setTextFormat(Qt::PlainText);
    m_amount->setFont(Typography::tabularDigits(font()));
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(m_amount, 0, Qt::AlignTop);
}

void ServiceCostRow::setService(const CostReport::Service& service, const QString& currency) {
    m_service = service;
    m_currency = currency;
    m_name->setFullText(service.name);
    m_amount->setText(Format::money(service.thisMonth, currency));
    renderDetail();
}

void ServiceCostRow::setLive(const std::optional<Live>& live) {
    if (live == m_live)
        return;
    m_live = live;
    m_dot->setStatus(live ? live->status : ResourceStatus::neutral);
    placeDot();
    renderDetail();
}

QString ServiceCostRow::detail(const CostReport::Service& service, const QString& currency,
                               const std::optional<Live>& live) {
    std::optional<QString> lastMonth;
    if (!service.lastMonth.isZero())
        lastMonth = Format::money(service.lastMonth, currency) + QStringLiteral(" last month");
    return detailLine({lastMonth, live ? std::optional(live->text) : std::nullopt});
}

void ServiceCostRow::placeDot() {
    // The failed mark is taller than a dot; either way its bottom stays put.
    const int top = std::max(0, QFontMetrics(m_name->font()).ascent() - 1 - m_dot->height());
    m_dotColumn->setContentsMargins(0, top, 0, 0);
}

void ServiceCostRow::renderDetail() {
    const QString text = detail(m_service, m_currency, m_live);
    m_detail->setText(text);
    m_detail->setVisible(!text.isEmpty());
}
