/*
 * Checks the bytes a Controller writes as its editor state and what it makes of whole, older and
 * damaged ones. A state is a version, four flag bytes, a height, a counted UTF-16 name and a
 * snapshot flag, followed by the snapshot values when that flag is set. The tests move a
 * controller's members in and out of EditorState directly, so reading and writing are checked
 * apart. stateCases() pairs hand-built streams with the complete state expected after reading them
 * over previousState(), and one test runs them all.
 */
#include "plugin/controller.h"
#include "plugin/state/controller_state.h"
#include "tests/plugin/state_bytes.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace ktr::test;

// The controller's editor-state members, for comparisons.
struct EditorState {
    bool collapsed[kEditorSectionCount] = {};
    std::int32_t height = 0;
    std::u16string name;
    // setState copies the whole vector into the controller's fixed array, so it must not hold more
    // than kParamCount values. A shorter one in an expected state makes the comparison fail.
    Values snapshot = Values(kParamCount, 0.0);
    bool valid = false;

    // The doubles are compared with ==, so a NaN in a snapshot makes two states unequal even when
    // they are copies. Expected states therefore hold finite values.
    bool operator==(const EditorState&) const = default;
};

EditorState stateOf(const Controller& c)
{
    EditorState s;
    std::copy(std::begin(c.sectionCollapsed), std::end(c.sectionCollapsed), s.collapsed);
    s.height = c.editorHeight;
    s.name = c.currentPresetName;
    s.snapshot.assign(std::begin(c.presetSnapshot), std::end(c.presetSnapshot));
    s.valid = c.presetSnapshotValid;
    return s;
}

// Writes the members directly; Controller::setState, by contrast, parses a stream. Nothing is
// clamped or checked on this path.
void setState(Controller& c, const EditorState& s)
{
    std::copy(std::begin(s.collapsed), std::end(s.collapsed), c.sectionCollapsed);
    c.editorHeight = s.height;
    c.currentPresetName = s.name;
    std::copy(s.snapshot.begin(), s.snapshot.end(), c.presetSnapshot);
    c.presetSnapshotValid = s.valid;
}

// GoogleTest picks this up to print both states when a comparison fails. The name is given by its
// length only, and the four flags are indexed by hand, so a further section has to be added here.
std::ostream& operator<<(std::ostream& os, const EditorState& s)
{
    os << "{collapsed " << s.collapsed[0] << s.collapsed[1] << s.collapsed[2] << s.collapsed[3]
       << ", height " << s.height << ", name of " << s.name.size() << " units, "
       << (s.valid ? "valid" : "invalid") << " snapshot";
    for (double v : s.snapshot)
        os << ' ' << v;
    return os << '}';
}

Bytes savedState(Controller& c)
{
    MemoryStream stream;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded and
    // the bytes written so far are still returned.
    EXPECT_EQ(c.getState(&stream), kResultOk);
    return contents(stream);
}

// Header of a controller state: version, flags, height.
StateBytes header(std::int32_t version, std::int32_t height, std::int8_t flags = 0)
{
    StateBytes b;
    b.int32(version);
    // Bit i of flags becomes the byte of section i: 0b0101 gives the bytes 1, 0, 1, 0.
    for (int i = 0; i < kEditorSectionCount; ++i)
        b.int8(static_cast<std::int8_t>((flags >> i) & 1));
    b.int32(height);
    return b;
}

// A controller holding something in every member, so that what a state
// leaves alone is visible.
EditorState previousState()
{
    EditorState s;
    // Sections 1 and 3 are set and 0 and 2 are not, so a stream can be seen both setting and
    // clearing a flag. Cases whose flag bytes are all zero have to expect 1 and 3 cleared.
    s.collapsed[1] = true;
    s.collapsed[3] = true;
    s.height = 700;
    s.name = u"Old";
    s.snapshot = distinctValues();
    s.valid = true;
    return s;
}

