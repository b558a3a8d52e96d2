// FormatFixed against the printf-based formatter it replaced, which stays
// here as the oracle: every value must give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pdf/file/PdfWrite.h"

using namespace qel;

namespace {

// The oracle, in two steps so that one printf serves every count of
// decimals: the magnitude's digits ("%.17f", or 18 significant digits from
// 10 on), then the cut and half-up rounding at decimals.
struct TOracleDigits {
    // Taken from the sign bit, so -0.0 gives "-0" and the minus also stays in front of the "0"
    // that stands for a value too large.
    bool Negative = false;
    bool Zero = false;  // not finite, or too large: "0"
    // Decimal digits before and after the point, without the point itself. Frac is empty when no
    // decimals were printed.
    std::string Int, Frac;
};

// Prints the magnitude once with a fixed precision. OracleFixed then rounds these digits again, so
// its results depend on the printed digits and not directly on the binary value.
TOracleDigits OracleDigits(double value) {
    TOracleDigits d;
    d.Negative = std::signbit(value);
    double m = std::fabs(value);
    // The bound itself is excluded: 1e36 becomes "0", while 9.99e35 is still printed in full.
    if (!std::isfinite(m) || m >= 1e36) {
        d.Zero = true;
        return d;
    }
    int intDigits = 1;
    // Counts the digits before the point: 595.2756 passes 10 and 100 and stops at 1000, which
    // gives 3.
    for (double p = 10; m >= p && intDigits < 40; p *= 10) ++intDigits;
    // With 3 integer digits this leaves 15 decimals, 18 digits together. From 18 integer digits on
    // no decimals are printed.
    int prec = m < 10 ? 17 : (intDigits >= 18 ? 0 : 18 - intDigits);
    char digits[96];
    int n = std::snprintf(digits, sizeof digits, "%.*f", prec, m);
    // printf writes no point at precision 0; the whole text is then the integer part and Frac
    // stays empty.
    const char* dot = std::strchr(digits, '.');
    int intLen = dot ? int(dot - digits) : n;
    d.Int.assign(digits, size_t(intLen));
    if (dot) d.Frac.assign(dot + 1, size_t(n - intLen - 1));
    return d;
}

// Works on the digits as text, with intLen marking where the point goes back in. Rounding looks at
// the first dropped digit alone and goes up from 5: 0.125 at two decimals becomes "0.13".
std::string OracleFixed(const TOracleDigits& d, unsigned decimals) {
    std::string out = d.Negative ? "-" : "";
    if (d.Zero) return out + "0";
    // Larger counts are cut to 20, so a request for 25 decimals gives the same text as one for 20.
    if (decimals > 20) decimals = 20;
    std::string res = d.Int;
    size_t intLen = res.size();
    // Zeros fill the places after the printed digits run out: 595.2756 has 15 of them, so 17
    // decimals end in two added zeros.
    for (unsigned i = 0; i < decimals; ++i) res += i < d.Frac.size() ? d.Frac[i] : '0';
    if (decimals < d.Frac.size() && d.Frac[decimals] >= '5') {
        // Carries from the right: each 9 turns to 0 until another digit can be raised.
        int i = int(res.size()) - 1;
        for (; i >= 0; --i) {
            if (res[size_t(i)] == '9') {
                res[size_t(i)] = '0';
            } else {
                ++res[size_t(i)];
                break;
            }
        }
        // The carry ran through all digits. For 9.9999999999999982 at two decimals "999" becomes
        // "000", then "1000" with two integer digits, hence "10.00".
        if (i < 0) {
            res.insert(res.begin(), '1');
            ++intLen;
        }
    }
    out += res.substr(0, intLen);
    if (decimals > 0) out += "." + res.substr(intLen);
    return out;
}

// FormatFixed returns the length, so no terminator is needed. The longest text the oracle expects
// has a sign, 36 integer digits, a point and 20 decimals, 58 bytes in all, which fits the buffer.
std::string Fixed(double value, unsigned decimals) {
    char buf[64];
    return std::string(buf, size_t(FormatFixed(value, decimals, buf)));
}

// splitmix64: the same values on every run.
struct TRandom {
    uint64_t State;
    uint64_t Next() {
        // Unsigned arithmetic wraps around here and in the products below, which the generator
        // relies on.
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
    // including 1.
    double Uniform() { return double(Next() >> 11) * 0x1p-53; }
};

// Compares value for the counts of decimals in use and a few beyond;
// returns the number of mismatches (the first few are reported).
int Compare(double value, int& reported) {
    // 17 is the full length of Frac for values below 10, where nothing is left to round; 25 goes
    // past the limit of 20.
    static constexpr unsigned kDecimals[] = {0, 1, 2, 3, 5, 17, 25};
    // Printed once and shared by the seven counts of decimals.
    TOracleDigits d = OracleDigits(value);
    int bad = 0;
    for (unsigned dec : kDecimals) {
        std::string want = OracleFixed(d, dec), got = Fixed(value, dec);
        if (want != got) {
            ++bad;
            // The counter belongs to the caller and runs on across calls, so a whole test prints
            // at most 20 messages, while bad still counts each mismatch.
            if (reported++ < 20) {
                char v[64];
                std::snprintf(v, sizeof v, "%.17g", value);
                ADD_FAILURE() << v << " decimals " << dec << ": want " << want << ", got " << got;
            }
        }
    }
    return bad;
}

}  // namespace

TEST(FormatFixed, EdgeValuesMatchTheOracle) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers zeros of both signs, values that are not finite, both sides of the 1e36 bound, large
    // integers around 1e17 and 2^64, the smallest doubles, exact halves such as 0.125, and decimal
    // halves such as 1.005 that binary can only approximate.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  inf,
                                  -inf,
                                  nan,
                                  -nan,
                                  1e36,
                                  -1e36,
                                  9.99e35,
                                  1e35,
                                  1e20,
                                  1e17,
                                  1e17 - 16,
                                  99999999999999984.0,
                                  1e18,
                                  18446744073709551616.0,
                                  3.4e38,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::epsilon(),
                                  0x1p-18,
                                  3 * 0x1p-18,
                                  0x1p-17,
                                  0x1p-19,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  1.005,
                                  2.675,
                                  9.995,
                                  9.9995,
                                  99.995,
                                  0.045,
                                  1e-17,
                                  5e-18,
                                  1.5e-17,
                                  0.99999999999999989,
                                  9.9999999999999982,
                                  10.0,
                                  99.999999999999986,
                                  595.2756,
                                  123456.785,
                                  841.88976377952747,
                                  1e6,
                                  -1e6,
                                  999999.995,
                                  0.1,
                                  0.2,
                                  0.3};
    // Neighbours of every power of ten and of halves at the first decimals.
    for (int e = -20; e <= 35; ++e) {
        double p = std::pow(10.0, e);
        // Just below a power of ten the integer part has one digit less, and rounding may carry it
        // back up to the power.
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, inf)});
    }
    int reported = 0, bad = 0;
    for (double v : values) {
        bad += Compare(v, reported);
        // Negation also flips the sign bit of zeros and NaNs, so both spellings of "0" are
        // compared.
        bad += Compare(-v, reported);
    }
    EXPECT_EQ(bad, 0);
}

