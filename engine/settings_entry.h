#pragma once
// SettingsEntry: one hand-over of settings to a worker thread: the whole
// record and the input position from which it holds.

#include "plugin/engine_settings.h"

#include <cstdint>

namespace ktr {

struct SettingsEntry {
    std::int64_t position = 0;
    EngineSettings settings;
};

} // namespace ktr