TEST(ControllerState, FreshStateIsSeventeenBytes)
{
    IPtr<Controller> c = owned(new Controller());
    // 4 bytes of version, low byte first, 4 flags, 4 of height, 4 of name length and 1 snapshot
    // flag make 17. With that flag at 0 no values follow.
    const Bytes expected = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(savedState(*c), expected);

    IPtr<Controller> restored = owned(new Controller());
    // These differ from a fresh controller, so the comparison below shows that a zero height and
    // an empty name are applied and not skipped.
    restored->editorHeight = 300;
    restored->currentPresetName = u"Old";
    ReadStream in(expected);
    ASSERT_EQ(restored->setState(&in), kResultOk);
    EXPECT_EQ(stateOf(*restored), stateOf(*c));
}

TEST(ControllerState, WritesOneByteFlagsAndRestoresEveryMember)
{
    EditorState s;
    s.collapsed[0] = true;
    s.collapsed[2] = true;
    s.height = 612;
    s.name = u"Shellac \u00e9\u263a";
    s.snapshot = distinctValues();
    s.valid = true;

    IPtr<Controller> c = owned(new Controller());
    setState(*c, s);
    StateBytes expected = header(7, 612, 0b0101);
    // The length counts UTF-16 units, not bytes: eight for "Shellac " with its space and two for
    // the characters after it, stored in 20 bytes.
    expected.int32(10);
    for (char16_t unit : s.name)
        expected.int16(static_cast<std::int16_t>(unit));
    expected.int8(1).float64s(s.snapshot);
    const Bytes bytes = savedState(*c);
    EXPECT_EQ(bytes, expected.bytes());

    IPtr<Controller> restored = owned(new Controller());
    ReadStream in(bytes);
    ASSERT_EQ(restored->setState(&in), kResultOk);
    EXPECT_EQ(stateOf(*restored), s);
}

TEST(ControllerState, NullStreamsAndFailedWritesAreReported)
{
    IPtr<Controller> c = owned(new Controller());
    EXPECT_EQ(c->getState(nullptr), kResultFalse);
    EXPECT_EQ(c->setState(nullptr), kResultFalse);
    // Room for nothing, for the version alone, and for all but the last byte of the 17-byte state,
    // so a failure at the start, in the middle and at the very end has to be reported.
    for (int32 limit : {0, 4, 16}) {
        FullStream full(limit);
        EXPECT_EQ(c->getState(&full), kResultFalse) << limit;
    }
    c->presetSnapshotValid = true;
    // This is 17 + 224 = 241 bytes, while a state with all 29 values needs 17 + 232 = 249, so only
    // the last value does not fit.
    FullStream noRoomForSnapshot(17 + 8 * 28);
    EXPECT_EQ(c->getState(&noRoomForSnapshot), kResultFalse);
}

struct StateCase {
    const char* name;
    Bytes bytes;
    EditorState expected;  // starting from previousState()
};

