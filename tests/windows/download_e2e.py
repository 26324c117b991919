#!/usr/bin/python3
"""The Windows program under Wine against the registry stand-in, next to the Linux program.

`KV_DSB.exe download` runs under Wine (wine-run.sh of the Windows build) against the Linux
build's irzplus-standin over real HTTPS, the same download as the Linux KV_DSB:
  - the JSON result of both is the same, byte for byte;
  - the XLS exports read back with xlrd and hold the same cells;
  - the PDF print names every animal of the herd (pdftotext);
  - a server signed by another CA, and a CA file that is not there, are refused with the
    same Polish message as on Linux.
Under Wine, Schannel checks only against a given CA ("CAFile"), and only DNS names: the
Windows program talks to https://localhost:PORT.

Environment: KV_WINE_RUN (wine-run.sh), KV_WIN_EXE (KV_DSB.exe of the distribution folder,
whose files are linked into a program folder of the test), KV_LINUX_BUILD (the Linux
build folder with app/KV_DSB and standin/irzplus-standin), KV_SOURCE_DIR.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import xlrd

WINE_RUN = os.environ["KV_WINE_RUN"]
WIN_EXE = Path(os.environ["KV_WIN_EXE"])
LINUX_BUILD = Path(os.environ["KV_LINUX_BUILD"])
SOURCE = Path(os.environ["KV_SOURCE_DIR"])
MAKE_CERT = SOURCE / "standin" / "make-cert.sh"
SAMPLE = SOURCE / "data" / "irzplus-sample.json"

LOGIN, PASSWORD, PRODUCER = "demo", "demo-haslo", "012345678"


def dos(path):
    """The path as Wine's programs see it (the Linux root is drive Z:)."""
    return "Z:" + str(path).replace("/", "\\")


def download_args(json_file, extra=()):
    return ["download", "--login", LOGIN, "--producer", PRODUCER, "--state-date", "2026-12-15",
            "--welfare-date", "2026-12-15", "--suckler", "--fattening", "--dairy",
            "--json", json_file, *extra]


