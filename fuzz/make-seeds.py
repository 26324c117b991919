#!/usr/bin/env python3
"""Writes the seed corpora of the registry answers from the bundled sample data, plus a few
hand-made answers with the odd values the registry is known to send. Run from the repository
root: fuzz/make-seeds.py. The producer-list, INI and template seeds are written by hand."""
import gzip, json, os, sys, zlib

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sample = json.load(open(os.path.join(root, "data", "irzplus-sample.json"), encoding="utf-8"))
p = sample["producers"]["012345678"]


def write(target, name, text):
    folder = os.path.join(root, "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(text.encode("utf-8") if isinstance(text, str) else text)


def dump(doc):
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":"))


common = {
    "refusal.json": dump({"komunikat": "Brak uprawnień do danych producenta 012345678"}),
    "envelope.txt": "\tERR\t" + dump({"komunikat": "Nie podano obowiązkowych parametrów"}),
    "empty-envelope.txt": "\tERR\t",
    "not-object.json": "[1,2,3]",
    "truncated.json": dump({"dzialalnosc": p["dzialalnosc"][:1]})[:300],
    # Nested far past the readers' limit (160 KB): the fuzzer needs a -max_len that holds it.
    "deep-komunikat.json": '{"komunikat":' + "[" * 80000 + "]" * 80000 + "}",
}

herds = {"sample.json": dump({"dzialalnosc": p["dzialalnosc"], "komunikat": None}),
         "empty.json": dump({"dzialalnosc": [], "komunikat": None}),
         "odd-values.json": dump({"dzialalnosc": [
             {"numerDzialalnosci": 12345, "stanDzialalnosci": {"kod": None, "opis": 7},
              "listaBudynkow": [{"lp": "3", "budynekPozycjaX": 1.5e9}], "czyDzierzawaRzezni": 2,
              "dataZarejestrowania": "2015-03-01T10:30:00", "adresDzialalnosciPozycjaX": "21.5"},
             {"numerDzialalnosci": "012345678-002", "typDzialalnosci": {"kod": "K" * 40, "opis": "ż" * 250}},
             None, [], "x"], "komunikat": None})}
animals_list = p["animals"]["012345678-001"][:12]
animals = {"sample.json": dump({"listaZwierzeta": animals_list, "komunikat": None}),
           "herd2.json": dump({"listaZwierzeta": p["animals"]["012345678-002"][:8], "komunikat": None}),
           "odd-values.json": dump({"listaZwierzeta": [
               {"numerIdentyfikacyjnyZwierzecia": "PL1", "dataUrodzenia": "1900-01-01", "plec": {"kod": "XX"},
                "lp": 2147483647, "czyMatka": 1, "masaCialaZwierzecia": "450.5"},
               {"numerIdentyfikacyjnyZwierzecia": "PL2", "dataUrodzenia": "2099-12-31", "plec": {"kod": "XY"},
                "numerIdentyfikacyjnyMatki": "PL1", "lp": "  7 "},
               {"numerIdentyfikacyjnyRejestrowanegoZwierzecia": "PL3", "dataUrodzenia": None,
                "srodkiIdentyfikacji": [{"numerDuplikatu": 1.6}, None]},
               {}], "komunikat": None})}
details = p["details"]
animal = {"details.json": dump(next(iter(details.values()))),
          "list-element.json": dump(animals_list[0]),
          "odd-values.json": dump({"czyMatka": "tak", "dataUrodzenia": "2020-02-30"})}
documents = {"sample.json": dump({"dokumenty": p["documents"], "komunikat": None}),
             "odd-values.json": dump({"dokumenty": [{"numerDokumentu": 5, "statusDokumentu": 19,
                                                     "dataZlozeniaDokumentu": "2026-09-16T25:61:00"}, 1],
                                      "komunikat": None})}
submission = {"accepted.json": dump({"numerDokumentu": "ZTUKU/012345678/000102", "komunikat": None, "bledy": []}),
              "refused.json": dump({"numerDokumentu": None, "komunikat": "Dokument odrzucony",
                                    "bledy": [{"kodBledu": "ZW001", "komunikat": "Zwierzę nie jest w posiadaniu producenta"}]}),
              "odd-values.json": dump({"numerDokumentu": 102, "komunikat": {"a": 1},
                                       "bledy": [{"kodBledu": None}, {"komunikat": 7}, None]})}

