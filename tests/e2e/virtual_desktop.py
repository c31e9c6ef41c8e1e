"""A private desktop for one run of the program: an X screen of its own (Xvfb), a session bus of its
own and a temporary home with its own XDG folders. Whatever is started through it ends with it."""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile

import processes

# Large enough for the whole main window (1280 by 840 inside, plus the menu bar).
SCREEN_SIZE = (1600, 1000)
_START_TIMEOUT = 60.0
_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL("libc.so.6", use_errno=True)


def _die_with_parent(sig):
    """For preexec_fn: a child left behind by a killed test run would hold a screen or a bus."""
    return lambda: _libc.prctl(_PR_SET_PDEATHSIG, int(sig))


def _read_line(stream_fd, what):
    """Reads one line from a child's pipe, waiting at most _START_TIMEOUT seconds."""
    line = b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([stream_fd], [], [], _START_TIMEOUT)
        if not ready:
            raise RuntimeError(f"{what} did not start within {_START_TIMEOUT:.0f} s")
        chunk = os.read(stream_fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} ended before it started")
        line += chunk
    return line.decode().strip()


class VirtualDesktop:
    def __init__(self, repo, log_dir, environment=None):
        """`environment`: variables that programs on this desktop get on top of its own."""
        self.repo = repo
        self.log_dir = log_dir
        self.environment = dict(environment or {})
        self.root = None
        self.display = None
        self.bus_address = None
        self._servers = []
        self._children = []

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="veyla-e2e-")
        os.makedirs(self.log_dir, exist_ok=True)
        try:
            self._make_folders()
            self._start_x_server()
            self._start_session_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    @property
    def env(self):
        """The environment of a program on this desktop; nothing of the caller's desktop."""
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("XDG_", "DBUS_", "WAYLAND_", "GTK_", "GDK_", "GIO_"))
            and key not in ("DISPLAY", "XAUTHORITY", "DESKTOP_SESSION", "BROWSER")
        }
        env.update(
            HOME=self.path("home"),
            XDG_DATA_HOME=self.path("home", ".local", "share"),
            XDG_CONFIG_HOME=self.path("home", ".config"),
            XDG_CACHE_HOME=self.path("home", ".cache"),
            XDG_RUNTIME_DIR=self.path("runtime"),
            DISPLAY=self.display,
            DBUS_SESSION_BUS_ADDRESS=self.bus_address,
            GDK_BACKEND="x11",
            # No accessibility bus and no dconf service here: don't make GTK look for them.
            NO_AT_BRIDGE="1",
            GSETTINGS_BACKEND="memory",
        )
        env.update(self.environment)
        return env

    def spawn(self, argv, log_name, **popen_args):
        """Starts a program on this desktop in a session of its own; its output goes to the log
        folder."""
        child = self._popen(argv, log_name, signal.SIGTERM, env=self.env, cwd=self.path("home"),
                            **popen_args)
        self._children.append(child)
        return child

    def log_path(self, log_name):
        return os.path.join(self.log_dir, log_name + ".log")

    def close(self):
        for child in reversed(self._children):
            processes.end_tree(child)
        for server in reversed(self._servers):
            processes.end_tree(server, grace=5.0)
            if server.stdout:
                server.stdout.close()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)

    def _popen(self, argv, log_name, death_signal, **popen_args):
        with open(self.log_path(log_name), "ab") as log:
            popen_args.setdefault("stdout", log)
            return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stderr=log,
                                    start_new_session=True,
                                    preexec_fn=_die_with_parent(death_signal), **popen_args)

    def _make_folders(self):
        for folder in ("home/.local/share", "home/.config", "home/.cache"):
            os.makedirs(self.path(folder))
        os.makedirs(self.path("runtime"), mode=0o700)

    def _start_server(self, argv, log_name, **popen_args):
        server = self._popen(argv, log_name, signal.SIGKILL, **popen_args)
        self._servers.append(server)
        return server

    def _start_x_server(self):
        # -displayfd lets the server take a free display number itself: no race between parallel
        # tests picking the same one.
        read_end, write_end = os.pipe()
        try:
            width, height = SCREEN_SIZE
            # -noreset: a program started after another one ended must not meet a server that is
            # resetting itself for its last client's departure (it closes new connections).
            self._start_server(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(write_end,),
                stdout=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            self.display = ":" + _read_line(read_end, "Xvfb")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_session_bus(self):
        config = os.path.join(self.repo, "tests", "support", "dbus-session.conf")
        bus = self._start_server(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"], "dbus",
            stdout=subprocess.PIPE)
        self.bus_address = _read_line(bus.stdout.fileno(), "dbus-daemon")
