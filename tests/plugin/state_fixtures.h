#pragma once
// Saved processor states of every version and length, with the values a
// reader holds afterwards when it held distinctValues() before. Shared by the
// processor and the controller tests, which read the same bytes.

#include "tests/plugin/state_bytes.h"

#include "pluginterfaces/base/funknown.h"

#include <algorithm>
#include <vector>

namespace ktr::test {

struct StateCase {
    const char* name;
    Bytes bytes;
    Steinberg::tresult result;
    Values expected;  // paramValues afterwards, starting from distinctValues()
};

inline std::vector<StateCase> processorStateCases()
{
    const Values before = distinctValues();
    std::vector<StateCase> cases;

    {
        // Version 1 wrote 26 values; treble recovery, DeClick Transients and
        // the three gains were on older ranges.
        Values stored = defaultValues();
        stored.resize(26);
        stored[kParamNoiseReductionTrebleRecovery] = 0.8;
        stored[kParamDeClickTransients] = 0.1;
        stored[kParamNoiseReductionContent] = 0.75;
        stored[kParamNoiseReductionNoise] = 0.625;
        stored[kParamNoiseReductionTransients] = 1.0;
        Values expected = stored;
        expected.resize(29);
        expected[kParamNoiseReductionTrebleRecovery] = 0.4;
        expected[kParamDeClickTransients] = 0.4;
        expected[kParamNoiseReductionContent] = 0.5;
        expected[kParamNoiseReductionNoise] = 0.0;
        expected[kParamNoiseReductionTransients] = 1.0;
        expected[kParamDeClickProtect] = 0.5;
        expected[kParamDeClickExtraPrecision] = 0.0;
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"v1 with 26 values", processorState(1, stored), Steinberg::kResultOk, expected});
    }
    {
        // Version 3: only DeClick Transients is rescaled (and limited to 1).
        Values stored = distinctValues();
        Values expected = stored;
        expected[kParamDeClickTransients] = 1.0;  // 16/31 * 4
        cases.push_back({"v3 with 29 values", processorState(3, stored), Steinberg::kResultOk, expected});
    }
    {
        Values stored = defaultValues();
        cases.push_back({"v4 with 29 values", processorState(4, stored), Steinberg::kResultOk, stored});
    }
    {
        // 9 values: DeClick was not there yet; ids 10..25 keep what they were.
        Values stored = firstValues(defaultValues(), 9);
        Values expected = before;
        std::copy(stored.begin(), stored.end(), expected.begin());
        expected[kParamDeClickOn] = 0.0;
        expected[kParamDeClickProtect] = 0.5;
        expected[kParamDeClickExtraPrecision] = 0.0;
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"v4 with 9 values", processorState(4, stored), Steinberg::kResultOk, expected});
    }
    {
        // 10 values: DeClick On was read and stays as stored.
        Values stored = firstValues(defaultValues(), 10);
        Values expected = before;
        std::copy(stored.begin(), stored.end(), expected.begin());
        expected[kParamDeClickProtect] = 0.5;
        expected[kParamDeClickExtraPrecision] = 0.0;
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"v4 with 10 values", processorState(4, stored), Steinberg::kResultOk, expected});
    }
    {
        // 28 values: the low-pass did not exist and is off.
        Values stored = firstValues(distinctValues(), 28);
        Values expected = distinctValues();
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"v4 with 28 values", processorState(4, stored), Steinberg::kResultOk, expected});
    }
    {
        Values expected = before;
        expected[kParamDeClickOn] = 0.0;
        expected[kParamDeClickProtect] = 0.5;
        expected[kParamDeClickExtraPrecision] = 0.0;
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"version only", StateBytes().int32(4), Steinberg::kResultOk, expected});
    }
    {
        // A torn value is not read.
        Bytes bytes = processorState(4, firstValues(distinctValues(), 28));
        bytes.insert(bytes.end(), {1, 2, 3});
        Values expected = distinctValues();
        expected[kParamNoiseReductionLowpass] = 1.0;
        cases.push_back({"28 values and a torn one", bytes, Steinberg::kResultOk, expected});
    }
    {
        // A later version is read like the current one.
        Values stored = distinctValues();
        cases.push_back({"version 9", processorState(9, stored), Steinberg::kResultOk, stored});
    }
    cases.push_back({"2 bytes", Bytes{0x04, 0x00}, Steinberg::kResultFalse, before});
    cases.push_back({"empty", Bytes{}, Steinberg::kResultFalse, before});
    return cases;
}

} // namespace ktr::test
