#pragma once
// Migration of parameter values written by older versions of the plug-in.
//
// Older processor states, controller snapshots and preset files hold fewer
// values, or hold some values on other ranges. migrateParameterValues brings
// such a set of 29 normalized values to the current meaning, by the version
// that wrote them and by the number of values actually read:
//  - count rules (applyCountDefaults): values that were never written take
//    the defaults they had when they were added (DeClick off for states of 9
//    values or fewer, Protect 0.5, Extra Precision off, Low-pass off);
//  - version rules (applyVersionRules): Treble Recovery halved (version < 2),
//    DeClick Transients scaled by 4 (version < 4), the three noise-reduction
//    gains moved from -60..20 dB to -10..10 dB (version < 3), each only when
//    that value was read.
// Every change goes through the caller's ParameterValueAccess, so a processor
// can convert each new value into its engine settings as it is written.

#include "plugin/parameters/parameter_table.h"

#include <cstdint>

namespace ktr {

// One user's view of the 29 values: read and write one id.
class ParameterValueAccess {
public:
    virtual double value(ParamId id) const = 0;
    virtual void setValue(ParamId id, double value) = 0;

protected:
    ~ParameterValueAccess() = default;
};

// Access to a plain array of 29 values (snapshots, preset files).
class ArrayValueAccess final : public ParameterValueAccess {
public:
    explicit ArrayValueAccess(double (&v)[kParamCount]) : values(v) {}
    double value(ParamId id) const override { return values[id]; }
    void setValue(ParamId id, double v) override { values[id] = v; }

private:
    double (&values)[kParamCount];
};

// The count rules, then the version rules.
void migrateParameterValues(std::int32_t version, std::int32_t count, ParameterValueAccess& values);
void migrateParameterValues(std::int32_t version, std::int32_t count, double (&values)[kParamCount]);

void applyCountDefaults(std::int32_t count, ParameterValueAccess& values);
void applyVersionRules(std::int32_t version, std::int32_t count, ParameterValueAccess& values);

} // namespace ktr
