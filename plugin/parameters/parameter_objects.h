#pragma once
// The parameter object of one row of the parameter table, as the host sees
// it: the class that prints and parses it, its title, units, range, default,
// steps and flags. The caller owns the returned reference (the edit
// controller hands it to its parameter container).

#include "plugin/parameters/parameter_table.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace ktr {

Steinberg::Vst::Parameter* createParameterObject(const ParamSpec& spec);

} // namespace ktr
