"""A build of the program made for one test, its installation, and releases of it signed with a
minisign key made for the test: what a user installs and what the site offers as an update."""

import base64
import hashlib
import json
import os
import subprocess
import tarfile

# A configuration, a few compiles and the links on a loaded machine; a passing run takes well
# under a minute.
_BUILD_TIMEOUT = 300


def _run(argv, log_path, cwd=None):
    """Runs a command to its end with its output in the log; returns its standard output."""
    with open(log_path, "ab") as log:
        log.write(f"$ {' '.join(argv)}\n".encode())
        log.flush()
        try:
            done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=log, timeout=_BUILD_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise RuntimeError(f"{argv[0]} did not end within {_BUILD_TIMEOUT} s; its log: "
                               f"{log_path}") from None
        log.write(done.stdout)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed with {done.returncode}; its log: {log_path}")
    return done.stdout.decode()


class SigningKey:
    """A minisign key pair without a password, made by the real tool."""

    def __init__(self, folder, log_path):
        os.makedirs(folder, exist_ok=True)
        self.public_file = os.path.join(folder, "test.pub")
        self.secret_file = os.path.join(folder, "test.key")
        self._log_path = log_path
        _run(["minisign", "-G", "-W", "-f", "-p", self.public_file, "-s", self.secret_file],
             log_path)

    @property
    def public_base64(self):
        """The public key file in Base64, as the program is built with it."""
        with open(self.public_file, "rb") as key:
            return base64.b64encode(key.read()).decode()

    def signature_base64(self, path, trusted_comment):
        """Signs the file; returns its .minisig file in Base64, as a manifest carries it."""
        signature = path + ".minisig"
        _run(["minisign", "-S", "-s", self.secret_file, "-m", path, "-x", signature, "-t",
              trusted_comment], self._log_path)
        with open(signature, "rb") as text:
            return base64.b64encode(text.read()).decode()


class ProgramBuild:
    """A build folder of the program alone, configured once with `defines` (NAME: VALUE) and
    linked with the libraries of the full build folder `libraries_from`: it compiles only the
    identity and the program's own files, and a release from it only the identity."""

    def __init__(self, repo, libraries_from, folder, defines):
        self.repo = repo
        self.folder = folder
        self.log_path = folder + ".log"
        os.makedirs(folder, exist_ok=True)
        _run(["cmake", "-S", repo, "-B", folder, "-G", "Ninja",
              f"-DVEYLA_LIBRARIES_FROM={libraries_from}",
              *(f"-D{name}={value}" for name, value in defines.items())], self.log_path)
        _run(["cmake", "--build", folder, "--target", "veyla"], self.log_path)

    def install(self, prefix):
        """Installs the program folder under `prefix`; returns the program's path."""
        _run(["cmake", "--install", self.folder, "--prefix", prefix, "--component", "program"],
             self.log_path)
        return os.path.join(prefix, "veyla", "veyla")

    def release(self, version, key, url_base, out_dir, engine=None):
        """Runs scripts/release for `version`, with the engine build folder `engine` if given;
        returns (package path, manifest platform entry)."""
        entry = _run([os.path.join(self.repo, "scripts", "release"), "--build-dir", self.folder,
                      "--version", version, "--secret-key", key.secret_file, "--url-base",
                      url_base, "--out", out_dir, *(["--engine", engine] if engine else [])],
                     self.log_path)
        package = os.path.join(out_dir, f"veyla-{version}-linux-{os.uname().machine}.tar.gz")
        return package, json.loads(entry)


def manifest(version, platforms):
    return json.dumps({"version": version, "notes": f"Version {version}",
                       "platforms": platforms}).encode()


def platform_key():
    return f"linux-{os.uname().machine}"


def packaged_program_digest(package):
    """SHA-256 of the program file a release package holds."""
    with tarfile.open(package) as archive:
        return hashlib.sha256(archive.extractfile("./veyla").read()).hexdigest()


def packaged_files(package):
    """The names of the files (not the folders) a release package holds, sorted."""
    with tarfile.open(package) as archive:
        return sorted(member.name for member in archive.getmembers() if not member.isdir())


def file_digest(path):
    with open(path, "rb") as content:
        return hashlib.sha256(content.read()).hexdigest()
