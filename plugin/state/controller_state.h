#pragma once
// The controller state: the editor's persistent state as the host saves it
// with the project (ktr::Controller::getState / setState).
//
// Little endian: int32 version (kControllerStateVersion), four one-byte
// section flags, int32 editor height, int32 n and n UTF-16 units of the
// current preset name, a one-byte snapshot flag and, when it is 1, the
// snapshot values in ParamId order (29 today; older versions wrote fewer, see
// snapshotValueCount). A fresh controller writes 17 bytes.
//
// Reading keeps what cannot be read: a missing flag or height keeps its old
// value; the name and the snapshot start empty and invalid. Heights are
// limited to 0 (none) .. 4000. A name longer than 255 units is skipped, a
// negative length ends the state. Snapshot values are kept as the
// parameters can hold them: a non-finite value becomes the default, the rest
// is clamped to 0..1. A version above 7 is read like version 7 (29 snapshot
// values); a version that cannot be read or is not positive changes nothing.

#include <cstdint>

namespace ktr {

constexpr std::int32_t kControllerStateVersion = 7;
constexpr std::int32_t kMaxEditorHeight = 4000;
constexpr std::int32_t kMaxStoredNameUnits = 255;

// Snapshot values a controller state of this version holds.
constexpr std::int32_t snapshotValueCount(std::int32_t version)
{
    return version <= 4 ? 26 : version == 5 ? 27 : version == 6 ? 28 : 29;
}

} // namespace ktr
