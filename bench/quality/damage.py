"""Seeded damage of clean excerpts, with the ground truth of what was added.

Every generator takes a numpy Generator and the clean signal shape and returns
the added damage (frames x channels, float64) plus a JSON-ready description.
`damage` combines them by name. The same seed and the same clean input give
the same samples on every machine: only numpy's PCG64 and scipy's filter
design are used, in a fixed order of calls.

Names of the degradations:
    clean              nothing added (to measure harm done to good audio)
    clicks             Poisson 5..20 per second, 0.05..3 ms, three shapes, -30..-3 dBFS
    crackle            hundreds to thousands of 0.02..0.2 ms low-level spikes per second
    rumble             5..30 Hz sinusoids plus low-passed noise
    hiss-white-45 ...  white or pink noise at -45 or -35 dBFS RMS
    mix                clicks + crackle + rumble + pink hiss at -45 dBFS
"""

import hashlib

import numpy as np
from scipy import signal

DEGRADATIONS = [
    "clean",
    "clicks",
    "crackle",
    "rumble",
    "hiss-white-45",
    "hiss-white-35",
    "hiss-pink-45",
    "hiss-pink-35",
    "mix",
]

CLICK_SHAPES = ("decaying-spike", "bipolar-spike", "damped-oscillation")


def seed_for(master_seed, *names):
    """A 64-bit seed from the master seed and names, stable across machines and Python runs."""
    text = "/".join([str(master_seed), *names]).encode("utf-8")
    return int.from_bytes(hashlib.sha256(text).digest()[:8], "little")


def db_to_amp(db):
    return 10.0 ** (db / 20.0)


def click_shape(rng, shape, length, rate):
    """One click of unit peak: `length` samples of the named shape."""
    n = np.arange(length, dtype=np.float64)
    if shape == "decaying-spike":
        tau = max(length / 4.0, 0.5)
        w = np.exp(-n / tau)
        params = {}
    elif shape == "bipolar-spike":
        # Derivative of a Gaussian centred in the span: one positive and one negative lobe.
        c = (length - 1) / 2.0
        s = max(length / 6.0, 0.5)
        w = -(n - c) * np.exp(-0.5 * ((n - c) / s) ** 2)
        params = {}
    else:
        freq = float(rng.uniform(2000.0, min(12000.0, 0.45 * rate)))
        phase = float(rng.uniform(0.0, 2.0 * np.pi))
        tau = max(length / 3.0, 0.5)
        w = np.sin(2.0 * np.pi * freq * n / rate + phase) * np.exp(-n / tau)
        params = {"freq_hz": round(freq, 3)}
    peak = np.max(np.abs(w))
    if peak <= 0.0:
        w = np.zeros(length)
        w[0] = 1.0
    else:
        w = w / peak
    return w, params


def poisson_times(rng, rate_per_s, frames, sample_rate, margin):
    """Event start positions of a Poisson process, kept `margin` samples from both ends."""
    times = []
    t = 0.0
    duration = frames / sample_rate
    while True:
        t += rng.exponential(1.0 / rate_per_s)
        if t >= duration:
            break
        pos = int(t * sample_rate)
        if margin <= pos < frames - margin:
            times.append(pos)
    return times


def add_clicks(rng, frames, channels, rate):
    out = np.zeros((frames, channels))
    per_second = float(rng.uniform(5.0, 20.0))
    margin = int(0.01 * rate)
    events = []
    for start in poisson_times(rng, per_second, frames, rate, margin):
        duration_ms = float(np.exp(rng.uniform(np.log(0.05), np.log(3.0))))
        length = max(2, int(round(duration_ms * rate / 1000.0)))
        shape = CLICK_SHAPES[int(rng.integers(0, len(CLICK_SHAPES)))]
        peak_db = float(rng.uniform(-30.0, -3.0))
        sign = 1.0 if rng.random() < 0.5 else -1.0
        w, params = click_shape(rng, shape, length, rate)
        placement = []
        if channels == 1:
            placement.append((0, start, 1.0))
        elif rng.random() < 0.5:
            # Both channels: the same event, a few samples apart and a little weaker on one side.
            first = int(rng.integers(0, channels))
            placement.append((first, start, 1.0))
            for c in range(channels):
                if c != first:
                    offset = int(rng.integers(-12, 13))
                    placement.append((c, start + offset, float(rng.uniform(0.5, 1.0))))
        else:
            placement.append((int(rng.integers(0, channels)), start, 1.0))
        for c, s, scale in placement:
            s = int(np.clip(s, 0, frames - length))
            out[s : s + length, c] += sign * db_to_amp(peak_db) * scale * w
            events.append(
                {
                    "channel": c,
                    "start": s,
                    "length": length,
                    "shape": shape,
                    "peak_dbfs": round(peak_db + 20.0 * np.log10(scale), 3),
                    **params,
                }
            )
    events.sort(key=lambda e: (e["start"], e["channel"]))
    return out, {"rate_per_s": round(per_second, 4), "events": events}


