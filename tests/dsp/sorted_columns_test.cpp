#include "dsp/sorted_columns.h"

#include "dsp/sorted_replace.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ktr {
namespace {

TEST(SortedColumns, EveryColumnEndsAsReplaceSortedLeavesIt)
{
    // Whole groups of eight, partial groups and single columns; coarse values
    // give ties, and now and then a leaving value that is not in its list
    // replaces a neighbour.
    struct Case {
        std::int32_t size;
        std::int32_t columns;
    };
    for (const Case c : {Case{1, 9}, Case{2, 8}, Case{3, 17}, Case{19, 48}, Case{39, 56}, Case{39, 5},
                         Case{40, 23}}) {
        test::TestNoise noise(static_cast<std::uint64_t>(c.size * 100 + c.columns));
        const auto value = [&] { return static_cast<float>(std::round(noise.next() * 12.0) * 0.5); };
        const auto cols = static_cast<std::size_t>(c.columns);
        const auto size = static_cast<std::size_t>(c.size);
        std::vector<float> arrivals(cols * size);
        for (float& v : arrivals)
            v = value();
        // Column-wise lists and the same lists one after the other.
        std::vector<float> rows(cols * size);
        std::vector<float> lists(cols * size);
        for (std::size_t col = 0; col < cols; ++col) {
            std::vector<float> sorted(arrivals.begin() + static_cast<std::ptrdiff_t>(col * size),
                                      arrivals.begin() + static_cast<std::ptrdiff_t>((col + 1) * size));
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t k = 0; k < size; ++k) {
                rows[k * cols + col] = sorted[k];
                lists[col * size + k] = sorted[k];
            }
        }
        std::vector<float> leaving(cols), entering(cols);
        for (int step = 0; step < 400; ++step) {
            const auto slot = static_cast<std::size_t>(step) % size;
            for (std::size_t col = 0; col < cols; ++col) {
                float& arrival = arrivals[col * size + slot];
                leaving[col] = (step + static_cast<int>(col)) % 13 == 5 ? value() + 0.25f : arrival;
                entering[col] = value();
                arrival = entering[col];
                replaceSorted(lists.data() + col * size, c.size, leaving[col], entering[col]);
            }
            replaceSortedColumns(rows.data(), c.size, c.columns, leaving.data(), entering.data());
            for (std::size_t col = 0; col < cols; ++col)
                for (std::size_t k = 0; k < size; ++k)
                    ASSERT_EQ(rows[k * cols + col], lists[col * size + k])
                        << c.size << " x " << c.columns << " step " << step << " column " << col << " entry " << k;
        }
    }
}

} // namespace
} // namespace ktr
