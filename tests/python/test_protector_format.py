"""The encrypted cycle file: round trips through an independent decryption, the header bytes and
the key settings."""

import random

import pytest

from support.protector_support import assert_round_trip, decrypt, exe, keys, run  # noqa: F401

INFO_V1 = b"CRYPTINF:01.01.03.02\n\x00"
INFO_V2 = b"CRYPTINF:02.02.03.02\n\x00"


def header(prefix, info=INFO_V2):
    """A header whose version line `prefix` fits in front of the CRYPTINF line."""
    assert len(prefix) <= 80
    return prefix.ljust(80, b" ") + info + b" " * 26


def sample(size, seed=7):
    # Random bytes hold NULs, line feeds and a stray ";VERSION" is unlikely: the body must
    # carry every byte value.
    return random.Random(seed + size).randbytes(size)


@pytest.mark.parametrize("version", [1, 2])
@pytest.mark.parametrize("size", [1, 8, 256, 257, 1000, 3 * 2**20 + 5])
def test_round_trip(exe, keys, tmp_path, version, size):
    plain = sample(size)
    (tmp_path / "cycle.spf").write_bytes(plain)
    r = run(exe, [f"-e{version}", "cycle.spf"], tmp_path, keys.env)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")
    out = tmp_path / "cycle.cpf"
    expected_size = (256 if version == 1 else 384) + (size + 7) // 8 * 8
    assert out.stat().st_size == expected_size
    assert_round_trip(out, keys, plain, version)


def test_every_file_gets_a_fresh_session_key(exe, keys, tmp_path):
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n" * 10)
    keys_seen = set()
    for name in ("a1.cpf", "a2.cpf"):
        assert run(exe, ["-f", name, "a.spf"], tmp_path, keys.env).returncode == 0
        keys_seen.add(decrypt(tmp_path / name, keys).session_key)
    assert len(keys_seen) == 2


LONG_LINE = b";VERSION " + bytes(range(0x41, 0x5B)) * 5  # 139 bytes


@pytest.mark.parametrize(
    "text, expected",
    [
        (b"N10 G01 X1\nN20 G01 X2\n", header(b"")),
        # Carriage return belongs to the line.
        (b";VERSION 2.1\r\nN10 G01 X1\r\n", header(b";VERSION 2.1\r")),
        # A main program: the host's header lines are comments; its VERSION line arrives with ";".
        (b";CAM PROGRAM\n;VERSION 1.0 2024-05-01\nG64 G90\n", header(b";VERSION 1.0 2024-05-01")),
        # The copy starts at the semicolon, not at the line start; the first occurrence wins.
        (b"N10 X1 ;VERSION 3 B\nN20 ;VERSION 4\n", header(b";VERSION 3 B")),
        # Without the semicolon (or in another case) there is no version line.
        (b"VERSION 7\n;version 8\n", header(b"")),
        # Searched as text: a NUL ends the copy and hides what follows it.
        (b";VERSION 5\x00tail\n", header(b";VERSION 5")),
        (b"abc\x00;VERSION 9\n", header(b"")),
        # A line over 126 bytes: 0-79 line, 80-101 CRYPTINF and NUL, 102-125 line, then spaces.
        (LONG_LINE + b"\nG01\n", LONG_LINE[:80] + INFO_V2 + LONG_LINE[102:126] + b"  "),
        # A shorter line over 80 bytes keeps its bytes 102 on.
        (LONG_LINE[:110] + b"\n", LONG_LINE[:80] + INFO_V2 + LONG_LINE[102:110] + b" " * 18),
    ],
)
def test_header(exe, keys, tmp_path, text, expected):
    (tmp_path / "h.spf").write_bytes(text)
    assert run(exe, ["h.spf"], tmp_path, keys.env).returncode == 0
    data = (tmp_path / "h.cpf").read_bytes()
    assert data[:128] == expected
    assert_round_trip(tmp_path / "h.cpf", keys, text, 2)


def test_header_of_version_one(exe, keys, tmp_path):
    (tmp_path / "h.spf").write_bytes(b";VERSION 1\nG01\n")
    assert run(exe, ["-e1", "h.spf"], tmp_path, keys.env).returncode == 0
    assert (tmp_path / "h.cpf").read_bytes()[:128] == header(b";VERSION 1", INFO_V1)


