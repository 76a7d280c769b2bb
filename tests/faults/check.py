#!/usr/bin/env python3
"""Checks and fixtures of the fault runs (tests/faults/run.sh).

  biggest-bundle CATALOG LOCAL           name and size of the largest remote bundle the road downloads (not
                                         listed in the packaged LocalResCatalog.json LOCAL)
  path-stats PATH < /_stats              requests, ranges and bytes sent for one path (0 0 0 when never asked)
  cache DATA [BUNDLE]                    every cached bundle's SHA-256 equals its file name; BUNDLE is cached whole
  store DATA [KEYS]                      preferences.dat reads back whole (header, CRC-32, entries), no
                                         "*.corrupt-*" beside it; prints its keys; every key of KEYS is there
  same-store A B                         two store files hold the same entries
  publish DIR CATALOG LOCAL VERSION EDIT MODE KEY
                                         writes catalog_main_VERSION.json/.hash into DIR: CATALOG changed by EDIT
                                         (version, unsafe-bundle-name, unsafe-entries:PREFIX), signed with KEY
                                         over its bytes (MODE good) or over other bytes (MODE bad)
Exit 1 with one line saying what is wrong.
"""
import base64
import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile
import zipfile
import zlib


def die(message):
    print(message)
    sys.exit(1)


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def downloaded(catalog, local):
    packaged = {e.get("PrimaryKey") for e in json.load(open(local)).get("Entries") or []}
    return [b for b in catalog["bundles"] if b.get("remote") and b["name"] not in packaged]


def biggest_bundle(catalog, local):
    bundles = downloaded(json.load(open(catalog)), local)
    if not bundles:
        die(f"{catalog} lists no remote bundle")
    b = max(bundles, key=lambda b: b["size"])
    print(b["name"], b["size"])


def path_stats(path):
    p = json.load(sys.stdin).get("paths", {}).get(path, {})
    ranges = p.get("ranges", [])  # the Range headers asked
    print(p.get("requests", 0), len(ranges) if isinstance(ranges, list) else ranges, p.get("bytesSent", 0))


def cache(data, bundle=None):
    root = os.path.join(data, "content", "bundles")
    if os.path.isdir(root):
        for name in sorted(os.listdir(root)):
            for f in sorted(os.listdir(os.path.join(root, name))):
                path = os.path.join(root, name, f)
                if f.endswith(".part"):
                    continue
                digest = sha256_file(path)
                if digest != f:
                    die(f"cache file {path} has SHA-256 {digest}")
    if bundle:
        folder = os.path.join(root, bundle)
        files = os.listdir(folder) if os.path.isdir(folder) else []
        if not [f for f in files if not f.endswith(".part")]:
            die(f"{bundle} is not in the cache")
        if [f for f in files if f.endswith(".part")]:
            die(f"{bundle} left a partial download in the cache")


def read_store(path):
    data = open(path, "rb").read()
    head, sep, body = data.partition(b"\n")
    parts = head.decode("ascii", "replace").split(" ")
    if not sep or len(parts) != 4 or parts[0] != "LANTERNPREFS" or parts[1] != "1":
        die(f"{path}: bad header {head[:80]!r}")
    if int(parts[3]) != len(body):
        die(f"{path}: body is {len(body)} bytes, header says {parts[3]}")
    if int(parts[2], 16) != zlib.crc32(body):
        die(f"{path}: checksum mismatch")
    entries = {}
    for e in json.loads(body)["entries"]:
        key = e["k"] if "k" in e else bytes.fromhex(e["kx"]).decode("utf-8", "replace")
        entries[key] = (e["t"], e.get("v", e.get("vx")))
    return entries


def store(data, keys_file=None):
    for top, _, files in os.walk(data):
        for f in files:
            if ".corrupt-" in f:
                die(f"a store was moved aside: {os.path.join(top, f)}")
    path = os.path.join(data, "preferences.dat")
    if not os.path.exists(path):
        die(f"no store at {path}")
    entries = read_store(path)
    if keys_file:
        missing = [k for k in open(keys_file).read().split("\n") if k and k not in entries]
        if missing:
            die(f"the store lost keys of a completed run: {missing}")
    for k in sorted(entries):
        print(k)


def same_store(a, b):
    ea, eb = read_store(a), read_store(b)
    if ea != eb:
        die(f"the store changed: {sorted(set(ea.items()) ^ set(eb.items()))[:4]}")


def sign(key, data):
    # Ed25519 signs the whole message at once: openssl needs it as a file, not a stream.
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        out = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", message.name],
                             capture_output=True)
    if out.returncode != 0:
        die(f"openssl could not sign with {key}: {out.stderr.decode(errors='replace').strip()}")
    return base64.b64encode(out.stdout).decode()


def publish(folder, catalog_path, local, version, edit, mode, key):
    catalog = json.load(open(catalog_path))
    catalog["version"] = version
    remote = max(downloaded(catalog, local), key=lambda b: b["size"])
    if edit == "unsafe-bundle-name":
        old = remote["name"]
        remote["name"] = "../x"
        remote["loadPath"] = remote["loadPath"].replace(old, "../x")
        for item in catalog.get("assets", []) + catalog.get("scenes", []):
            if item.get("bundle") == old:
                item["bundle"] = "../x"
    elif edit.startswith("unsafe-entries:"):
        prefix = edit.split(":", 1)[1]
        bundle_file = os.path.join(folder, remote["name"])
        source = zipfile.ZipFile(bundle_file)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as out:
            for info in source.infolist():
                out.writestr(info, source.read(info))
            for name in ["../" + os.path.basename(prefix) + "-up.txt", prefix + "-abs.txt",
                         "..\\" + os.path.basename(prefix) + "-back.txt", "ok/../../" + os.path.basename(prefix) + "-mid.txt"]:
                out.writestr(zipfile.ZipInfo(name), b"escaped\n")
        open(bundle_file, "wb").write(buffer.getvalue())
        remote["size"] = len(buffer.getvalue())
        remote["sha256"] = hashlib.sha256(buffer.getvalue()).hexdigest()
    elif edit != "version":
        die(f"unknown edit {edit}")
    text = json.dumps(catalog, indent=2).encode()
    signature = sign(key, text if mode == "good" else text + b" ")
    name = f"catalog_main_{version}"
    open(os.path.join(folder, name + ".json"), "wb").write(text)
    open(os.path.join(folder, name + ".hash"), "w").write(f"{hashlib.sha256(text).hexdigest()}\ned25519 {signature}\n")


def main(argv):
    commands = {"biggest-bundle": biggest_bundle, "path-stats": path_stats, "cache": cache, "store": store,
                "same-store": same_store, "publish": publish}
    if len(argv) < 2 or argv[1] not in commands:
        die(__doc__)
    commands[argv[1]](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
