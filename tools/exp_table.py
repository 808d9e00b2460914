"""Prints the constants of dsp/exp_lanes.cpp: 2^(j/32) for j < 32 as a rounded
double and its remainder, and ln 2 / 32 and ln 10 split for exact products.

    python3 tools/exp_table.py
"""
from decimal import Decimal, getcontext
from fractions import Fraction
import math

getcontext().prec = 80


def nearest(value, bits=53):
    """value (a Fraction) rounded to nearest (ties to even) with `bits` significant bits."""
    if value == 0:
        return Fraction(0)
    e = math.floor(math.log2(abs(value)))
    while Fraction(2) ** e > abs(value):
        e -= 1
    while Fraction(2) ** (e + 1) <= abs(value):
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    m = value * scale
    q = math.floor(m)
    rest = m - q
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and q % 2 == 1):
        q += 1
    return Fraction(q) / scale


def exact(d):
    return Fraction(d)


def hexd(f):
    return float(f).hex()


def main():
    ln2 = Fraction(Decimal(2).ln())
    ln10 = Fraction(Decimal(10).ln())
    step = ln2 / 32
    l1 = nearest(step, 37)
    l2 = nearest(step - l1)
    l3 = nearest(step - l1 - l2)
    c1 = nearest(ln10)
    c2 = nearest(ln10 - c1)
    print(f"constexpr double kStep1 = {hexd(l1)};")
    print(f"constexpr double kStep2 = {hexd(l2)};")
    print(f"constexpr double kStep3 = {hexd(l3)};")
    print(f"constexpr double kInverseStep = {hexd(nearest(1 / step))};")
    print(f"constexpr double kLn10High = {hexd(c1)};")
    print(f"constexpr double kLn10Low = {hexd(c2)};")
    high, low = [], []
    for j in range(32):
        v = Fraction(Decimal(2) ** (Decimal(j) / Decimal(32)))
        h = nearest(v)
        high.append(hexd(h))
        low.append(hexd(nearest(v - h)))
    print("alignas(64) constexpr double kPowerHigh[32] = {" + ", ".join(high) + "};")
    print("alignas(64) constexpr double kPowerLow[32] = {" + ", ".join(low) + "};")


if __name__ == "__main__":
    main()