def test_lower_case_moduli_are_accepted(exe, keys, tmp_path):
    env = dict(keys.env, PROTECTOR_MODULUS_V1=keys.modulus_v1.lower(), PROTECTOR_MODULUS_V2=keys.modulus_v2.lower())
    env["PROTECTOR_IV"] = env["PROTECTOR_IV"].lower()
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n")
    (tmp_path / "b.spf").write_bytes(b"G01 X2\n")
    assert run(exe, ["a.spf", "-e1", "b.spf"], tmp_path, env).returncode == 0
    assert_round_trip(tmp_path / "a.cpf", keys, b"G01 X1\n", 2)
    assert_round_trip(tmp_path / "b.cpf", keys, b"G01 X2\n", 1)


def test_built_in_values_serve_without_overrides(exe, tmp_path):
    for name in ("a.spf", "a.SPF"):
        (tmp_path / name).write_bytes(b"G01 X1\n" * 100)
    r = run(exe, ["a.spf", "-e1", "a.SPF"], tmp_path)  # no PROTECTOR_* variables
    assert (r.returncode, r.stderr) == (0, b"")
    assert (tmp_path / "a.cpf").stat().st_size == 384 + 704
    assert (tmp_path / "a.CPF").stat().st_size == 256 + 704


def test_needs_no_configuration_or_provider_modules(exe, keys, tmp_path):
    # A configuration that would leave only the null provider active, and no loadable modules:
    # the program must not read the one nor need the other (no legacy provider for Blowfish).
    conf = tmp_path / "openssl.cnf"
    conf.write_text(
        "openssl_conf = init\n[init]\nproviders = provs\n[provs]\nnull = null_sect\n[null_sect]\nactivate = 1\n"
    )
    (tmp_path / "modules").mkdir()
    env = dict(keys.env, OPENSSL_CONF=str(conf), OPENSSL_MODULES=str(tmp_path / "modules"))
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n" * 50)
    for option in ("-e1", "-e2"):
        r = run(exe, ["-f", f"a{option}.cpf", option, "a.spf"], tmp_path, env)
        assert (r.returncode, r.stderr) == (0, b"")
        assert_round_trip(tmp_path / f"a{option}.cpf", keys, b"G01 X1\n" * 50, int(option[-1]))


BAD_OVERRIDES = [
    ("PROTECTOR_MODULUS_V1", lambda k: k.modulus_v1[:-1]),  # 127 digits
    ("PROTECTOR_MODULUS_V1", lambda k: k.modulus_v1 + "0"),
    ("PROTECTOR_MODULUS_V1", lambda k: "7" + k.modulus_v1[1:]),  # 511 bits
    ("PROTECTOR_MODULUS_V1", lambda k: k.modulus_v1[:-1] + "G"),
    ("PROTECTOR_MODULUS_V1", lambda k: k.modulus_v2),  # the other key's modulus
    ("PROTECTOR_MODULUS_V2", lambda k: k.modulus_v2[:-2]),
    ("PROTECTOR_MODULUS_V2", lambda k: "0" + k.modulus_v2[1:]),
    ("PROTECTOR_MODULUS_V2", lambda k: " " + k.modulus_v2[1:]),
    ("PROTECTOR_MODULUS_V2", lambda k: ""),
    ("PROTECTOR_IV", lambda k: "0011223344556677AA"),
    ("PROTECTOR_IV", lambda k: "00112233445566"),
    ("PROTECTOR_IV", lambda k: "00112233445566XY"),
    ("PROTECTOR_IV", lambda k: "0x112233445566778"),
]


@pytest.mark.parametrize("variable, value", BAD_OVERRIDES)
def test_bad_override_is_refused(exe, keys, tmp_path, variable, value):
    (tmp_path / "a.spf").write_bytes(b"G01 X1\n")
    env = dict(keys.env, **{variable: value(keys)})
    # Even a run in the version that does not use the bad value refuses it.
    r = run(exe, ["-e2" if variable == "PROTECTOR_MODULUS_V1" else "-e1", "a.spf"], tmp_path, env)
    assert r.returncode == 8
    lines = r.stderr.split(b"\n")
    assert len(lines) == 3 and lines[2] == b""
    assert variable.encode() in lines[0]
    assert lines[1] == b"Error: Initialising crypto failed"
    assert not (tmp_path / "a.cpf").exists()


def test_settings_are_checked_only_when_a_file_is_encrypted(exe, keys, tmp_path):
    env = dict(keys.env, PROTECTOR_IV="bad")
    (tmp_path / "empty.spf").write_bytes(b"")
    assert run(exe, ["-h"], tmp_path, env).returncode == 0
    assert run(exe, ["empty.spf"], tmp_path, env).returncode == 0
