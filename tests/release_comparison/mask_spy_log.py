#!/usr/bin/env python3
# One pkcs11-spy log on standard input, masked on standard output (see spy_logs): what
# differs from one run to the next without saying anything of the calls is replaced by a
# mark, so that two runs of the same code give the same text. Masked: the call times, the
# module's path (its folder), buffer addresses (a null one stays: it asks for a length),
# token serial numbers, GUID labels (32 lowercase hex digits) and the bytes of the values
# that are random or made from random ones (key values, signatures, digests, certificates,
# requests and their serial numbers) with the lengths of the random attributes, and the
# temporary labels of zt's certificate replacement.
import re, sys

RANDOM_ATTRIBUTES = ("CKA_VALUE", "CKA_SERIAL_NUMBER", "CKA_ISSUER", "CKA_SUBJECT")
RANDOM_BUFFERS = ("pSignature", "pDigest", "pData", "pPart")

def guid_words(line):
    words = line.split()
    if len(words) != 8 or not all(re.fullmatch(r"[0-9a-f]{8}", w) for w in words):
        return False
    try:
        text = bytes.fromhex("".join(words)).decode("ascii")
    except (ValueError, UnicodeDecodeError):
        return False
    return re.fullmatch(r"[0-9a-f]{32}", text) is not None

out = []
masking = False  # inside the hex dump of a random value
lines = sys.stdin.read().split("\n")
i = 0
while i < len(lines):
    line = lines[i]
    i += 1
    if re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}", line):
        out.append("<time>")
        continue
    line = re.sub(r'^Loaded: ".*/([^/]+)"$', r'Loaded: "<folder>/\1"', line)
    line = re.sub(r"(serialNumber:\s+)'[^']*'", r"\1'<serial>'", line)
    line = re.sub(r"\b(?!0{16})[0-9a-f]{16}( / -?\d+)", r"<address>\1", line)
    if "zt-replaced-" in line:  # the temporary label of zt's certificate replacement (with a pid)
        out[-1] = re.sub(r" / \d+$", " / <length>", out[-1])
        out.append("    <zt-replaced label>")
        masking = True  # its further lines
        continue
    if guid_words(line):
        out.append("    <guid>")
        if i < len(lines) and lines[i].startswith("     "):
            i += 1
            out.append("     <guid>")
        continue
    dump = re.match(r"    [0-9A-Fa-f]{8}  ", line)
    if dump:
        if masking:
            if out[-1] not in ("    <random bytes>", "    <zt-replaced label>"):
                out.append("    <random bytes>")
            continue
    else:
        stripped = line.strip()
        name = stripped.split(" ")[0] if stripped else ""
        if name in RANDOM_ATTRIBUTES:
            line = re.sub(r" / \d+$", " / <length>", line)
        masking = name in RANDOM_ATTRIBUTES or any(name.startswith(b) for b in RANDOM_BUFFERS) or \
            any(("] " + b) in line for b in RANDOM_BUFFERS)
    out.append(line)
sys.stdout.write("\n".join(out))