def poisson_starts(rng, rate_per_s, frames, sample_rate, margin):
    """The same process as poisson_times, drawn in bulk (for thousands of events per second)."""
    duration = frames / sample_rate
    gaps = rng.exponential(1.0 / rate_per_s, size=int(rate_per_s * duration * 1.2) + 64)
    while gaps.sum() < duration:
        gaps = np.concatenate([gaps, rng.exponential(1.0 / rate_per_s, size=gaps.size)])
    t = np.cumsum(gaps)
    pos = (t[t < duration] * sample_rate).astype(np.int64)
    return pos[(pos >= margin) & (pos < frames - margin)]


def add_crackle(rng, frames, channels, rate):
    out = np.zeros((frames, channels))
    per_second = float(np.exp(rng.uniform(np.log(300.0), np.log(3000.0))))
    lo_db, hi_db = -54.0, -36.0
    longest = max(1, int(round(0.2 * rate / 1000.0)))
    chans, starts, lengths = [], [], []
    for c in range(channels):
        pos = poisson_starts(rng, per_second, frames, rate, longest + 1)
        k = pos.size
        length = np.maximum(1, np.round(rng.uniform(0.02, 0.2, size=k) * rate / 1000.0)).astype(np.int64)
        peak = 10.0 ** (rng.uniform(lo_db, hi_db, size=k) / 20.0)
        sign = np.where(rng.random(size=k) < 0.5, 1.0, -1.0)
        n = np.arange(longest)
        shape = np.exp(-n[None, :] / np.maximum(length[:, None] / 3.0, 0.5))
        shape *= n[None, :] < length[:, None]
        np.add.at(out[:, c], (pos[:, None] + n[None, :]).ravel(), ((sign * peak)[:, None] * shape).ravel())
        chans += [c] * k
        starts += pos.tolist()
        lengths += length.tolist()
    return out, {
        "rate_per_s": round(per_second, 3),
        "peak_dbfs_range": [lo_db, hi_db],
        "count": len(starts),
        "channel": chans,
        "start": starts,
        "length": lengths,
    }


def add_rumble(rng, frames, channels, rate):
    n = np.arange(frames, dtype=np.float64)
    common = np.zeros(frames)
    tones = []
    for _ in range(int(rng.integers(2, 4))):
        freq = float(rng.uniform(5.0, 30.0))
        level = float(rng.uniform(-32.0, -22.0))
        phase = float(rng.uniform(0.0, 2.0 * np.pi))
        common += db_to_amp(level) * np.sin(2.0 * np.pi * freq * n / rate + phase)
        tones.append({"freq_hz": round(freq, 4), "peak_dbfs": round(level, 3)})
    sos = signal.butter(4, 30.0, btype="lowpass", fs=rate, output="sos")
    noise_db = float(rng.uniform(-36.0, -28.0))
    shared = signal.sosfilt(sos, rng.standard_normal(frames))
    out = np.zeros((frames, channels))
    for c in range(channels):
        own = signal.sosfilt(sos, rng.standard_normal(frames))
        noise = 0.8 * shared + 0.6 * own
        noise *= db_to_amp(noise_db) / max(np.sqrt(np.mean(noise**2)), 1e-20)
        out[:, c] = common + noise
    return out, {"tones": tones, "noise_rms_dbfs": round(noise_db, 3), "noise_lowpass_hz": 30.0}


def pink_noise(rng, frames):
    """Gaussian noise with a 1/f power spectrum (shaped in the frequency domain)."""
    spectrum = np.fft.rfft(rng.standard_normal(frames))
    k = np.arange(len(spectrum), dtype=np.float64)
    k[0] = 1.0
    spectrum /= np.sqrt(k)
    spectrum[0] = 0.0
    return np.fft.irfft(spectrum, n=frames)


def add_hiss(rng, frames, channels, colour, rms_db):
    out = np.zeros((frames, channels))
    for c in range(channels):
        x = rng.standard_normal(frames) if colour == "white" else pink_noise(rng, frames)
        out[:, c] = x * db_to_amp(rms_db) / np.sqrt(np.mean(x**2))
    return out, {"colour": colour, "rms_dbfs": rms_db}


def damage(clean, rate, name, seed):
    """The damaged signal and its ground truth for one degradation name."""
    clean = np.asarray(clean, dtype=np.float64)
    if clean.ndim == 1:
        clean = clean[:, None]
    frames, channels = clean.shape
    rng = np.random.Generator(np.random.PCG64(seed))
    added = np.zeros_like(clean)
    truth = {"degradation": name, "seed": seed, "sample_rate": rate, "channels": channels, "frames": frames}
    parts = []
    if name == "clean":
        pass
    elif name == "clicks":
        parts = ["clicks"]
    elif name == "crackle":
        parts = ["crackle"]
    elif name == "rumble":
        parts = ["rumble"]
    elif name.startswith("hiss-"):
        parts = [name]
    elif name == "mix":
        parts = ["clicks", "crackle", "rumble", "hiss-pink-45"]
    else:
        raise ValueError(f"unknown degradation {name!r}")
    for part in parts:
        if part == "clicks":
            d, info = add_clicks(rng, frames, channels, rate)
        elif part == "crackle":
            d, info = add_crackle(rng, frames, channels, rate)
        elif part == "rumble":
            d, info = add_rumble(rng, frames, channels, rate)
        else:
            _, colour, level = part.split("-")
            d, info = add_hiss(rng, frames, channels, colour, -float(level))
            part = "hiss"
        added += d
        truth[part] = info
    return clean + added, truth