for target, seeds in [("herds", herds), ("animals", animals), ("animal", animal),
                      ("documents", documents), ("submission", submission)]:
    for name, text in {**common, **seeds}.items():
        write("fuzz_registry_" + target, name, text)


# ---- Packed bodies: a first byte for the coding (its low three bits: gzip, deflate, none, ...)
# and the size of the pieces (the rest), then the body as it came ----
def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


animals_text = animals["sample.json"].encode("utf-8")
write("fuzz_registry_packed", "gzip.bin", bytes([0x00]) + gzip.compress(animals_text, mtime=0))
write("fuzz_registry_packed", "gzip-pieces.bin", bytes([0x28]) + gzip.compress(animals_text, mtime=0))
write("fuzz_registry_packed", "deflate.bin", bytes([0x01]) + zlib.compress(animals_text))
write("fuzz_registry_packed", "raw-deflate.bin", bytes([0x09]) + raw_deflate(animals_text))
write("fuzz_registry_packed", "plain.bin", bytes([0x02]) + animals_text)
write("fuzz_registry_packed", "envelope.bin", bytes([0x00]) + gzip.compress(common["envelope.txt"].encode("utf-8"), mtime=0))
write("fuzz_registry_packed", "cut-short.bin", bytes([0x00]) + gzip.compress(animals_text, mtime=0)[:200])
write("fuzz_registry_packed", "deep.bin", bytes([0x00]) + gzip.compress(common["deep-komunikat.json"].encode("utf-8"), mtime=0))

# ---- Producer list "KNTRH_V002.DAT": 156-byte records, texts as a length byte and CP1250 ----
def text_field(text, size):
    raw = text.encode("cp1250")[:size] if isinstance(text, str) else text
    return bytes([min(len(raw), 255)]) + raw.ljust(size, b"\0")[:size]


def record(rid, nazwa, login, password, producent, maksima=(0,) * 7, nazwa_len=None):
    b = rid.to_bytes(4, "little", signed=True)
    b += text_field(nazwa, 50)
    if nazwa_len is not None:
        b = b[:4] + bytes([nazwa_len]) + b[5:]
    b += text_field(login, 30) + text_field(password, 30) + text_field(producent, 10)
    for m in maksima:
        b += m.to_bytes(4, "little", signed=True)
    assert len(b) == 156, len(b)
    return b


two = record(1, "Gospodarstwo Żółwia", "jan", "3F1A2B3C4D", "012345678", (10, 20, 30, 40, 50, 60, 70)) + \
      record(2, "Ćma Spółka", "anna", "", "987654321")
write("fuzz_kntrh", "two-records.dat", two)
write("fuzz_kntrh", "damaged.dat", two + b"\x03\0\0")
write("fuzz_kntrh", "empty.dat", b"")
write("fuzz_kntrh", "long-length-byte.dat",
      record(-5, "X" * 50, "l", "ZZ", "1", (-1, 2147483647, -2147483648, 0, 0, 0, 0), nazwa_len=255))
write("fuzz_kntrh", "undefined-cp1250.dat", record(7, b"\x81\x83\x88\x90\x98", b"\x00\xff", "00", "0"))

# ---- Settings files (CP1250) ----
write("fuzz_inifile", "program.ini",
      "[IRZPLUS]\r\nIdentityUrl=https://127.0.0.1:4443\r\nParallelRequests=4\r\n"
      "[WIEK]\r\nCieletaGrp_Do_150KG_Wiek_Do=3\r\nDobrOpasowGrp_Ponad_450KG_Wiek_Od=$0A\r\n"
      "[KNTRH]\r\nCryptKey=Kv7mQz\r\n".encode("cp1250"))
write("fuzz_inifile", "polish.ini", "[Ścieżki]\nEksport=C:\\Dane\\Żółć\\\nPusty=\n; komentarz\n".encode("cp1250"))
write("fuzz_inifile", "odd.ini", b"\xef\xbb\xbf[A]\nx=0x7FFFFFFF\ny=-2147483649\n[A]\nx=2\n[ B ]\n=\nnoequals\n[unclosed\n")
