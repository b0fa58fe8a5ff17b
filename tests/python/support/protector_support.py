"""Shared pieces of the protector tests: running the program and decrypting its files
independently of it (openssl CLI for the key block, pycryptodome and OpenSSL's EVP interface for
the body)."""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

KEY_VARIABLES = ("PROTECTOR_MODULUS_V1", "PROTECTOR_MODULUS_V2", "PROTECTOR_IV")

# The 81 characters a session key may hold.
KEY_ALPHABET = frozenset(set(range(0x21, 0x7B)) - set(b'",&<`;#\\\''))

NOTICE = b"Fehler beim Verschl\xfcsseln\n"


def protector_exe():
    return os.environ.get("CAMGRIND_PROTECTOR") or shutil.which("protector")


@dataclass
class Keys:
    """A throw-away key pair per format version and an IV, as the environment hands them over."""

    private_v1: Path
    private_v2: Path
    modulus_v1: str
    modulus_v2: str
    iv: bytes

    @property
    def env(self):
        return {
            "PROTECTOR_MODULUS_V1": self.modulus_v1,
            "PROTECTOR_MODULUS_V2": self.modulus_v2,
            "PROTECTOR_IV": self.iv.hex().upper(),
        }


def _openssl(*args, **kwargs):
    return subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=120, **kwargs)


@pytest.fixture(scope="session")
def exe():
    path = protector_exe()
    assert path, "protector is not installed on PATH (pip install .)"
    return path


@pytest.fixture(scope="session")
def keys(tmp_path_factory):
    folder = tmp_path_factory.mktemp("protector-keys")
    moduli = {}
    for version, bits in ((1, 512), (2, 2048)):
        pem = folder / f"k{version}.pem"
        _openssl("genrsa", "-out", str(pem), str(bits))
        out = _openssl("rsa", "-in", str(pem), "-noout", "-modulus").stdout.decode()
        moduli[version] = out.strip().split("=", 1)[1]
    return Keys(folder / "k1.pem", folder / "k2.pem", moduli[1], moduli[2], os.urandom(8))


def protector_env(env=None):
    """The environment of a protector run: the caller's without its key variables, plus `env`."""
    full_env = {k: v for k, v in os.environ.items() if k not in KEY_VARIABLES}
    full_env.update(env or {})
    return full_env


def run(exe, args, cwd, env=None, **kwargs):
    """Runs protector with only the given key variables (none inherited from the caller)."""
    return subprocess.run([exe, *args], cwd=cwd, env=protector_env(env), capture_output=True, timeout=120, **kwargs)


# ---------------------------------------------------------------- independent decryption

_libcrypto = None


def _crypto():
    global _libcrypto
    if _libcrypto is None:
        lib = ctypes.CDLL(ctypes.util.find_library("crypto") or "libcrypto.so.3")
        vp, cp, ip = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int
        signatures = {
            "OSSL_LIB_CTX_new": (vp, []),
            "OSSL_PROVIDER_load": (vp, [vp, cp]),
            "EVP_CIPHER_fetch": (vp, [vp, cp, cp]),
            "EVP_CIPHER_CTX_new": (vp, []),
            "EVP_CIPHER_CTX_free": (None, [vp]),
            "EVP_CIPHER_free": (None, [vp]),
            "EVP_DecryptInit_ex2": (ip, [vp, vp, cp, cp, vp]),
            "EVP_CIPHER_CTX_set_key_length": (ip, [vp, ip]),
            "EVP_CIPHER_CTX_set_padding": (ip, [vp, ip]),
            "EVP_DecryptUpdate": (ip, [vp, cp, ctypes.POINTER(ip), cp, ip]),
            "EVP_DecryptFinal_ex": (ip, [vp, cp, ctypes.POINTER(ip)]),
        }
        for name, (res, argtypes) in signatures.items():
            fn = getattr(lib, name)
            fn.restype, fn.argtypes = res, argtypes
        _libcrypto = lib
    return _libcrypto


def blowfish_cbc_decrypt(key, iv, data):
    """Blowfish CBC through EVP with the legacy provider, in a library context of its own.
    Common Blowfish tools refuse keys over 56 bytes; the format keys with 72."""
    lib = _crypto()
    libctx = lib.OSSL_LIB_CTX_new()
    assert lib.OSSL_PROVIDER_load(libctx, b"legacy"), "OpenSSL's legacy provider is not installed"
    cipher = lib.EVP_CIPHER_fetch(libctx, b"BF-CBC", None)
    assert cipher
    ctx = lib.EVP_CIPHER_CTX_new()
    try:
        assert lib.EVP_DecryptInit_ex2(ctx, cipher, None, None, None) == 1
        assert lib.EVP_CIPHER_CTX_set_key_length(ctx, len(key)) == 1
        assert lib.EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
        assert lib.EVP_DecryptInit_ex2(ctx, None, key, iv, None) == 1
        out = ctypes.create_string_buffer(len(data) + 16)
        n, tail = ctypes.c_int(0), ctypes.c_int(0)
        assert lib.EVP_DecryptUpdate(ctx, out, ctypes.byref(n), data, len(data)) == 1
        rest = ctypes.cast(ctypes.addressof(out) + n.value, ctypes.c_char_p)
        assert lib.EVP_DecryptFinal_ex(ctx, rest, ctypes.byref(tail)) == 1
        return out.raw[: n.value + tail.value]
    finally:
        lib.EVP_CIPHER_CTX_free(ctx)
        lib.EVP_CIPHER_free(cipher)


@dataclass
class Decrypted:
    version: int
    header: bytes
    session_key: bytes
    key_block: bytes
    padded: bytes  # the body's plaintext with its pad bytes


def decrypt(path, keys):
    data = Path(path).read_bytes()
    header = data[:128]
    info = header[80:101]
    assert info in (b"CRYPTINF:01.01.03.02\n", b"CRYPTINF:02.02.03.02\n"), info
    version = int(info[9:11])
    block_length = 128 if version == 1 else 256
    key_block = data[128 : 128 + block_length]
    body = data[128 + block_length :]
    wrapped = key_block[:64] if version == 1 else key_block
    private = keys.private_v1 if version == 1 else keys.private_v2
    session_key = _openssl(
        "pkeyutl", "-decrypt", "-inkey", str(private), "-pkeyopt", "rsa_padding_mode:pkcs1", input=wrapped
    ).stdout
    if version == 1:
        from Crypto.Cipher import Blowfish

        padded = Blowfish.new(session_key, Blowfish.MODE_ECB).decrypt(body)
    else:
        padded = blowfish_cbc_decrypt(session_key[:72], keys.iv, body)
    return Decrypted(version, header, session_key, key_block, padded)


def assert_round_trip(path, keys, plaintext, version):
    """The file decrypts to `plaintext` plus line-feed padding, under a well-formed session key."""
    d = decrypt(path, keys)
    assert d.version == version
    pad = (-len(plaintext)) % 8
    assert len(d.padded) == len(plaintext) + pad
    assert d.padded[: len(plaintext)] == plaintext
    assert d.padded[len(plaintext) :] == b"\n" * pad
    assert len(d.session_key) == (7 if version == 1 else 128)
    assert set(d.session_key) <= KEY_ALPHABET
    assert all(a != b for a, b in zip(d.session_key, d.session_key[1:]))
    if version == 1:
        assert set(d.key_block[64:]) <= KEY_ALPHABET  # filler characters behind the RSA bytes
    return d
