#pragma once
// The training dump hook of the DeClick stage. It exists only in builds that
// define KTR_TRAINING_DUMP (the declick_feature_dump tool's own copy of the
// stage); the product and its tests never contain it.
//
//   DeClickEventRecord   one model-path event: its span, kind, the 34-value
//                        event vector as it reaches the event model, whether
//                        the model is consulted, the score and the decision
//   DeClickBandRecord    one band decision of the band-wise repair: the span
//                        [a, b) of the trial repair, band, decision mode, the
//                        44-value band vector, both models' scores, the rule
//                        decision and the one the model path took
//   TrainingDumpHook     plain function pointers with one context; each is
//                        called with the stage (so that the receiver can read
//                        the present processed ring, the trial repair in
//                        interpolated + excitation and the window sizes) and
//                        returns -1 to keep the stage's decision, or 0 / 1 to
//                        put its own in place (the permissive first round)
//
// A null function is never called. Nothing here allocates; the receiver is
// the tool's, off any real-time thread.

#include <cstdint>

namespace ktr {

struct DeClicker;

struct DeClickEventRecord {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t kind = 0;
    bool consulted = false;
    double score = 0.0;
    bool accepted = true;
    const float* vector = nullptr;  // 34 values
};

struct DeClickBandRecord {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t band = 0;
    std::int32_t mode = 0;
    double bandScore = 0.0;
    double lowBandScore = 0.0;
    bool rule = false;
    bool replaced = false;
    const float* vector = nullptr;  // 44 values
};

struct TrainingDumpHook {
    void* context = nullptr;
    std::int32_t (*onEvent)(void* context, const DeClicker& stage, const DeClickEventRecord& record) = nullptr;
    std::int32_t (*onBand)(void* context, const DeClicker& stage, const DeClickBandRecord& record) = nullptr;
    // The span of the band-wise repair now deciding (set by the stage).
    std::int64_t spanStart = 0;
    std::int64_t spanEnd = 0;
};

} // namespace ktr
