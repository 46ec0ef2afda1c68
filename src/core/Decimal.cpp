// GCC 12 at -O3 reports a false -Wrestrict inside the std::string code that Boost's number
// printing inlines here (GCC bug 105651); it has to be off before the headers are read.
#pragma GCC diagnostic ignored "-Wrestrict"

#include "core/Decimal.h"

#include <QByteArray>

#include <charconv>
#include <stdexcept>
#include <string>

namespace {

// Exponents beyond this are not money; they would also make the plain text absurdly long.
constexpr int maxExponent = 1000;

constexpr bool isDigit(char16_t c) noexcept {
    return c >= u'0' && c <= u'9';
}

// Whether text is [+-](digits[.digits]|.digits)[(e|E)[+-]digits] with a bounded exponent.
// Boost would also take "inf", "nan" and surrounding blanks, which are no amounts.
bool isPlainNumber(QStringView text) noexcept {
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digitsFrom = [&](qsizetype from) {
        qsizetype at = from;
        while (at < n && isDigit(text[at].unicode()))
            ++at;
        return at - from;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype whole = digitsFrom(i);
    i += whole;
    qsizetype fraction = 0;
    if (i < n && text[i] == u'.') {
        fraction = digitsFrom(i + 1);
        i += 1 + fraction;
    }
    if (whole == 0 && fraction == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentDigits = digitsFrom(i);
        if (exponentDigits == 0)
            return false;
        int exponent = 0;
        for (qsizetype at = i; at < i + exponentDigits; ++at) {
            exponent = exponent * 10 + (text[at].unicode() - u'0');
            if (exponent > maxExponent)
                return false;
        }
        i += exponentDigits;
    }
    return i == n;
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text) {
    if (!isPlainNumber(text))
        return std::nullopt;
    // Checked above to be ASCII, so Latin-1 is exact.
    const std::string ascii = text.toLatin1().toStdString();
    try {
        return Decimal(Value(ascii));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

QString Decimal::toString() const {
    if (m_value.is_zero())
        return QStringLiteral("0");
    // "-d.ddde+XX" with every digit the value holds, then rewritten without the exponent.
    const std::string scientific = m_value.str(0, std::ios_base::scientific);
    const std::size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    QByteArray digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.chop(1);
    const qsizetype exponent = std::stol(scientific.substr(e + 1));

    QString plain;
    if (negative)
        plain += u'-';
    if (exponent < 0) {
        plain += QLatin1StringView("0.");
        plain += QString(-exponent - 1, u'0');
        plain += QLatin1StringView(digits);
    } else if (const qsizetype wholeDigits = exponent + 1; digits.size() <= wholeDigits) {
        plain += QLatin1StringView(digits);
        plain += QString(wholeDigits - digits.size(), u'0');
    } else {
        plain += QLatin1StringView(digits.first(wholeDigits));
        plain += u'.';
        plain += QLatin1StringView(digits.sliced(wholeDigits));
    }
    return plain;
}

double Decimal::toDouble() const noexcept {
    // Through the exact text: from_chars rounds correctly, Boost's conversion may land one step
    // off, and a change of exactly half a cent must compare equal to 0.005. Unlike strtod it
    // ignores LC_NUMERIC, which would read "0.40" as 0 where the decimal sign is a comma.
    try {
        const QByteArray text = toString().toLatin1();
        double value = 0;
        if (std::from_chars(text.cbegin(), text.cend(), value).ec == std::errc())
            return value;
    } catch (...) {
    }
    return m_value.convert_to<double>();
}

Decimal Decimal::abs() const {
    return Decimal(boost::multiprecision::abs(m_value));
}

Decimal& Decimal::operator+=(const Decimal& other) {
    m_value += other.m_value;
    return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) {
    m_value -= other.m_value;
    return *this;
}

Decimal& Decimal::operator*=(const Decimal& other) {
    m_value *= other.m_value;
    return *this;
}

Decimal& Decimal::operator/=(const Decimal& other) {
    if (other.m_value.is_zero())
        throw std::domain_error("decimal division by zero");
    m_value /= other.m_value;
    return *this;
}

Decimal Decimal::operator-() const {
    return Decimal(-m_value);
}
