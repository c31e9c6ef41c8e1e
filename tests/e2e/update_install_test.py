#!/usr/bin/python3
"""A real self-update. The test builds the program as version 1.0.0 against a site on the loopback
and a minisign key of its own (linked with the libraries of the build under test, see --build),
installs it with a build of the engine (the stand-in engine, see --stand-in-engine), and
releases the same build as 9.0.0 with another build of the engine with scripts/release. Started
hidden (--background, so the app is quiet at once) with its engine on, the installed program
finds 9.0.0 at its first check, stops its engine, installs program and engine over its own
folder and restarts into it, with the new engine. A package with a member that climbs out of the
folder is refused and changes nothing, and an installation stopped midway leaves a program
folder that starts (a second start meanwhile leaves what was unpacked alone). The program is
built with the update loop's waits cut from 45 s and 60 s to seconds (the unit tests hold the
real ones), once for every case."""

import io
import json
import os
import re
import shutil
import tarfile
import tempfile

import e2e_case
from local_site import LocalSite
from release_build import (ProgramBuild, SigningKey, file_digest, manifest, packaged_files,
                           packaged_program_digest, platform_key)

MANIFEST_PATH = "/downloads/latest.json"
INSTALLED_VERSION = "1.0.0"
OFFERED_VERSION = "9.0.0"
# The programs are built with the update loop's waits cut to seconds (the first check and the
# installation at the next pass come within a few seconds of the start); a loaded machine needs
# more, for starting the program, the download and the installation.
UPDATE_LOOP_WAIT_SECONDS = 2
UNTIL_INSTALLED = 180.0
UNTIL_FIRST_CHECK = 120.0
IDENTIFIER = "com.tolvarenworks.veyla"
ENGINE = "kestrow/TolvarenKestrow.exe"
# What an installation of the program component writes into the program folder: with the
# installed and the offered engine builds (one file fewer in the offered one), and without one.
INSTALLED_MARK = ("veyla program folder\nkestrow/TolvarenKestrow.exe\n"
                  "kestrow/resources/engine.dat\nkestrow/retired.dat\nveyla\n")
OFFERED_MARK = ("veyla program folder\nkestrow/TolvarenKestrow.exe\n"
                "kestrow/resources/engine.dat\nveyla\n")
PROGRAM_ALONE_MARK = "veyla program folder\nveyla\n"