class Standin:
    """irzplus-standin on a free port with a fresh test CA, like the Linux tests' StandinProcess."""

    def __init__(self, folder):
        self.folder = folder
        subprocess.run(["/bin/sh", str(MAKE_CERT), str(folder)], check=True)
        with open(folder / "stderr.txt", "wb") as stderr:
            self.proc = subprocess.Popen(
                [str(LINUX_BUILD / "standin" / "irzplus-standin"), "--data", str(SAMPLE), "--port", "0",
                 "--cert", str(folder / "server.pem"), "--key", str(folder / "server.key")],
                stdout=subprocess.PIPE, stderr=stderr, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError("irzplus-standin did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()


def write_ini(file, url, ca_file):
    file.parent.mkdir(parents=True, exist_ok=True)
    file.write_text(f"[IRZPLUS]\nIdentityUrl={url}\nApiUrl={url}\nCAFile={ca_file}\n")


class Run:
    def __init__(self, proc, out_lines):
        self.code = proc.returncode
        self.out = proc.stdout
        self.err = proc.stderr
        self.written = out_lines


class WindowsAgainstLinux(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="kv-win-e2e-"))
        # A Wine prefix of its own, ended with everything in it at the end.
        cls.prefix = cls.tmp / "wineprefix"
        cls.standin = Standin(cls.tmp / "standin")
        cls.other_ca = cls.tmp / "other"
        subprocess.run(["/bin/sh", str(MAKE_CERT), str(cls.other_ca)], check=True)

        # Linux: the data folder is named after the executable's folder (app), under XDG_DATA_HOME.
        cls.linux_home = cls.tmp / "linux-home"
        cls.linux_data = cls.linux_home / "KolVarenta" / "app"
        # Windows: a program folder of its own whose MAIN.INI points at the data folder.
        cls.win_program = cls.tmp / "Program"
        cls.win_data = cls.tmp / "ProgramData"
        cls.win_program.mkdir()
        cls.win_data.mkdir()
        for f in WIN_EXE.parent.iterdir():
            (cls.win_program / f.name).symlink_to(f)
        (cls.win_program / "MAIN.INI").write_text(f"[PARAM]\nAPPDATAPATH={dos(cls.win_data)}\\\n")
        # Wine would offer the host's fonts (DejaVu among them) to the program; a Windows machine
        # has only its own.
        cls.no_host_fonts = cls.tmp / "no-host-fonts.conf"
        cls.no_host_fonts.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                                     '<fontconfig></fontconfig>\n')

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(cls.prefix)),
                       stderr=subprocess.DEVNULL)
        cls.standin.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def linux(self, args, ca_file=None):
        write_ini(self.linux_data / "KV_DSB.ini", f"https://127.0.0.1:{self.standin.port}",
                  ca_file or self.standin.folder / "ca.pem")
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.linux_home),
               "XDG_DATA_HOME": str(self.linux_home), "KV_DSB_PASSWORD": PASSWORD}
        p = subprocess.run([str(LINUX_BUILD / "app" / "KV_DSB"), *args], env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
        return Run(p, p.stdout.splitlines())

    def windows(self, args, ca_file=None):
        write_ini(self.win_data / "KV_DSB.ini", f"https://localhost:{self.standin.port}",
                  dos(ca_file or self.standin.folder / "ca.pem"))
        # Only the DLLs and plugins of the distribution folder, as on a user's machine.
        env = dict(os.environ, KV_DSB_PASSWORD=PASSWORD, KV_WINE_ONLY_PROGRAM_DLLS="1",
                   KV_WINEPREFIX=str(self.prefix), FONTCONFIG_FILE=str(self.no_host_fonts))
        # A program that hangs fails its case instead of the whole run (the bound is no timing).
        try:
            p = subprocess.run([WINE_RUN, str(self.win_program / WIN_EXE.name), *args], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
        except subprocess.TimeoutExpired as e:
            self.fail(f"KV_DSB.exe {args[0]} did not end: {e.stderr}")
        # The program names its files with Windows paths.
        written = [Path(line.rstrip("\r").replace("\\", "/").removeprefix("Z:"))
                   for line in p.stdout.splitlines() if line.strip()]
        return Run(p, written)

    def test_download_json_xls_and_pdf_match_the_linux_program(self):
        extra = ["--export-animals", "--export-groups", "--herd", "000"]
        lin = self.linux(download_args(str(self.tmp / "linux.json"),
                                       extra + ["--print-animals", str(self.tmp / "linux.pdf")]))
        self.assertEqual(lin.code, 0, lin.err)
        win = self.windows(download_args(dos(self.tmp / "windows.json"),
                                         extra + ["--print-animals", dos(self.tmp / "windows.pdf")]))
        self.assertEqual(win.code, 0, win.err)

        self.assertEqual((self.tmp / "windows.json").read_bytes(), (self.tmp / "linux.json").read_bytes())

        # Two exports with the same names as on Linux (the animals' export is named after the
        # time it was written), then the print where it was asked for.
        self.assertEqual(len(win.written), 3, win.out)
        self.assertEqual([self.stamp_free(p.name) for p in win.written[:2]],
                         [self.stamp_free(Path(p).name) for p in lin.written[:2]])
        self.assertEqual(win.written[2], self.tmp / "windows.pdf")
        for w, l in zip(win.written[:2], lin.written[:2]):
            with self.subTest(export=w.name):
                self.assertEqual(w.parent, self.win_data / "EXPORT")
                self.assertEqual(self.cells(w), self.cells(Path(l)))

        doc = json.loads((self.tmp / "windows.json").read_text(encoding="utf-8"))
        readout = doc["slots"][0]["readout"]
        self.assertGreater(len(readout), 0)
        text = subprocess.run(["pdftotext", "-layout", str(self.tmp / "windows.pdf"), "-"],
                              capture_output=True, text=True, check=True).stdout
        for animal in readout:
            with self.subTest(animal=animal["NumerIdentyfikacyjny"]):
                self.assertIn(animal["NumerIdentyfikacyjny"], text)
        # The print's own font, plain and bold, and so the same pages as on Linux.
        win_pdf, lin_pdf = self.tmp / "windows.pdf", self.tmp / "linux.pdf"
        self.assertEqual(self.pdf_faces(win_pdf), self.pdf_faces(lin_pdf))
        self.assertIn("Bold", self.pdf_faces(win_pdf))
        self.assertEqual(self.pdf_pages(win_pdf), self.pdf_pages(lin_pdf))

    def test_wrong_or_missing_ca_is_refused_with_the_linux_message(self):
        # A server signed by another CA than "CAFile", and a "CAFile" that is not there. The
        # Polish message is the same; the TLS library's own words after it in brackets differ.
        for name, ca in [("another CA", self.other_ca / "ca.pem"), ("missing", self.tmp / "no-such-ca.pem")]:
            with self.subTest(ca=name):
                lin = self.linux(download_args(str(self.tmp / "l-refused.json")), ca)
                win = self.windows(download_args(dos(self.tmp / "w-refused.json")), ca)
                self.assertEqual(lin.code, 1, lin.err)
                self.assertEqual(win.code, 1, win.err)
                self.assertIn("Nie można nawiązać bezpiecznego połączenia", lin.err)
                self.assertEqual(self.message(win.err), self.message(lin.err))
                self.assertFalse((self.tmp / "w-refused.json").exists() and
                                 json.loads((self.tmp / "w-refused.json").read_text())["slots"][0]["readout"])

    def message(self, err):
        """The error lines without the TLS library's details and with one name for the server."""
        lines = [line for line in err.replace("\r\n", "\n").splitlines() if line.startswith(("Bład", "Błąd"))]
        return [line.split(" (")[0].replace("localhost:", "127.0.0.1:") for line in lines]

    @staticmethod
    def pdf_faces(pdf):
        # The faces of the embedded fonts by their names less the subset tag, which differ with
        # the font engine: "DejaVuSans-Bold" on Linux, "DejaVuSansBold" on Windows, whose plain
        # face is named after its style, "Book". Any other font is named as it is.
        out = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
        faces = set()
        for line in out.splitlines()[2:]:
            if not line.strip():
                continue
            name = line.split()[0].split("+")[-1]
            if name.startswith("DejaVuSans") or name.endswith("Book"):
                faces.add(("Bold" if "Bold" in name else "") + ("Oblique" if "Oblique" in name else "") or "Book")
            else:
                faces.add(name)
        return sorted(faces)

    @staticmethod
    def pdf_pages(pdf):
        out = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
        return next(int(line.split()[1]) for line in out.splitlines() if line.startswith("Pages:"))

    @staticmethod
    def stamp_free(name):
        return re.sub(r"\d{4}-\d\d-\d\d \d\d_\d\d_\d\d", "<time>", name)

    @staticmethod
    def cells(xls):
        book = xlrd.open_workbook(str(xls))
        return [[sheet.name] + [sheet.row_values(r) for r in range(sheet.nrows)]
                for sheet in book.sheets()]


if __name__ == "__main__":
    unittest.main(verbosity=2)
