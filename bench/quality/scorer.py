"""Scores one processed file against the clean excerpt and the damaged input it came from.

All figures are in dB and computed in float64:
- waveform SNR of the processed and of the damaged signal against the clean one,
  full band and per octave band (from the spectrum of the whole file);
- the same on STFT magnitudes, blind to phase (a high-pass that shifts bass phase
  is judged by what it leaves, not by where the phase went);
- clicks: the error energy left inside the click windows, the count of the
  audible clicks still audible (error peak well above the high-passed level
  around it) and, apart, the clicks that only stand out after processing;
- noise: attenuation in noise-dominated frames and log-spectral distance on
  signal-dominated frames and bins, both from the ground truth of the added noise.

Before any of that, `alignment` checks by cross-correlation that the processed
signal lines up with its input sample for sample; a render that does not is
reported as misaligned and gets no scores.
"""

import math

import numpy as np
from scipy import signal

# Octave bands by their lower edge in Hz; the first starts at 0, the last runs to Nyquist.
BAND_EDGES = [0.0, 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0]
BAND_NAMES = ["<63", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k+"]

# A click counts as audible when its error peak stands this far above the
# high-passed level of its surroundings, and above an absolute floor.
AUDIBLE_MARGIN_DB = 12.0
AUDIBLE_FLOOR_DBFS = -70.0
AUDIBLE_HIGHPASS_HZ = 1000.0

# Noise scoring: a frame is noise-dominated when the clean signal lies at least
# this far below the added noise, signal-dominated when it lies this far above.
DOMINANCE_DB = 10.0


def as_matrix(x):
    x = np.asarray(x, dtype=np.float64)
    return x[:, None] if x.ndim == 1 else x


def ratio_db(num, den):
    if den <= 0.0:
        return math.inf if num > 0.0 else math.nan
    if num <= 0.0:
        return -math.inf
    return 10.0 * math.log10(num / den)


def snr_db(reference, test):
    """Waveform SNR of test against reference; +inf when they are identical."""
    reference, test = as_matrix(reference), as_matrix(test)
    return ratio_db(float(np.sum(reference**2)), float(np.sum((test - reference) ** 2)))


def band_energies(x, rate):
    """Energy per octave band of a whole signal (all channels summed), from its spectrum."""
    x = as_matrix(x)
    spectrum = np.fft.rfft(x, axis=0)
    power = np.sum(np.abs(spectrum) ** 2, axis=1)
    freqs = np.fft.rfftfreq(x.shape[0], 1.0 / rate)
    out = []
    for i, lo in enumerate(BAND_EDGES):
        hi = BAND_EDGES[i + 1] if i + 1 < len(BAND_EDGES) else math.inf
        out.append(float(np.sum(power[(freqs >= lo) & (freqs < hi)])))
    return out


def band_snr_db(reference, test, rate):
    """SNR per octave band, None for a band the file does not reach."""
    ref = band_energies(reference, rate)
    err = band_energies(as_matrix(test) - as_matrix(reference), rate)
    return {name: (ratio_db(r, e) if r > 0.0 else None) for name, r, e in zip(BAND_NAMES, ref, err)}


def stft_size(rate):
    """About 46 ms frames: 2048 points at 44.1 and 48 kHz, 4096 at 96 kHz."""
    return 1 << int(round(math.log2(0.0464 * rate)))


def stft(x, rate):
    """Complex STFT of one channel, bins x frames, periodic Hann window, hop of a quarter frame."""
    n = stft_size(rate)
    _, _, z = signal.stft(np.asarray(x, dtype=np.float64), nperseg=n, noverlap=3 * n // 4, window="hann",
                          boundary=None, padded=False)
    return z


def magnitude_snr_db(reference, test, rate):
    reference, test = as_matrix(reference), as_matrix(test)
    num = den = 0.0
    for ch in range(reference.shape[1]):
        c = np.abs(stft(reference[:, ch], rate))
        p = np.abs(stft(test[:, ch], rate))
        num += float(np.sum(c**2))
        den += float(np.sum((p - c) ** 2))
    return ratio_db(num, den)


def highpass(x, rate, freq):
    sos = signal.butter(4, freq, btype="highpass", fs=rate, output="sos")
    return signal.sosfiltfilt(sos, as_matrix(x), axis=0)


def alignment(source, processed, rate, max_lag=None):
    """Lag (samples) at which processed best matches the signal it was made from.

    Both are high-passed at 2 kHz with a zero-phase filter first, so a filter
    that shifts bass phase does not move the peak. ok is set when the peak sits
    at lag 0 and the normalized correlation there is clearly above chance.
    """
    source, processed = as_matrix(source), as_matrix(processed)
    if source.shape != processed.shape:
        return {"ok": False, "lag": None, "correlation": 0.0, "reason": "length or channel count differs"}
    if max_lag is None:
        max_lag = int(0.05 * rate)
    a = highpass(source, rate, 2000.0)
    b = highpass(processed, rate, 2000.0)
    n = a.shape[0]
    size = 1 << int(math.ceil(math.log2(2 * n)))
    cross = np.zeros(size)
    for c in range(a.shape[1]):
        cross += np.fft.irfft(np.conj(np.fft.rfft(a[:, c], size)) * np.fft.rfft(b[:, c], size), size)
    lags = np.concatenate([np.arange(0, max_lag + 1), np.arange(-max_lag, 0)])
    values = cross[lags % size]
    best = int(np.argmax(values))
    norm = math.sqrt(float(np.sum(a**2)) * float(np.sum(b**2)))
    corr = float(values[best] / norm) if norm > 0.0 else 0.0
    lag = int(lags[best])
    ok = lag == 0 and corr >= 0.05
    reason = "" if ok else (f"best match at lag {lag}" if lag != 0 else "no correlation with the input")
    return {"ok": ok, "lag": lag, "correlation": round(corr, 6), "reason": reason}


def click_windows(events, frames, channels, rate, before_ms, after_ms):
    mask = np.zeros((frames, channels), dtype=bool)
    pre = int(round(before_ms * rate / 1000.0))
    post = int(round(after_ms * rate / 1000.0))
    for e in events:
        s = max(0, e["start"] - pre)
        t = min(frames, e["start"] + e["length"] + post)
        mask[s:t, e["channel"]] = True
    return mask


def audible_clicks(events, clean, test, rate):
    """How many of the clicks stand out in test (the error of test against clean)."""
    return sum(audible_flags(events, clean, test, rate))


def audible_flags(events, clean, test, rate):
    """Per click, whether it stands out in test (the error of test against clean)."""
    clean, test = as_matrix(clean), as_matrix(test)
    err_hp = highpass(test - clean, rate, AUDIBLE_HIGHPASS_HZ)
    sig_hp = highpass(test, rate, AUDIBLE_HIGHPASS_HZ)
    frames = clean.shape[0]
    pre, post = int(0.002 * rate), int(0.005 * rate)
    around = int(0.010 * rate)
    floor = 10.0 ** (AUDIBLE_FLOOR_DBFS / 20.0)
    margin = 10.0 ** (AUDIBLE_MARGIN_DB / 20.0)
    flags = []
    for e in events:
        c, s0, s1 = e["channel"], e["start"], e["start"] + e["length"]
        w0, w1 = max(0, s0 - pre), min(frames, s1 + post)
        peak = float(np.max(np.abs(err_hp[w0:w1, c])))
        # The level around the click, without the click window itself.
        l0, l1 = max(0, w0 - around), min(frames, w1 + around)
        ctx = np.concatenate([sig_hp[l0:w0, c], sig_hp[w1:l1, c]])
        level = math.sqrt(float(np.mean(ctx**2))) if ctx.size else 0.0
        flags.append(peak > floor and peak > margin * level)
    return flags


def click_scores(truth, clean, damaged, processed, rate, reference=None):
    events = truth["clicks"]["events"]
    clean, damaged, processed = as_matrix(clean), as_matrix(damaged), as_matrix(processed)
    reference = clean if reference is None else as_matrix(reference)
    mask = click_windows(events, clean.shape[0], clean.shape[1], rate, 1.0, 1.0)
    before = float(np.sum(((damaged - clean) ** 2)[mask]))
    after = float(np.sum(((processed - reference) ** 2)[mask]))
    was = audible_flags(events, clean, damaged, rate)
    now = audible_flags(events, reference, processed, rate)
    audible_before = sum(was)
    # Left: audible before and still audible. A click that only stands out after
    # processing (its surroundings got quieter, or a stage added an error there)
    # is harm, counted apart, so the share left stays a share of the same clicks.
    audible_after = sum(a and b for a, b in zip(was, now))
    return {
        "clicks": len(events),
        "click_residual_db": ratio_db(after, before) if before > 0.0 else None,
        "audible_before": audible_before,
        "audible_after": audible_after,
        "audible_new": sum(b and not a for a, b in zip(was, now)),
        "audible_left_percent": (100.0 * audible_after / audible_before) if audible_before else None,
    }


def noise_scores(clean, damaged, processed, rate):
    """Attenuation on noise-dominated frames, log-spectral distance on signal-dominated cells."""
    clean, damaged, processed = as_matrix(clean), as_matrix(damaged), as_matrix(processed)
    factor = 10.0 ** (DOMINANCE_DB / 10.0)
    eps = 1e-12
    noise_frames = signal_frames = 0
    damaged_energy = processed_energy = 0.0
    lsd_before, lsd_after = [], []
    for ch in range(clean.shape[1]):
        pc = np.abs(stft(clean[:, ch], rate)) ** 2
        pn = np.abs(stft(damaged[:, ch] - clean[:, ch], rate)) ** 2
        pd = np.abs(stft(damaged[:, ch], rate)) ** 2
        pp = np.abs(stft(processed[:, ch], rate)) ** 2
        ec, en = pc.sum(axis=0), pn.sum(axis=0)
        quiet = ec * factor <= en
        loud = ec >= factor * en
        noise_frames += int(quiet.sum())
        signal_frames += int(loud.sum())
        damaged_energy += float(pd[:, quiet].sum())
        processed_energy += float(pp[:, quiet].sum())
        # Signal-dominated bins: the clean power stands DOMINANCE_DB above the mean noise power of that bin.
        cells = pc >= factor * pn.mean(axis=1, keepdims=True)
        ref = 10.0 * np.log10(pc + eps)
        for q, out in ((pd, lsd_before), (pp, lsd_after)):
            diff = (10.0 * np.log10(q + eps) - ref) ** 2
            for f in np.nonzero(loud)[0]:
                sel = cells[:, f]
                if sel.any():
                    out.append(math.sqrt(float(diff[sel, f].mean())))
    return {
        "noise_frames": noise_frames,
        "signal_frames": signal_frames,
        "noise_attenuation_db": ratio_db(damaged_energy, processed_energy) if noise_frames else None,
        "lsd_before_db": float(np.mean(lsd_before)) if lsd_before else None,
        "lsd_after_db": float(np.mean(lsd_after)) if lsd_after else None,
    }


def derumble_reference(x, rate):
    """x through two cascaded 40 Hz high-pass biquads (cookbook design, Q = 1/sqrt 2)."""
    w = 2.0 * math.pi * 40.0 / rate
    alpha = math.sin(w) / (2.0 * 0.7071067811865476)
    cw = math.cos(w)
    b = np.array([(1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0])
    a = np.array([1.0 + alpha, -2.0 * cw, 1.0 - alpha])
    y = as_matrix(x)
    for _ in range(2):
        y = signal.lfilter(b / a[0], a / a[0], y, axis=0)
    return y


def score(truth, clean, damaged, processed, rate, reference=None):
    """Every figure for one processed file, or only the alignment verdict when it is misaligned.

    reference is what the waveform figures after processing compare with (the
    clean signal unless the system applies a known linear filter to everything);
    the figures before processing and the magnitude and noise figures always
    use the clean signal.
    """
    clean, damaged, processed = as_matrix(clean), as_matrix(damaged), as_matrix(processed)
    reference = clean if reference is None else as_matrix(reference)
    result = {"exact": bool(processed.shape == damaged.shape and np.array_equal(processed, damaged))}
    result["alignment"] = alignment(damaged, processed, rate)
    if not result["alignment"]["ok"]:
        result["scored"] = False
        return result
    result["scored"] = True
    result["snr_before_db"] = snr_db(clean, damaged)
    result["snr_after_db"] = snr_db(reference, processed)
    result["snr_gain_db"] = gain(result["snr_before_db"], result["snr_after_db"])
    result["mag_snr_before_db"] = magnitude_snr_db(clean, damaged, rate)
    result["mag_snr_after_db"] = magnitude_snr_db(clean, processed, rate)
    result["mag_snr_gain_db"] = gain(result["mag_snr_before_db"], result["mag_snr_after_db"])
    before = band_snr_db(clean, damaged, rate)
    after = band_snr_db(reference, processed, rate)
    result["band_snr_after_db"] = after
    result["band_snr_gain_db"] = {k: gain(before[k], after[k]) for k in BAND_NAMES}
    if "clicks" in truth:
        result.update(click_scores(truth, clean, damaged, processed, rate, reference))
    # Noise figures need the added signal to be the noise alone.
    if "hiss" in truth and not any(k in truth for k in ("clicks", "crackle", "rumble")):
        result.update(noise_scores(clean, damaged, processed, rate))
    return result


def gain(before, after):
    """after − before, None where it has no meaning (an undamaged file, a band outside the file)."""
    if before is None or after is None or math.isnan(before) or math.isnan(after):
        return None
    if math.isinf(before):
        return 0.0 if after == before else None
    if math.isinf(after):
        return math.inf
    return after - before
