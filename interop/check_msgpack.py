"""Decodes every answer the engine sent (FOLDER/*.msgpack) with the standard MessagePack library in its
strict default mode (str must be UTF-8) and checks that the Latin-1 text sent to the engine comes back with
U+FFFD in place of its ill-formed bytes: check_msgpack.py FOLDER."""
import glob
import sys

import msgpack


def texts(obj):
    if isinstance(obj, str):
        yield obj
    elif isinstance(obj, (list, tuple)):
        for item in obj:
            yield from texts(item)
    elif isinstance(obj, dict):
        for key, value in obj.items():
            yield from texts(key)
            yield from texts(value)


def main(folder):
    failures = 0
    seen = set()
    files = sorted(glob.glob(f"{folder}/*.msgpack"))
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        try:
            # Maps keyed by ids have integer keys.
            message = msgpack.unpackb(data, raw=False, strict_map_key=False)
        except Exception as error:  # noqa: BLE001 - any refusal is the failure being looked for
            print(f"FAIL: {path}: {error}")
            failures += 1
            continue
        seen.update(texts(message))
    if "caf\ufffd \ufffd" not in seen:
        print("FAIL: the Latin-1 text did not come back with U+FFFD in place of its ill-formed bytes")
        failures += 1
    if not files:
        print("FAIL: no answers to check")
        failures += 1
    print(f"check_msgpack: {len(files)} messages, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