class UpdateInstallTest(e2e_case.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = cls.enterClassContext(
            LocalSite(e2e_case.repo_path(), e2e_case.artifacts_path("site")))
        keys = tempfile.mkdtemp(prefix="veyla-update-keys-")
        cls.addClassCleanup(shutil.rmtree, keys, ignore_errors=True)
        cls.key = SigningKey(keys, e2e_case.artifacts_path("minisign.log"))
        cls.installed_engine = make_engine_build(e2e_case.artifacts_path("engine-installed"),
                                                 INSTALLED_VERSION, {"retired.dat": "old"})
        cls.offered_engine = make_engine_build(e2e_case.artifacts_path("engine-offered"),
                                               OFFERED_VERSION, {})

        cls.build = ProgramBuild(e2e_case.repo_path(), e2e_case.build_path(),
                                 e2e_case.artifacts_path("build"), {
                                     "VEYLA_SITE_HOST": cls.site.host,
                                     "VEYLA_UPDATER_PUBKEY": cls.key.public_base64,
                                     "VEYLA_VERSION": INSTALLED_VERSION,
                                     "VEYLA_UPDATE_FIRST_PASS_SECONDS": UPDATE_LOOP_WAIT_SECONDS,
                                     "VEYLA_UPDATE_PASS_SECONDS": UPDATE_LOOP_WAIT_SECONDS,
                                     "VEYLA_ENGINE_DIR": cls.installed_engine,
                                 })
        cls.installed_prefix = e2e_case.artifacts_path("installed")
        cls.build.install(cls.installed_prefix)
        cls._release = None

    @classmethod
    def release(cls):
        """The same build released as the offered version with the offered engine build:
        (package path, manifest entry). Made at first use, once for the cases that offer it."""
        if cls._release is None:
            cls._release = cls.build.release(OFFERED_VERSION, cls.key, cls.site.url("/downloads"),
                                             e2e_case.artifacts_path("dist"),
                                             engine=cls.offered_engine)
        return cls._release

    def test_a_release_without_an_engine_holds_the_program_alone(self):
        self.release()  # the build folder's last release carried an engine
        package, _ = self.build.release(OFFERED_VERSION, self.key, self.site.url("/downloads"),
                                        e2e_case.artifacts_path("dist-program-alone"))

        self.assertEqual(["./.veyla-files", "./veyla"], packaged_files(package))
        with tarfile.open(package) as archive:
            self.assertEqual(PROGRAM_ALONE_MARK,
                             archive.extractfile("./.veyla-files").read().decode())

    def test_update_is_installed_and_the_restarted_program_runs_the_new_version(self):
        release_package, release_entry = self.release()
        self.assertEqual(["./.veyla-files", "./kestrow/TolvarenKestrow.exe",
                          "./kestrow/resources/engine.dat", "./veyla"],
                         packaged_files(release_package))
        package_path = "/downloads/" + os.path.basename(release_package)
        self.offer(release_entry, package_path, release_package)

        # The stand-in runs without listening: the engine's own port may be another test's.
        engine_records = e2e_case.artifacts_path("installed-update-engine")
        os.makedirs(engine_records)
        with open(os.path.join(engine_records, "mode"), "w", encoding="utf-8") as mode:
            mode.write("deaf")
        with self.desktop("installed-update", SSL_CERT_FILE=self.site.ca_file,
                          VEYLA_FAKE_ENGINE_DIR=engine_records) as desktop:
            prefix, program = self.install_copy(desktop)
            folder = os.path.dirname(program)
            engine = os.path.join(folder, ENGINE)
            # The installation marks its folder with what it laid down there, engine included.
            self.assertEqual(INSTALLED_MARK, read_mark(folder))
            switch_engine_on(desktop)
            with self.veyla(desktop, "--background", program=program) as veyla:
                restarting = wait_for_log_line(veyla, "[update] installed, restarting",
                                               UNTIL_INSTALLED)
                wait_for_log_line(veyla, "[update] up to date", UNTIL_FIRST_CHECK, restarting)
                wait_for_log_line(veyla, "[kestrow] engine started", UNTIL_FIRST_CHECK,
                                  restarting)

                self.assertEqual([
                    f"[update] version {OFFERED_VERSION} available, downloading",
                    f"[update] version {OFFERED_VERSION} downloaded "
                    f"({os.path.getsize(release_package)} bytes)",
                    f"[update] installing {OFFERED_VERSION}",
                    "[update] installed, restarting",
                    "[update] up to date",
                ], update_lines(veyla))
                # The same process, after exec, from the installed path with its arguments.
                self.assertEqual(program, os.readlink(f"/proc/{veyla.pid}/exe"))
                self.assertIn("--background", command_line(veyla.pid))
                self.assertEqual(packaged_program_digest(release_package),
                                 file_digest(program))
                # The engine of 1.0.0 is gone, and the restarted program runs the new engine
                # from the program folder.
                before, after = engine_starts(veyla, restarting)
                self.assertEqual([engine], [path for _, path in before])
                self.assertFalse(os.path.exists(f"/proc/{before[0][0]}"), "the old engine runs")
                self.assertEqual([engine], [path for _, path in after])
                running = after[0][0]
                self.assertEqual(engine, os.readlink(f"/proc/{running}/exe"))
                self.assertEqual(
                    file_digest(os.path.join(self.offered_engine, "TolvarenKestrow.exe")),
                    file_digest(f"/proc/{running}/exe"))
                self.assertIn(f"Veyla {OFFERED_VERSION}", command_line(running))
                self.assertFalse(os.path.exists(os.path.join(folder, "kestrow", "retired.dat")))
                # The next start removed the old version's folder, and the release kept the
                # folder marked for the next update.
                wait_until_alone(veyla, prefix)
                self.assertEqual(OFFERED_MARK, read_mark(folder))
                self.assertEqual([f"TolvarenVeyla/{INSTALLED_VERSION}",
                                  f"TolvarenVeyla/{OFFERED_VERSION}"],
                                 [request["headers"].get("user-agent")
                                  for request in self.site.requests(MANIFEST_PATH)])
                self.assertEqual(1, len(self.site.requests(package_path)))

    def test_package_with_a_member_outside_the_folder_is_refused_and_the_program_keeps_running(
            self):
        package = e2e_case.artifacts_path("dist", "climbing-out.tar.gz")
        write_package_climbing_out(self.release()[0], package)
        package_path = "/downloads/climbing-out.tar.gz"
        self.offer({platform_key(): {
            "url": self.site.url(package_path),
            "signature": self.key.signature_base64(
                package, f"veyla {OFFERED_VERSION} {platform_key()}")}}, package_path, package)

        with self.desktop("refused-update", SSL_CERT_FILE=self.site.ca_file) as desktop:
            prefix, program = self.install_copy(desktop)
            installed = file_digest(program)
            with self.veyla(desktop, "--background", program=program) as veyla:
                wait_for_log_line(veyla, "[update] install failed: ", UNTIL_INSTALLED)
                self.assertEqual([
                    f"[update] version {OFFERED_VERSION} available, downloading",
                    f"[update] version {OFFERED_VERSION} downloaded "
                    f"({os.path.getsize(package)} bytes)",
                    f"[update] installing {OFFERED_VERSION}",
                    '[update] install failed: package member "../x" is refused: its name climbs '
                    'out with ".."',
                ], update_lines(veyla))
                # Nothing landed beside the folder, nothing is left of the unpacking, and the
                # program still runs from its own folder.
                self.assertEqual(["veyla"], os.listdir(prefix))
                self.assertEqual(installed, file_digest(program))
                self.assertEqual(program, os.readlink(f"/proc/{veyla.pid}/exe"))

            with self.veyla(desktop, program=program, log_name="veyla-again") as again:
                again.wait_for_look("the installed program starts again and shows its start page",
                                    lambda look: look.is_start_page)

    def test_an_installation_stopped_midway_leaves_a_program_folder_that_starts(self):
        with self.desktop("stopped-install", SSL_CERT_FILE=self.site.ca_file) as desktop:
            prefix, program = self.install_copy(desktop)
            folder = os.path.dirname(program)

            # Killed right after the folders changed names in one step: the unpacked folder's
            # name holds the version that was running.
            shutil.copytree(folder, folder + ".new", symlinks=True)
            with self.veyla(desktop, program=program) as veyla:
                veyla.wait_for_look("the program folder in place starts",
                                    lambda look: look.is_start_page)
                wait_until_alone(veyla, prefix)

                # A start that hands over to the running program (a launcher click, a deep link)
                # leaves an installation under way alone (here one that has unpacked and checked
                # its package and is about to swap): only the running program tidies.
                shutil.copytree(folder, folder + ".new", symlinks=True)
                self.assertEqual(0, self.run_to_end(desktop, [program], "second-start"))
                self.assertEqual(["veyla", "veyla.new"], sorted(os.listdir(prefix)))

            # Killed between two renames, where the file system can't swap names in one step:
            # only the old folder is left, and the program started from it moves it back.
            os.rename(folder, folder + ".old")
            with self.veyla(desktop, program=os.path.join(folder + ".old", "veyla"),
                            log_name="veyla-from-old") as veyla:
                veyla.wait_for_look("the program started from the old folder starts",
                                    lambda look: look.is_start_page)
                wait_until_alone(veyla, prefix)
                self.assertEqual(program, os.readlink(f"/proc/{veyla.pid}/exe"))

    def offer(self, platforms, package_path, package):
        """Offers `package` as the update to every program started from now on."""
        self.site.forget_requests()
        with open(package, "rb") as content:
            self.site.serve(package_path, content.read(), "application/gzip")
        self.site.serve(MANIFEST_PATH, manifest(OFFERED_VERSION, platforms), "application/json")

    def install_copy(self, desktop):
        """A fresh copy of the installed 1.0.0's program folder on the desktop, alone in its
        prefix (what the installation laid down under share/ is not the update's): (prefix,
        program path)."""
        prefix = desktop.path("programs")
        shutil.copytree(os.path.join(self.installed_prefix, "veyla"),
                        os.path.join(prefix, "veyla"), symlinks=True)
        return prefix, os.path.join(prefix, "veyla", "veyla")


def wait_until_alone(veyla, prefix):
    """Waits until the program's start has tidied what an installation left beside its folder
    (the tidy runs beside the start, on a thread of its own)."""
    veyla.wait_for("nothing but the program folder in its prefix",
                   lambda: (os.listdir(prefix) == ["veyla"], os.listdir(prefix)))


def make_engine_build(folder, version, extra_files):
    """A build folder of the engine: the stand-in engine as TolvarenKestrow.exe with `version`
    appended (which the loader never reads) to tell the builds apart, its resources and
    `extra_files` (name: content). Returns the folder."""
    os.makedirs(os.path.join(folder, "resources"))
    executable = os.path.join(folder, "TolvarenKestrow.exe")
    shutil.copy2(e2e_case.stand_in_engine_path(), executable)
    with open(executable, "ab") as appended:
        appended.write(f"\nengine build {version}\n".encode())
    for name, content in {"resources/engine.dat": version, **extra_files}.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as data:
            data.write(content)
    return folder


def switch_engine_on(desktop):
    """The engine link's settings on the desktop: the engine is wanted."""
    settings = desktop.path("home", ".local", "share", IDENTIFIER, "kestrow.json")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w", encoding="utf-8") as file:
        json.dump({"enabled": True, "autostart": False}, file)


def engine_starts(veyla, split):
    """The engine starts the program logged, as (pid, path), before and after offset `split`."""
    before, after = [], []
    offset = 0
    for line in veyla.log_text().splitlines(keepends=True):
        started = re.match(r"\[kestrow\] engine started \(pid (\d+)\) from (.*)$", line)
        if started:
            (before if offset < split else after).append((int(started[1]), started[2]))
        offset += len(line)
    return before, after


def read_mark(folder):
    with open(os.path.join(folder, ".veyla-files"), encoding="utf-8") as mark:
        return mark.read()


def wait_for_log_line(veyla, start, timeout, after=0):
    """Waits for a whole log line beginning with `start` past offset `after` (a line's start);
    returns the offset after that line."""

    def probe():
        offset = after
        for line in veyla.log_text()[after:].splitlines(keepends=True):
            offset += len(line)
            if line.startswith(start) and line.endswith("\n"):
                return True, offset
        return False, update_lines(veyla) or "no update log line yet"

    return veyla.wait_for(f'the log line "{start}…"', probe, timeout)


def update_lines(veyla):
    return [line for line in veyla.log_text().splitlines() if line.startswith("[update] ")]


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as arguments:
        return arguments.read().decode().split("\0")


def write_package_climbing_out(release, package):
    """The release's program, then a member "../x" that would land beside the program folder."""
    with tarfile.open(release) as source, tarfile.open(package, "w:gz") as out:
        program = source.getmember("./veyla")
        out.addfile(program, source.extractfile(program))
        climbing = b"outside\n"
        member = tarfile.TarInfo("../x")
        member.size = len(climbing)
        member.mode = 0o644
        out.addfile(member, io.BytesIO(climbing))


if __name__ == "__main__":
    e2e_case.main()