std::vector<StateCase> stateCases()
{
    const EditorState before = previousState();
    std::vector<StateCase> cases;
    // The usual outcome of a stream with an empty name and no snapshot. The old snapshot values
    // stay in place and only the valid flag drops, so the cases below need not reset them.
    auto cleared = [&] {
        EditorState s = before;
        s.name.clear();
        s.valid = false;
        return s;
    };

    {
        EditorState s = cleared();
        s.collapsed[0] = true;
        s.collapsed[1] = false;
        s.collapsed[3] = false;
        // A negative height is read as 0, whereas one above the limit, as in the next case,
        // becomes kMaxEditorHeight.
        s.height = 0;
        cases.push_back({"height -5", header(7, -5, 0b0001).int32(0).int8(0), s});
    }
    {
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = kMaxEditorHeight;
        cases.push_back({"height 5000", header(7, 5000).int32(0).int8(0), s});
    }
    {
        // Version 5 held 27 snapshot values; no version rule applies.
        Values stored = firstValues(distinctValues(), 27);
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 400;
        s.snapshot = stored;
        // The 27 stored values cover ids 0 to 26; ids 27 and 28 are filled with 0.0 and 1.0. They
        // do not keep what the controller held before.
        s.snapshot.push_back(0.0);
        s.snapshot.push_back(1.0);
        s.valid = true;
        cases.push_back({"v5, 27 values", header(5, 400).int32(0).int8(1).float64s(stored), s});
    }
    {
        Values stored = firstValues(distinctValues(), 28);
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 400;
        s.snapshot = stored;
        // With 28 values stored only id 28 is left to fill, with the same 1.0 as in the version 5
        // case.
        s.snapshot.push_back(1.0);
        s.valid = true;
        cases.push_back({"v6, 28 values", header(6, 400).int32(0).int8(1).float64s(stored), s});
    }
    {
        // Version 1: the snapshot values get the version rules.
        Values stored = firstValues(defaultValues(), 26);
        // The values are chosen so that a changed one stands out: 0.5 becomes 0.25, 0.3 becomes
        // 1.0, 0.75 becomes 0.5 and 0.625 becomes 0.0. The last of the five is 0.0 before and
        // after.
        stored[kParamNoiseReductionTrebleRecovery] = 0.5;
        stored[kParamDeClickTransients] = 0.3;
        stored[kParamNoiseReductionContent] = 0.75;
        stored[kParamNoiseReductionNoise] = 0.625;
        stored[kParamNoiseReductionTransients] = 0.0;
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 300;
        s.name = u"AB";
        s.snapshot = stored;
        s.snapshot[kParamNoiseReductionTrebleRecovery] = 0.25;
        s.snapshot[kParamDeClickTransients] = 1.0;
        s.snapshot[kParamNoiseReductionContent] = 0.5;
        s.snapshot[kParamNoiseReductionNoise] = 0.0;
        s.snapshot[kParamNoiseReductionTransients] = 0.0;
        // Version 1 stores 26 values, so ids 26, 27 and 28 are filled here, which brings the
        // snapshot to 29.
        s.snapshot.insert(s.snapshot.end(), {0.5, 0.0, 1.0});
        s.valid = true;
        cases.push_back({"v1, 26 values",
                         header(1, 300).int32(2).int16('A').int16('B').int8(1).float64s(stored), s});
    }
    {
        // A snapshot cut short is not valid; the values read are kept.
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 300;
        s.snapshot = before.snapshot;
        // Ids 0 to 9 take the stream's 0.125 and ids 10 to 28 keep the previous values, with no
        // defaults filled in. The state stays invalid although its flag byte is 1.
        for (int id = 0; id < 10; ++id)
            s.snapshot[id] = 0.125;
        cases.push_back({"v7, 10 of 29 values",
                         header(7, 300).int32(0).int8(1).float64s(Values(10, 0.125)), s});
    }
    {
        // Any non-zero flag byte counts as set.
        StateBytes b;
        // Written byte by byte because header() can only produce flag bytes of 0 and 1.
        b.int32(7).int8(2).int8(0).int8(-1).int8(0).int32(200).int32(0).int8(0);
        EditorState s = cleared();
        s.collapsed[0] = true;
        s.collapsed[1] = false;
        s.collapsed[2] = true;
        s.collapsed[3] = false;
        s.height = 200;
        cases.push_back({"flag bytes 2 and -1", b, s});
    }
    {
        // Only two flags: the rest of the flags and the height are kept.
        EditorState s = cleared();
        s.collapsed[0] = true;
        s.collapsed[1] = false;
        // The stream ends after six bytes, so section 3 stays set and the height stays 700. The
        // name and the valid flag are cleared all the same, although the stream never reaches
        // them.
        cases.push_back({"two flags only", StateBytes().int32(7).int8(1).int8(0), s});
    }
    {
        // A name of 255 units is the longest read back.
        StateBytes b = header(7, 500);
        b.int32(255);
        for (int i = 0; i < 255; ++i)
            b.int16('x');
        b.int8(0);
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 500;
        s.name = std::u16string(255, u'x');
        cases.push_back({"name of 255 units", b, s});
    }
    {
        // A longer name is skipped and the snapshot after it still read.
        StateBytes b = header(7, 500);
        // All 600 bytes of the name have to be passed over, or the snapshot flag and values would
        // be read from the wrong place. The name ends up empty, not cut to 255 units.
        b.int32(300);
        for (int i = 0; i < 300; ++i)
            b.int16('y');
        b.int8(1).float64s(defaultValues());
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 500;
        s.snapshot = defaultValues();
        s.valid = true;
        cases.push_back({"name of 300 units", b, s});
    }
    {
        // A huge length in a short stream ends at the stream's end.
        StateBytes b = header(7, 500);
        // The 'z' and the final byte 1 both count as part of the name. That byte is therefore not
        // taken for a snapshot flag, and the state ends invalid with an empty name.
        b.int32(0x7fffffff).int16('z').int8(1);
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 500;
        cases.push_back({"name length 2^31 - 1", b, s});
    }
    {
        // A negative length ends the state, although a snapshot follows.
        StateBytes b = header(7, 500);
        b.int32(-1).int8(1).float64s(defaultValues());
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 500;
        cases.push_back({"negative name length", b, s});
    }
    {
        // A name cut short keeps the units read.
        StateBytes b = header(7, 500);
        // Five units are promised and two are there. The stream ends before a snapshot flag, so
        // the snapshot is not valid.
        b.int32(5).int16('a').int16('b');
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 500;
        s.name = u"ab";
        cases.push_back({"name cut short", b, s});
    }
    {
        // A version above 7 reads like version 7.
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 400;
        s.snapshot = distinctValues();
        s.valid = true;
        cases.push_back({"version 1000", header(1000, 400).int32(0).int8(1).float64s(distinctValues()), s});
    }
    {
        // The snapshot holds only what the parameters can hold.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // NaN and both infinities give way to the parameter's default, so +infinity is not clamped
        // to 1.0. Finite values are clamped: 2.0 becomes 1.0, -0.5 becomes 0.0, and 0.25 stays.
        // The snapshot still counts as valid.
        Values stored(kParamCount, nan);
        stored[1] = inf;
        stored[2] = -inf;
        stored[3] = 2.0;
        stored[4] = -0.5;
        stored[5] = 0.25;
        EditorState s = cleared();
        s.collapsed[1] = s.collapsed[3] = false;
        s.height = 400;
        s.snapshot = defaultValues();
        s.snapshot[3] = 1.0;
        s.snapshot[4] = 0.0;
        s.snapshot[5] = 0.25;
        s.valid = true;
        cases.push_back({"non-finite and out-of-range snapshot", header(7, 400).int32(0).int8(1).float64s(stored), s});
    }
    // Versions that cannot be read or are not positive change nothing.
    cases.push_back({"version 0", header(0, 100).int32(0).int8(0), before});
    cases.push_back({"version -3", header(-3, 100).int32(0).int8(0), before});
    // Two bytes are too few for the version. Unlike a stream that ends after its version, this one
    // leaves even the name and the valid flag alone.
    cases.push_back({"2 bytes", Bytes{7, 0}, before});
    cases.push_back({"empty", Bytes{}, before});
    return cases;
}

TEST(ControllerState, ReadsEveryVersionAndDamagedState)
{
    for (const StateCase& c : stateCases()) {
        IPtr<Controller> controller = owned(new Controller());
        setState(*controller, previousState());
        ReadStream in(c.bytes);
        // Damage is not reported as an error: even the empty stream returns kResultOk, and only a
        // null stream is refused. EXPECT_EQ lets the remaining cases run after a failure.
        EXPECT_EQ(controller->setState(&in), kResultOk) << c.name;
        EXPECT_EQ(stateOf(*controller), c.expected) << c.name;
    }
}

TEST(ControllerState, SnapshotCountFollowsTheVersion)
{
    // Versions 1 to 4 hold 26 values, each of 5, 6 and 7 adds one, and later versions stay at 29.
    // The streams in stateCases() rely on these counts.
    EXPECT_EQ(snapshotValueCount(1), 26);
    EXPECT_EQ(snapshotValueCount(4), 26);
    EXPECT_EQ(snapshotValueCount(5), 27);
    EXPECT_EQ(snapshotValueCount(6), 28);
    EXPECT_EQ(snapshotValueCount(7), 29);
    EXPECT_EQ(snapshotValueCount(12), 29);
}

} // namespace
} // namespace ktr
