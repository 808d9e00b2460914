// ktr::Controller's own state: saving and restoring the editor state.

#include "plugin/state/controller_state.h"

#include "plugin/controller.h"
#include "plugin/parameters/parameter_table.h"
#include "plugin/state/parameter_migration.h"

#include "base/source/fstreamer.h"

#include <algorithm>

namespace ktr {

using namespace Steinberg;

namespace {

// Reads past `units` UTF-16 units, stopping at the stream's end.
void skipUnits(IBStreamer& in, std::int64_t units)
{
    char buffer[512];
    // Computed in 64 bits, because doubling a large int32 length would overflow 32 bits.
    std::int64_t remaining = units * 2;
    while (remaining > 0) {
        // A name of 300 units is 600 bytes, read as one chunk of 512 and one of 88.
        const auto chunk = static_cast<TSize>(std::min<std::int64_t>(remaining, sizeof buffer));
        if (in.readRaw(buffer, chunk) != chunk)
            return;
        remaining -= chunk;
    }
}

} // namespace

tresult PLUGIN_API Controller::getState(IBStream* state)
{
    if (state == nullptr)
        return kResultFalse;
    IBStreamer out(state, kLittleEndian);
    // Once a write fails, ok stays false and the && skips the remaining writes, so nothing is
    // written behind a gap. The order here has to match the reads in setState.
    bool ok = out.writeInt32(kControllerStateVersion);
    for (bool collapsed : sectionCollapsed)
        ok = ok && out.writeInt8(collapsed ? 1 : 0);
    ok = ok && out.writeInt32(editorHeight);
    ok = ok && out.writeInt32(static_cast<int32>(currentPresetName.size()));
    for (char16_t unit : currentPresetName)
        ok = ok && out.writeInt16(static_cast<int16>(unit));
    ok = ok && out.writeInt8(presetSnapshotValid ? 1 : 0);
    if (presetSnapshotValid)
        for (double v : presetSnapshot)
            ok = ok && out.writeDouble(v);
    return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Controller::setState(IBStream* state)
{
    if (state == nullptr)
        return kResultFalse;
    IBStreamer in(state, kLittleEndian);
    int32 version = 0;
    if (!in.readInt32(version) || version <= 0)
        return kResultOk;

    for (bool& collapsed : sectionCollapsed) {
        int8 flag = 0;
        if (in.readInt8(flag))
            collapsed = flag != 0;
    }
    int32 height = 0;
    if (in.readInt32(height))
        editorHeight = height < 1 ? 0 : std::min(height, kMaxEditorHeight);

    // Cleared before the length is read, so a state that ends or is cut off here does not leave
    // the previous project's name or a snapshot marked valid.
    currentPresetName.clear();
    presetSnapshotValid = false;
    int32 length = 0;
    if (in.readInt32(length)) {
        if (length < 0)
            return kResultOk;
        if (length <= kMaxStoredNameUnits) {
            for (int32 i = 0; i < length; ++i) {
                int16 unit = 0;
                // A stream that ends inside the name keeps the units read so far.
                if (!in.readInt16(unit))
                    break;
                currentPresetName.push_back(static_cast<char16_t>(unit));
            }
        } else {
            skipUnits(in, length);  // written in full, but never read back
        }
    }

    int8 snapshotFlag = 0;
    if (!in.readInt8(snapshotFlag) || snapshotFlag == 0)
        return kResultOk;
    // The count follows from the version, not from the stream, and never exceeds 29, which bounds
    // the writes into presetSnapshot.
    const std::int32_t expected = snapshotValueCount(version);
    std::int32_t read = 0;
    for (; read < expected; ++read) {
        double v = 0.0;
        if (!in.readDouble(v))
            break;
        presetSnapshot[read] = v;
    }
    // The access refers to presetSnapshot itself, so both migration steps change the member in
    // place.
    ArrayValueAccess snapshot(presetSnapshot);
    applyCountDefaults(expected, snapshot);  // the values older versions did not have
    // A version 5 state expects 27 values; if only 20 arrive, the snapshot stays invalid. The
    // version rules are then skipped, as they would rescale values left over from an earlier
    // state.
    presetSnapshotValid = read == expected;
    if (presetSnapshotValid)
        applyVersionRules(version, expected, snapshot);
    // The editor loads the snapshot into the parameters: only values they can hold.
    for (int id = 0; id < kParamCount; ++id)
        presetSnapshot[id] = storedNormalized(static_cast<ParamId>(id), presetSnapshot[id]);
    return kResultOk;
}

} // namespace ktr
