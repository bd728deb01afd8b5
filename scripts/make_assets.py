#!/usr/bin/env python3
"""Makes the interface sounds (sounds/*.wav), the application icon and the tray and badge icons.

Everything is synthesised here from sine tones and simple shapes, so the files can be made
again at will: python3 scripts/make_assets.py
"""
import math
import os
import struct
import wave
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RATE = 44100


def tone(freqs, ms, volume=0.35, attack=8, release=None, harmonics=(1.0, 0.25, 0.08)):
    """One note (or chord) with a soft attack and an exponential tail."""
    count = int(RATE * ms / 1000)
    release = release or ms * 0.8
    out = []
    for i in range(count):
        t = i / RATE
        env = min(1.0, (i / RATE * 1000) / attack) * math.exp(-max(0.0, t * 1000 - attack) / release * 3)
        sample = 0.0
        for f in freqs:
            for n, weight in enumerate(harmonics, start=1):
                sample += weight * math.sin(2 * math.pi * f * n * t)
        out.append(sample * env / (len(freqs) * sum(harmonics)))
    return [s * volume for s in out]


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


def sequence(*parts):
    samples = []
    for part in parts:
        samples.extend(part)
    return samples


def write_wav(name, samples):
    path = os.path.join(ROOT, "sounds", name + ".wav")
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.9 / peak)
    frames = b"".join(struct.pack("<h", int(max(-1, min(1, s * scale)) * 32767)) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def note(name):
    base = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    semis = base[name[0]] + (1 if "#" in name else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis - 9 + (octave - 4) * 12) / 12)


SOUNDS = {
    # A soft two-note chime for a new message; brighter and higher for a mention.
    "message": sequence(tone([note("E5")], 90), tone([note("B5")], 220)),
    "mention": sequence(tone([note("G5")], 80), tone([note("D6")], 80), tone([note("G6")], 260)),
    # Own joining and leaving a voice channel: a rising and a falling pair.
    "join": sequence(tone([note("C5"), note("E5")], 110), tone([note("G5"), note("C6")], 240)),
    "leave": sequence(tone([note("G5"), note("C6")], 110), tone([note("C5"), note("E5")], 240)),
    # Others joining and leaving: the same shapes, quieter and shorter.
    "user_join": sequence(tone([note("D5")], 80, 0.25), tone([note("A5")], 160, 0.25)),
    "user_leave": sequence(tone([note("A5")], 80, 0.25), tone([note("D5")], 160, 0.25)),
    # Microphone and sound toggles: short clicks, down for off and up for on.
    "mute": sequence(tone([note("A4")], 60, 0.3), tone([note("E4")], 110, 0.3)),
    "unmute": sequence(tone([note("E4")], 60, 0.3), tone([note("A4")], 110, 0.3)),
    "deafen": sequence(tone([note("F4")], 60, 0.3), tone([note("C4")], 60, 0.3), tone([note("F3")], 120, 0.3)),
    "undeafen": sequence(tone([note("F3")], 60, 0.3), tone([note("C4")], 60, 0.3), tone([note("F4")], 120, 0.3)),
    # An incoming call: a friendly arpeggio, played again every few seconds by the client.
    "ring": sequence(tone([note("C5")], 120), tone([note("E5")], 120), tone([note("G5")], 120),
                     tone([note("C6")], 320), silence(200), tone([note("G5")], 120), tone([note("C6")], 360)),
}


def png(size, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(path, images):
    """An icon file holding PNG images, one per size."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    data = b""
    offset = 6 + 16 * len(images)
    for size, payload in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(payload), offset)
        data += payload
        offset += len(payload)
    with open(path, "wb") as out:
        out.write(header + entries + data)


def coverage(distance, radius):
    return max(0.0, min(1.0, radius + 0.5 - distance))


def logo_pixel(x, y, size):
    """The application mark: an accent rounded square with a white ring."""
    c = (size - 1) / 2
    r = size * 0.22
    cx = min(max(x, r), size - 1 - r)
    cy = min(max(y, r), size - 1 - r)
    a = coverage(math.hypot(x - cx, y - cy), r)
    if a <= 0:
        return (0, 0, 0, 0)
    d = math.hypot(x - c, y - c)
    ring = coverage(abs(d - size * 0.24), size * 0.08)
    base = (0x63, 0x66, 0xF1)
    return tuple(int(b * (1 - ring) + 255 * ring) for b in base) + (int(255 * a),)


def badge_pixel(x, y, size):
    """The taskbar overlay: a red dot with a white rim."""
    c = (size - 1) / 2
    d = math.hypot(x - c, y - c)
    outer = coverage(d, size / 2 - 0.5)
    inner = coverage(d, size / 2 - 2)
    if outer <= 0:
        return (0, 0, 0, 0)
    red = (0xF2, 0x3F, 0x43)
    colour = tuple(int(255 * (1 - inner) + r * inner) for r in red)
    return colour + (int(255 * outer),)


def main():
    os.makedirs(os.path.join(ROOT, "sounds"), exist_ok=True)
    for name, samples in SOUNDS.items():
        write_wav(name, samples)
    with open(os.path.join(ROOT, "assets", "icon.png"), "wb") as out:
        out.write(png(256, logo_pixel))
    ico(os.path.join(ROOT, "assets", "tray.ico"), [(s, png(s, logo_pixel)) for s in (16, 24, 32, 48)])
    ico(os.path.join(ROOT, "assets", "badge.ico"), [(s, png(s, badge_pixel)) for s in (16, 32)])


if __name__ == "__main__":
    main()
