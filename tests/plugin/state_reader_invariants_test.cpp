// The state readers take bytes from outside: whatever a project holds, a read
// either fails and changes nothing, or leaves values the plug-in can hold,
// which save and read back to the same bytes. The byte strings are derived
// from valid states by deterministic damage (cut, flipped, overwritten,
// random), so that every reader path is reached.

#include "plugin/controller.h"
#include "plugin/processor.h"
#include "plugin/state/controller_state.h"
#include "tests/plugin/state_bytes.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace ktr::test;

struct Damage {
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Case `index` of a family of damaged states built from `valid`.
Bytes damaged(const Bytes& valid, int index)
{
    Damage d{static_cast<std::uint64_t>(index) * 7919u + 17u};
    Bytes b = valid;
    switch (index % 5) {
    case 0:  // cut short
        b.assign(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(d.next() % (valid.size() + 1)));
        break;
    case 1:  // bits flipped
        for (int k = 0; k < 1 + index % 7; ++k)
            b[d.next() % b.size()] ^= static_cast<std::uint8_t>(1u << (d.next() % 8));
        break;
    case 2:  // one 8-byte value overwritten by special doubles or garbage
        for (int k = 0; k < 1 + index % 4; ++k) {
            const std::size_t at = d.next() % b.size();
            const std::uint8_t fill[] = {0xFF, 0x7F, 0xF0, 0x00, 0x80, 0x3F};
            for (std::size_t j = at; j < std::min(b.size(), at + 8); ++j)
                b[j] = fill[(d.next() + j) % std::size(fill)];
        }
        break;
    case 3:  // random bytes after a valid header
        for (std::size_t j = 4; j < b.size(); ++j)
            b[j] = static_cast<std::uint8_t>(d.next());
        break;
    default:  // random bytes of random length
        b.clear();
        for (std::uint32_t n = d.next() % 300; n > 0; --n)
            b.push_back(static_cast<std::uint8_t>(d.next()));
        break;
    }
    return b;
}

// A controller state with something in every field (little endian, like
// the test machines).
Bytes fullControllerState()
{
    Bytes b;
    auto put = [&b](const auto& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        for (std::size_t i = 0; i < sizeof value; ++i)
            b.push_back(bytes[i]);
    };
    put(std::int32_t{7});
    for (std::int8_t flag : {1, 0, 1, 0})
        put(flag);
    put(std::int32_t{640});
    put(std::int32_t{3});
    for (char16_t unit : u"Abc")
        if (unit != 0)
            put(static_cast<std::int16_t>(unit));
    put(std::int8_t{1});
    for (double v : distinctValues())
        put(v);
    return b;
}

bool holdable(double v)
{
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

Bytes processorBytes(Processor& p)
{
    MemoryStream stream;
    EXPECT_EQ(p.getState(&stream), kResultOk);
    return contents(stream);
}

Bytes controllerBytes(Controller& c)
{
    MemoryStream stream;
    EXPECT_EQ(c.getState(&stream), kResultOk);
    return contents(stream);
}

TEST(StateReaders, AProcessorStateReadEitherFailsOrReadsBackToTheSameBytes)
{
    const Bytes valid = processorState(4, distinctValues());
    for (int index = 0; index < 3000; ++index) {
        const Bytes input = damaged(valid, index);
        IPtr<Processor> p = owned(new Processor());
        const Bytes before = processorBytes(*p);
        ReadStream in(input);
        const tresult result = p->setState(&in);
        const Bytes saved = processorBytes(*p);
        if (result != kResultOk) {
            ASSERT_EQ(saved, before) << "case " << index;
            continue;
        }
        for (int id = 0; id < kParamCount; ++id)
            ASSERT_TRUE(holdable(p->normalizedValues()[id])) << "case " << index << " id " << id;
        IPtr<Processor> again = owned(new Processor());
        ReadStream back(saved);
        ASSERT_EQ(again->setState(&back), kResultOk) << "case " << index;
        ASSERT_EQ(processorBytes(*again), saved) << "case " << index;

        // The controller reads the same bytes into values it can hold.
        IPtr<Controller> c = owned(new Controller());
        ASSERT_EQ(c->initialize(nullptr), kResultOk);
        ReadStream component(input);
        ASSERT_EQ(c->setComponentState(&component), kResultOk) << "case " << index;
        for (int id = 0; id < kParamCount; ++id)
            ASSERT_TRUE(holdable(c->getParamNormalized(static_cast<Vst::ParamID>(id))))
                << "case " << index << " id " << id;
        c->terminate();
    }
}

TEST(StateReaders, AControllerStateReadLeavesWhatItSavesAndReadsBackAgain)
{
    const Bytes valid = fullControllerState();
    for (int index = 0; index < 3000; ++index) {
        const Bytes input = damaged(valid, index);
        IPtr<Controller> c = owned(new Controller());
        ReadStream in(input);
        ASSERT_EQ(c->setState(&in), kResultOk) << "case " << index;
        for (double v : c->presetSnapshot)
            ASSERT_TRUE(holdable(v)) << "case " << index;
        ASSERT_GE(c->editorHeight, 0);
        ASSERT_LE(c->editorHeight, kMaxEditorHeight);
        ASSERT_LE(c->currentPresetName.size(), static_cast<std::size_t>(kMaxStoredNameUnits));

        const Bytes saved = controllerBytes(*c);
        IPtr<Controller> again = owned(new Controller());
        ReadStream back(saved);
        ASSERT_EQ(again->setState(&back), kResultOk) << "case " << index;
        ASSERT_EQ(controllerBytes(*again), saved) << "case " << index;
    }
}

} // namespace
} // namespace ktr
