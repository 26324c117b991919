"""The producer list file (DB/KNTRH_V002.DAT) as the benchmarks write it: records of 156 bytes,
texts in code page 1250 with a length byte, passwords scrambled with the default key."""
import random
import struct

KEY = b"Kv7mQz"


def scramble(text, start=None):
    s = random.randrange(256) if start is None else start
    digits = "%02X" % s
    for i, c in enumerate(text.encode("cp1250")):
        s = ((s + c) % 255) ^ KEY[i % len(KEY)]
        digits += "%02X" % s
    return digits


def field(text, size):
    raw = text.encode("cp1250")[: size - 1]
    return bytes([len(raw)]) + raw + b"\0" * (size - 1 - len(raw))


def record(entry_id, name, login, password, number, maxima=(0,) * 7, start=None):
    return (struct.pack("<i", entry_id) + field(name, 51) + field(login, 31) +
            field(scramble(password, start), 31) + field(number, 11) + struct.pack("<7i", *maxima))
