#include "restoration/declick/level_decibels.h"

#include <array>

namespace ktr::level_decibels_detail {

namespace {

std::array<LogEntry, 1 << kTableBits> makeLogTable()
{
    std::array<LogEntry, 1 << kTableBits> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        const double centre = 1.0 + (static_cast<double>(k) + 0.5) / static_cast<double>(table.size());
        table[k].inverse = 1.0 / centre;
        table[k].log = -std::log(table[k].inverse);
    }
    return table;
}

} // namespace

// Filled when the module loads, never on a processing thread.
const std::array<LogEntry, 1 << kTableBits> kLogTable = makeLogTable();

} // namespace ktr::level_decibels_detail
