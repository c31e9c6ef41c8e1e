"""Trust in a test CA for the programs that a test starts, and for nothing outside the test.

WebKit's TLS (GnuTLS through glib-networking) trusts the system's CA bundle alone, whatever
SSL_CERT_FILE says. So the test process moves into a mount namespace of its own and lays a bundle
of the system's CAs and the test CA over the system's bundle there; the programs it starts from
then on see that bundle, and the machine's own stays as it was. That takes root."""

import ctypes
import errno
import os
import unittest

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
_CLONE_NEWNS = 0x00020000
_MS_BIND = 0x1000
_MS_REC = 0x4000
_MS_PRIVATE = 0x40000
_libc = ctypes.CDLL("libc.so.6", use_errno=True)


def trust_in_private_mounts(ca_file, folder):
    """Makes the programs this process starts trust `ca_file` besides the system's CAs; the
    combined bundle is written into `folder`. Skips the test when this process may not mount."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("cannot trust the test CA: laying it over the system's CA bundle "
                                "in a private mount namespace takes root")
    bundle = os.path.join(folder, "ca-bundle.crt")
    with open(bundle, "wb") as out:
        for part in (SYSTEM_BUNDLE, ca_file):
            with open(part, "rb") as certificates:
                out.write(certificates.read().rstrip(b"\n") + b"\n")
    if _libc.unshare(_CLONE_NEWNS) != 0:
        failure = ctypes.get_errno()
        if failure == errno.EPERM:
            raise unittest.SkipTest("cannot trust the test CA: this root may not make a mount "
                                    "namespace (no CAP_SYS_ADMIN)")
        _fail("unshare(CLONE_NEWNS)", failure)
    # Nothing mounted here may show outside.
    _mount(None, "/", _MS_REC | _MS_PRIVATE)
    _mount(bundle, SYSTEM_BUNDLE, _MS_BIND)


def _mount(source, target, flags):
    if _libc.mount(source and source.encode(), target.encode(), None, flags, None) != 0:
        _fail(f"mount {source or ''} on {target}", ctypes.get_errno())


def _fail(what, failure):
    raise OSError(failure, f"{what} failed making the test CA trusted: {os.strerror(failure)}")
