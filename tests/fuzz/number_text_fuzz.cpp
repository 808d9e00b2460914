// Typed and stored number text: parseNumber reads exactly the digits it
// claims, to the double the C library reads from the same span; the
// formatting functions print text that reads back to the value; every
// parameter's text-to-value conversion gives a value inside 0..1, and the
// text it prints for that value reads back to the same text.

#include "plugin/controller.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/number_text.h"

#include "base/source/fobject.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace Steinberg;

namespace {

// Runs each input through the number code in several ways. The bytes are parsed from three start
// positions and compared with strtod; a number parsed at the front, and the first eight bytes
// taken as a raw double, go through the formatting checks; last, the whole input is offered to
// each parameter as typed text. A broken expectation aborts through FUZZ_CHECK. The one controller
// is shared by all inputs and only asked to convert, so no input depends on an earlier one.
bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

void checkParse(std::string_view text, std::size_t start)
{
    std::size_t pos = start;
    // An arbitrary start value: if a failed parse writes to its output, the comparison below sees
    // it.
    double value = 12345.678;
    if (!ktr::parseNumber(text, pos, value)) {
        FUZZ_CHECK(pos == start && value == 12345.678, "a failed parse moved or wrote");
        return;
    }
    FUZZ_CHECK(pos > start && pos <= text.size(), "parse ended at %zu of %zu from %zu", pos, text.size(), start);
    FUZZ_CHECK(!std::isnan(value), "parse gave NaN");
    std::string span(text.substr(start, pos - start));
    for (char& c : span) {
        FUZZ_CHECK(isNumberByte(c), "parse consumed byte %d", static_cast<int>(static_cast<unsigned char>(c)));
        if (c == ',')
            c = '.';
    }
    char* end = nullptr;
    const double expected = std::strtod(span.c_str(), &end);
    // Catches a parser that takes too much: had it consumed "1e", strtod would stop after the "1".
    FUZZ_CHECK(end == span.c_str() + span.size(), "the C library stops early in \"%s\"", span.c_str());
    // Comparing bytes instead of using == also tells -0.0 from 0.0.
    FUZZ_CHECK(std::memcmp(&expected, &value, sizeof value) == 0, "\"%s\" read as %.17g, nearest is %.17g",
               span.c_str(), value, expected);
}

void checkFormat(double value)
{
    for (int decimals : {0, 1, 2, 10}) {
        const std::string text = ktr::formatFixed(value, decimals);
        FUZZ_CHECK(text.find_first_of("eEnN") == std::string::npos, "exponent or non-number in %s", text.c_str());
        std::size_t pos = 0;
        double back = 0;
        FUZZ_CHECK(ktr::parseNumber(text, pos, back) && pos == text.size(), "%s does not read back", text.c_str());
        // Products beyond a 64-bit integer print as zero; near the limit either may.
        const double scaled = std::fabs(value) * std::pow(10.0, decimals);
        // Example: 1e10 with 2 decimals scales to 1e12 and must read back near; with 10 decimals
        // it scales to 1e20 and must print as zero. Between 9.2e18 and 9.3e18 both results pass.
        // NaN and infinity count as zero.
        const bool fits = std::isfinite(value) && scaled < 9.2e18;
        const bool zero = !std::isfinite(value) || scaled > 9.3e18;
        const bool near = std::fabs(back - value) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(value) * 1e-15;
        FUZZ_CHECK(fits ? near : zero ? back == 0.0 : near || back == 0.0, "%.17g with %d decimals printed as %s", value,
                   decimals, text.c_str());
        // -0.004 with 2 decimals must print without a minus. "-0.00" would not slip past, since
        // -0.0 == 0.0 holds.
        if (back == 0.0)
            FUZZ_CHECK(text[0] != '-', "signed zero %s", text.c_str());
    }
    const std::string trimmed = ktr::formatTrimmed(value);
    FUZZ_CHECK(trimmed.empty() || trimmed.back() != '.', "trimmed text ends in a point: %s", trimmed.c_str());
    const double r = ktr::roundSignificant(value, 20.0, 20000.0);
    FUZZ_CHECK(r >= 20.0 && r <= 20000.0, "roundSignificant(%.17g) = %.17g", value, r);
}

ktr::Controller& controller()
{
    static ktr::Controller* c = [] {
        auto* made = new ktr::Controller();
        FUZZ_CHECK(made->initialize(nullptr) == kResultOk, "initialize failed");
        return made;
    }();
    return *c;
}

std::u16string textOf(const Vst::TChar* s)
{
    std::u16string t;
    for (int i = 0; i < 128 && s[i] != 0; ++i)
        t.push_back(static_cast<char16_t>(s[i]));
    return t;
}

void checkParameters(std::string_view text)
{
    // The host's text: each byte one UTF-16 unit, the rest of the 128 units zero.
    Vst::String128 typed{};
    // Stopping at 127 leaves the last unit zero as terminator. The cast through unsigned char
    // turns byte 0xE9 into 0x00E9; a signed char would extend to 0xFFE9.
    for (std::size_t i = 0; i < text.size() && i < 127; ++i)
        typed[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(text[i]));
    ktr::Controller& c = controller();
    for (int id = 0; id < ktr::kParamCount; ++id) {
        const auto tag = static_cast<Vst::ParamID>(id);
        // Outside 0..1, so a conversion that reports success without writing a value fails the
        // check below.
        Vst::ParamValue value = -7.0;
        if (c.getParamValueByString(tag, typed, value) != kResultOk)
            continue;
        FUZZ_CHECK(std::isfinite(value) && value >= 0.0 && value <= 1.0, "id %d reads the text as %g", id, value);
        Vst::String128 shown{};
        FUZZ_CHECK(c.getParamStringByValue(tag, value, shown) == kResultOk, "id %d prints nothing", id);
        Vst::ParamValue again = -7.0;
        FUZZ_CHECK(c.getParamValueByString(tag, shown, again) == kResultOk, "id %d cannot read its own text", id);
        Vst::String128 shownAgain{};
        c.getParamStringByValue(tag, again, shownAgain);
        // Texts are compared, not values, because printing rounds: value and again may differ
        // slightly and still show the same text.
        FUZZ_CHECK(textOf(shown) == textOf(shownAgain), "id %d: its text of %.17g does not read back to itself", id,
                   value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkParse(text, 0);
    // The remainder covers 0 to size, both included: with size 3, a first byte of 10 starts at 2
    // and one of 3 at the empty end.
    if (size > 0)
        checkParse(text, data[0] % (size + 1));
    checkParse(text, size + 1);  // past the end: a failure

    std::size_t pos = 0;
    double value = 0;
    if (ktr::parseNumber(text, pos, value))
        checkFormat(value);
    if (size >= 8) {
        double raw;
        // Any bit pattern can arrive here, NaN and infinities included; memcpy avoids a misaligned
        // read of data.
        std::memcpy(&raw, data, sizeof raw);
        checkFormat(raw);
    }
    checkParameters(text);
    return 0;
}
