#include "editor/canvas/text_gamma.h"

#include <cmath>

namespace ktr {

const std::array<std::uint8_t, 256>& textGamma()
{
    // A plain flag: only the user-interface thread draws text.
    static std::array<std::uint8_t, 256> table;
    static bool built = false;
    if (!built) {
        for (int i = 0; i < 256; ++i) {
            table[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 0.8)));
        }
        built = true;
    }
    return table;
}

} // namespace ktr
