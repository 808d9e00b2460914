#pragma once
// Byte strings of saved states for the state tests: a little-endian builder,
// a readable stream holding given bytes, the bytes a stream received, and a
// stream that refuses writes past a limit.

#include "plugin/parameters/parameter_table.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ktr::test {

using Bytes = std::vector<std::uint8_t>;

class StateBytes {
public:
    StateBytes& int8(std::int8_t v) { return raw(&v, 1); }
    StateBytes& int16(std::int16_t v) { return raw(&v, 2); }
    StateBytes& int32(std::int32_t v) { return raw(&v, 4); }
    StateBytes& float64(double v) { return raw(&v, 8); }
    StateBytes& float64s(const std::vector<double>& values)
    {
        for (double v : values)
            float64(v);
        return *this;
    }
    const Bytes& bytes() const { return data; }
    operator const Bytes&() const { return data; }

private:
    // The test machines are little endian, like the states.
    StateBytes& raw(const void* p, std::size_t n)
    {
        const std::size_t old = data.size();
        data.resize(old + n);
        std::memcpy(data.data() + old, p, n);
        return *this;
    }
    Bytes data;
};

// A stream to read `bytes` from, positioned at the start.
class ReadStream : public Steinberg::MemoryStream {
public:
    explicit ReadStream(const Bytes& bytes)
    {
        if (!bytes.empty()) {
            Steinberg::int32 written = 0;
            write(const_cast<std::uint8_t*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()),
                  &written);
        }
        seek(0, kIBSeekSet, nullptr);
    }
};

inline Bytes contents(const Steinberg::MemoryStream& stream)
{
    const char* p = stream.getData();
    return Bytes(p, p + stream.getSize());
}

// Accepts `limit` bytes, then refuses every write.
class FullStream : public Steinberg::MemoryStream {
public:
    explicit FullStream(Steinberg::int32 limitBytes) : limit(limitBytes) {}
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        if (getSize() + numBytes > limit) {
            if (numBytesWritten != nullptr)
                *numBytesWritten = 0;
            return Steinberg::kResultFalse;
        }
        return MemoryStream::write(buffer, numBytes, numBytesWritten);
    }

private:
    Steinberg::int32 limit;
};

using Values = std::vector<double>;

inline Values defaultValues()
{
    Values v;
    for (const ParamSpec& spec : kParamSpecs)
        v.push_back(spec.defaultNormalized);
    return v;
}

// Distinct in-range values, none equal to a default, for round trips.
inline Values distinctValues()
{
    Values v;
    for (int id = 0; id < kParamCount; ++id)
        v.push_back((id + 1) / 31.0);
    return v;
}

inline Values firstValues(const Values& values, std::size_t count)
{
    return Values(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
}

inline Bytes processorState(std::int32_t version, const Values& values)
{
    return StateBytes().int32(version).float64s(values);
}

} // namespace ktr::test