// The seed is constant, so a mismatch can be reproduced. Each of the 60000 rounds compares six
// values at seven counts of decimals.
TEST(FormatFixed, RandomValuesOverTheUsedRangesMatchTheOracle) {
    TRandom rnd{12345};
    int reported = 0, bad = 0;
    for (int i = 0; i < 60000; ++i) {
        double sign = (rnd.Next() & 1) ? -1.0 : 1.0;
        // Coordinates, small fractions, any magnitude, and values close to
        // a half at some decimal (k + 0.5) / 10^d and their neighbours.
        double coord = sign * rnd.Uniform() * 1e6;
        double frac = sign * rnd.Uniform();
        // Exponents run from -140 to 119 and the factor stays below 1.5, so the largest magnitude
        // is just under 1e36 and still takes the path that prints digits.
        double wide = sign * std::ldexp(rnd.Uniform() + 0.5, int(rnd.Next() % 260) - 140);
        int d = int(rnd.Next() % 8);
        // With k = 12 and d = 2 this is 12.5 / 100 = 0.125, a half at two decimals. Where the
        // quotient is not exact, it lies slightly to one side of the half.
        double half = sign * (double(rnd.Next() % 100000000) + 0.5) / std::pow(10.0, d);
        // One representable step up or down from the half, where a wrong rounding direction shows
        // first.
        double near = std::nextafter(half, (rnd.Next() & 1) ? 1e300 : -1e300);
        // A byte scaled to the range 0 to 1, as in 51 / 255 = 0.2.
        double byte = sign * double(rnd.Next() % 256) / 255.0;
        for (double v : {coord, frac, wide, half, near, byte}) bad += Compare(v, reported);
    }
    EXPECT_EQ(bad, 0);
}
