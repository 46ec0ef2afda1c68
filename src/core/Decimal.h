#pragma once

#include <QString>
#include <QStringView>

#include <boost/multiprecision/cpp_dec_float.hpp>

#include <compare>
#include <optional>
#include <utility>

// An exact base-10 number for money. It only ever comes from text, so an amount the tool wrote
// as "0.1" is exactly one tenth, and sums and differences stay exact within 50 significant
// digits. It becomes a double only where a chart or a threshold needs one.
class Decimal {
public:
    // Zero.
    Decimal() noexcept = default;

    // The number the text writes, or zero when it is not one: an amount we cannot read must
    // not stop a report, so it simply counts for nothing.
    explicit Decimal(QStringView text) : Decimal(parse(text).value_or(Decimal())) {}

    // A plain decimal number with "." as the separator whatever the user's locale: an optional
    // sign, digits with an optional fraction, an optional exponent ("1.5E-7"). Anything else,
    // including an exponent beyond +-1000, gives nothing.
    [[nodiscard]] static std::optional<Decimal> parse(QStringView text);

    // The exact value as plain digits without an exponent, the form ICU formats from:
    // "0.0000001234", "-12.5", "1000", "0".
    [[nodiscard]] QString toString() const;

    // Only for drawing and for comparing against small thresholds; never for sums.
    [[nodiscard]] double toDouble() const noexcept;

    [[nodiscard]] bool isZero() const noexcept { return m_value.is_zero(); }
    [[nodiscard]] Decimal abs() const;

    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other);
    // Rounded to the type's digits; dividing by zero throws std::domain_error.
    Decimal& operator*=(const Decimal& other);
    Decimal& operator/=(const Decimal& other);

    [[nodiscard]] friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
    [[nodiscard]] friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
    [[nodiscard]] friend Decimal operator*(Decimal a, const Decimal& b) { return a *= b; }
    [[nodiscard]] friend Decimal operator/(Decimal a, const Decimal& b) { return a /= b; }
    [[nodiscard]] Decimal operator-() const;

    // By value: 1.50 equals 1.5, and -0 equals 0.
    [[nodiscard]] friend bool operator==(const Decimal& a, const Decimal& b) noexcept {
        return a.m_value.compare(b.m_value) == 0;
    }
    [[nodiscard]] friend std::strong_ordering operator<=>(const Decimal& a,
                                                          const Decimal& b) noexcept {
        return a.m_value.compare(b.m_value) <=> 0;
    }

private:
    using Value = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<50>,
                                                boost::multiprecision::et_off>;

    explicit Decimal(Value value) noexcept : m_value(std::move(value)) {}

    Value m_value;
};
