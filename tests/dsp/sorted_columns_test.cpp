#include "dsp/sorted_columns.h"

#include "dsp/sorted_replace.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>
#include <vector>

namespace ktr {
namespace {

// Runs 400 replacements on `columns` column-wise lists of `size` values
// drawn by value(), now and then with a leaving value drawn by stray() (one
// that need not be in its list), and checks every entry against
// replaceSorted on the same lists. With held, every leaving value is in its
// list and the replacements go through replaceHeldSortedColumns until it
// reports an entering NaN or -0 (checked), then through
// replaceSortedColumns, as a caller of the held form does. A stride above
// columns puts the rows that far apart; the values between stay untouched.
template <typename Value, typename Stray>
void expectColumnsMatchReplaceSorted(std::int32_t size, std::int32_t columns, Value value, Stray stray,
                                     bool held = false, std::int32_t stride = 0)
{
    const auto cols = static_cast<std::size_t>(columns);
    const auto length = static_cast<std::size_t>(size);
    const bool strided = stride > columns;
    const auto step = static_cast<std::size_t>(strided ? stride : columns);
    constexpr float kUntouched = 12345.0f;
    std::vector<float> arrivals(cols * length);
    for (float& v : arrivals)
        v = value();
    // Column-wise lists and the same lists one after the other.
    std::vector<float> rows(step * length, kUntouched);
    std::vector<float> lists(cols * length);
    for (std::size_t col = 0; col < cols; ++col) {
        std::vector<float> sorted(arrivals.begin() + static_cast<std::ptrdiff_t>(col * length),
                                  arrivals.begin() + static_cast<std::ptrdiff_t>((col + 1) * length));
        std::sort(sorted.begin(), sorted.end(), [](float x, float y) { return x < y || (x != x && y == y); });
        for (std::size_t k = 0; k < length; ++k) {
            rows[k * step + col] = sorted[k];
            lists[col * length + k] = sorted[k];
        }
    }
    std::vector<float> leaving(cols), entering(cols);
    for (int replacement = 0; replacement < 400; ++replacement) {
        const auto slot = static_cast<std::size_t>(replacement) % length;
        for (std::size_t col = 0; col < cols; ++col) {
            float& arrival = arrivals[col * length + slot];
            leaving[col] = !held && (replacement + static_cast<int>(col)) % 13 == 5 ? stray() : arrival;
            entering[col] = value();
            arrival = entering[col];
            replaceSorted(lists.data() + col * length, size, leaving[col], entering[col]);
        }
        if (held) {
            const bool plain = std::none_of(entering.begin(), entering.end(), [](float v) {
                return v != v || (v == 0.0f && std::signbit(v));
            });
            held = strided ? replaceHeldSortedColumns(rows.data(), size, columns, stride, leaving.data(),
                                                      entering.data())
                           : replaceHeldSortedColumns(rows.data(), size, columns, leaving.data(),
                                                      entering.data());
            ASSERT_EQ(held, plain) << size << " x " << columns << " step " << replacement;
        } else if (strided) {
            replaceSortedColumns(rows.data(), size, columns, stride, leaving.data(), entering.data());
        } else {
            replaceSortedColumns(rows.data(), size, columns, leaving.data(), entering.data());
        }
        for (std::size_t col = 0; col < cols; ++col)
            for (std::size_t k = 0; k < length; ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(rows[k * step + col]),
                          std::bit_cast<std::uint32_t>(lists[col * length + k]))
                    << size << " x " << columns << " step " << replacement << " column " << col << " entry "
                    << k;
    }
    for (std::size_t k = 0; k < length; ++k)
        for (std::size_t col = cols; col < step; ++col)
            ASSERT_EQ(rows[k * step + col], kUntouched) << "stride " << stride << " entry " << k;
}

TEST(SortedColumns, EveryColumnEndsAsReplaceSortedLeavesIt)
{
    // Whole groups of eight, partial groups, single columns and more columns
    // than one pass takes at a time, some with rows further apart; coarse
    // values give ties, and now and then a leaving value that is not in its
    // list replaces a neighbour.
    struct Case {
        std::int32_t size;
        std::int32_t columns;
        std::int32_t stride = 0;
    };
    for (const Case c : {Case{1, 9}, Case{2, 8}, Case{3, 17}, Case{19, 48}, Case{39, 56}, Case{39, 5},
                         Case{40, 23}, Case{39, 130}, Case{39, 56, 64}, Case{3, 17, 20}}) {
        test::TestNoise noise(static_cast<std::uint64_t>(c.size * 100 + c.columns));
        const auto value = [&] { return static_cast<float>(std::round(noise.next() * 12.0) * 0.5); };
        expectColumnsMatchReplaceSorted(
            c.size, c.columns, value, [&] { return value() + 0.25f; }, false, c.stride);
    }
}

TEST(SortedColumns, HeldListsEndAsReplaceSortedLeavesThem)
{
    // Ties, then values at the edges of the range (no NaN, no -0), then
    // those two among them: the held form hands over to the counting one.
    struct Case {
        std::int32_t size;
        std::int32_t columns;
        std::int32_t stride = 0;
    };
    for (const Case c : {Case{1, 9}, Case{2, 8}, Case{3, 17}, Case{4, 8}, Case{19, 48}, Case{39, 56},
                         Case{39, 5}, Case{40, 23}, Case{39, 130}, Case{39, 56, 64}, Case{3, 17, 20}}) {
        test::TestNoise noise(static_cast<std::uint64_t>(c.size * 100 + c.columns));
        // + 0 turns a rounded -0 into +0.
        const auto value = [&] { return static_cast<float>(std::round(noise.next() * 12.0) * 0.5) + 0.0f; };
        expectColumnsMatchReplaceSorted(c.size, c.columns, value, value, true, c.stride);
    }
    const float edges[] = {-std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::max(),
                           -0x1p-126f,
                           -std::numeric_limits<float>::denorm_min(),
                           0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           0x1p-126f,
                           1.0f,
                           std::nextafter(1.0f, 2.0f),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::infinity(),
                           -0.0f,
                           std::numeric_limits<float>::quiet_NaN()};
    for (const std::size_t kinds : {std::size(edges) - 2, std::size(edges)}) {
        test::TestNoise noise(static_cast<std::uint64_t>(kinds));
        const auto value = [&] {
            const double at = (noise.next() * 0.5 + 0.5) * static_cast<double>(kinds);
            return edges[std::min(kinds - 1, static_cast<std::size_t>(at))];
        };
        expectColumnsMatchReplaceSorted(19, 24, value, value, true);
    }
}

TEST(SortedColumns, ZerosDenormalsInfinitiesAndNaNKeepTheirPlaces)
{
    // Values at and next to the edges of the normal range, both zeros,
    // infinities and NaN, as entering, leaving and listed values.
    const float specials[] = {-std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::max(),
                              -1.0f,
                              -0x1p-125f,
                              -0x1p-126f,
                              -std::numeric_limits<float>::denorm_min(),
                              -0.0f,
                              0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              0x1p-126f,
                              0x1p-125f,
                              std::nextafter(0x1p-125f, 1.0f),
                              1.0f,
                              std::nextafter(1.0f, 2.0f),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    const auto count = static_cast<double>(std::size(specials));
    for (const bool withNaN : {false, true}) {
        test::TestNoise noise(withNaN ? 7u : 11u);
        const double kinds = withNaN ? count : count - 1.0;
        const auto value = [&] {
            const auto pick = static_cast<std::size_t>(std::min(kinds - 1.0, (noise.next() * 0.5 + 0.5) * kinds));
            return specials[pick];
        };
        expectColumnsMatchReplaceSorted(19, 24, value, value);
    }
}

} // namespace
} // namespace ktr
