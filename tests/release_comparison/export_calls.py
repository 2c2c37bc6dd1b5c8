#!/usr/bin/env python3
# One scenario of the release comparison (see compare): calls libztcore's exports in a
# fixed order, as a caller who sets no library setting, and prints a transcript in which
# what is random is masked. Per call: the result, the last error code, what was printed,
# the lines appended to ztcore.log and the output file (the armour and line lengths of its
# text form, its DER with the contents of every BIT STRING and time zeroed; GUID labels and
# long hex values of the dump masked).
# Usage: export_calls.py LIBRARY_FOLDER SCENARIO WORK_FOLDER (CA_FOLDER in the environment).
import base64, ctypes, os, re, subprocess, sys, tempfile, shutil, hashlib

LIB = sys.argv[1]
SCENARIO = sys.argv[2]
WORK = sys.argv[3]

libc = ctypes.CDLL(None)
lib = ctypes.CDLL(os.path.join(LIB, "libztcore.so"))

class Req(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_uint32)] + [(n, ctypes.c_void_p) for n in (
        "containerName", "ogrnip", "snils", "givenName", "surname", "commonName", "locality",
        "stateOrProvince", "country", "email", "inn", "ogrn", "organizationalUnit", "organization",
        "title", "street", "kpp")]

keep = []
def W(text):
    if text is None:
        return None
    units = list(text.encode("utf-16-le"))
    arr = (ctypes.c_uint16 * (len(units) // 2 + 1))(*[units[i] | (units[i + 1] << 8) for i in range(0, len(units), 2)], 0)
    keep.append(arr)
    return ctypes.cast(arr, ctypes.c_void_p)

EVERY = dict(ogrnip="304500116000157", snils="11223344595", givenName="Иван Иванович", surname="Иванов",
             commonName='ООО "Ромашка"', locality="Москва", stateOrProvince="77 г. Москва", country="RU",
             email="info@romashka.ru", inn="007707083893", ogrn="1027700132195", organizationalUnit="Бухгалтерия",
             organization='ООО "Ромашка"', title="Генеральный директор", street="ул. Ленина, д. 1", kpp="773601001")

def Record(kind, name, **over):
    r = Req()
    r.kind = kind
    r.containerName = W(name)
    fields = dict(EVERY)
    fields.update(over)
    for k, v in fields.items():
        setattr(r, k, W(v))
    keep.append(r)
    return ctypes.byref(r)

for f in ("Init", "CreateContainer", "CreateCertificateRequest", "CreateRequest", "GetCertificate",
          "SetCertificateToContainer"):
    getattr(lib, f).restype = ctypes.c_int32
lib.GetErrorCode.restype = ctypes.c_uint32
lib.GetErrorDescription.restype = ctypes.POINTER(ctypes.c_uint16)
lib.GetErrorDescription.argtypes = [ctypes.c_uint32]
lib.AllocateMemory.restype = ctypes.c_void_p
lib.AllocateMemory.argtypes = [ctypes.c_uint32]
lib.FreeMemory.argtypes = [ctypes.c_void_p]
lib.FreeMemory.restype = None
lib.Test.restype = None
for f in ("Init", "CreateContainer"):
    getattr(lib, f).argtypes = [ctypes.c_void_p]
for f in ("CreateCertificateRequest", "CreateRequest"):
    getattr(lib, f).argtypes = [ctypes.c_void_p, ctypes.c_void_p]
lib.GetCertificate.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
lib.SetCertificateToContainer.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

os.chdir(WORK)
out_fd = os.dup(1)
def emit(line):
    os.write(out_fd, (line + "\n").encode())

def mask_text(t):
    t = re.sub(r"\b[0-9a-f]{32}\b", "<guid>", t)
    t = re.sub(r"[0-9a-f]{64,}", "<hex>", t)
    t = re.sub(r"^\S+ \S+ (Error code=)", r"<time> \1", t, flags=re.M)
    return t

def mask_der(der):
    out = bytearray(der)
    def walk(start, end):
        i = start
        while i < end:
            tag = out[i]; i += 1
            if i >= end: return
            l = out[i]; i += 1
            if l & 0x80:
                n = l & 0x7f
                l = int.from_bytes(out[i:i + n], "big"); i += n
            if tag in (0x03, 0x17, 0x18):
                out[i:i + l] = bytes(l)
            elif tag & 0x20:
                walk(i, i + l)
            i += l
    try:
        walk(0, len(out))
    except Exception:
        return "undecodable"
    return bytes(out).hex()

def describe_file(path):
    if path is None or not os.path.lexists(path):
        return "absent"
    if os.path.isdir(path):
        return "dir"
    data = open(path, "rb").read()
    text = data.decode("latin-1")
    m = re.match(r"-----BEGIN ([A-Z ]+)-----(\r\n)?(.*?)(\r\n)?-----END ([A-Z ]+)-----(\r\n)?$", text, re.S)
    if not m:
        return "raw %d %s" % (len(data), hashlib.sha256(data).hexdigest()[:16])
    body = m.group(3)
    lines = [len(l) for l in body.split("\r\n")]
    der = base64.b64decode(body.replace("\r\n", ""))
    return "form %s crlf=%s,%s,%s lines=%s der=%s" % (m.group(1), bool(m.group(2)), bool(m.group(4)), bool(m.group(6)),
                                                    lines[:3] + ["..."] + lines[-1:], mask_der(der))

log_seen = os.path.getsize(os.path.join(WORK, "ztcore.log")) if os.path.exists(os.path.join(WORK, "ztcore.log")) else 0
def call(name, fn, outfile=None):
    global log_seen
    libc.fflush(None)
    cap = tempfile.TemporaryFile()
    os.dup2(cap.fileno(), 1)
    try:
        result = fn()
    finally:
        libc.fflush(None)
        os.dup2(out_fd, 1)
    cap.seek(0)
    printed = cap.read().decode("utf-8", "replace")
    log = open("ztcore.log", "rb").read().decode("utf-8", "replace") if os.path.exists("ztcore.log") else ""
    new_log = log[log_seen:]
    log_seen = len(log)
    code = lib.GetErrorCode()
    emit("== %s -> %s code=0x%x" % (name, result, code))
    for line in mask_text(printed).splitlines():
        emit("   stdout: " + line)
    if new_log:
        emit("   log: " + mask_text(new_log).replace("\r\n", "\\r\\n").replace("\n", "\\n"))
    if outfile is not None:
        emit("   file: " + describe_file(outfile))

def P(name):
    return os.path.join(WORK, name)

def issue(request_file, out_der):
    ca = os.environ["CA_FOLDER"]
    subprocess.run(["openssl", "x509", "-req", "-engine", "gost", "-in", request_file, "-CA", ca + "/ca.pem",
                    "-CAkey", ca + "/ca.key", "-set_serial", "7", "-days", "30", "-outform", "DER", "-out", out_der],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

if SCENARIO == "uninitialised":
    call("GetErrorCode", lambda: lib.GetErrorCode())
    for code in [0, 7, 0xa0] + list(range(0x8000010, 0x800002B)) + [0x12345]:
        d = lib.GetErrorDescription(code)
        units = []
        i = 0
        while d and d[i]:
            units.append(d[i]); i += 1
        emit("   desc 0x%x: %s" % (code, bytes(b for u in units for b in u.to_bytes(2, "little")).decode("utf-16-le")))
    call("CreateContainer", lambda: lib.CreateContainer(W("c")))
    call("CreateCertificateRequest", lambda: lib.CreateCertificateRequest(Record(1, "c"), W(P("a.csr"))), P("a.csr"))
    call("CreateRequest", lambda: lib.CreateRequest(Record(1, "c"), W(P("a.csr"))), P("a.csr"))
    call("GetCertificate", lambda: lib.GetCertificate(W("c"), W(P("a.cer"))), P("a.cer"))
    call("SetCertificateToContainer", lambda: lib.SetCertificateToContainer(W(P("none")), W("c")))
    call("Test", lambda: lib.Test())
    def allocate_zeroed_and_free():
        block = lib.AllocateMemory(16)
        zeroed = bytes((ctypes.c_ubyte * 16).from_address(block)) == bytes(16)
        lib.FreeMemory(block)
        return zeroed
    call("AllocateMemory 16", allocate_zeroed_and_free)
    call("AllocateMemory 0", lambda: lib.AllocateMemory(0) is not None)
    call("FreeMemory null", lambda: lib.FreeMemory(None))
elif SCENARIO == "emptypin":
    call("Init empty", lambda: lib.Init(W("")))
    call("CreateContainer", lambda: lib.CreateContainer(W("c")))
elif SCENARIO == "loglink":
    os.symlink(P("elsewhere.log"), P("ztcore.log"))
    call("Init null", lambda: lib.Init(None))
    call("CreateContainer null", lambda: lib.CreateContainer(None))
    emit("   elsewhere.log exists: %s" % os.path.exists(P("elsewhere.log")))
elif SCENARIO == "wrongpin":
    call("Init 0000", lambda: lib.Init(W("0000")))
    call("CreateContainer", lambda: lib.CreateContainer(W("c")))
    call("CreateCertificateRequest null path", lambda: lib.CreateCertificateRequest(Record(1, "c"), None))
    call("CreateRequest", lambda: lib.CreateRequest(Record(1, "c"), W(P("w.csr"))), P("w.csr"))
    call("GetCertificate", lambda: lib.GetCertificate(W("c"), W(P("w.cer"))), P("w.cer"))
    open(P("junk.cer"), "wb").write(b"junk")
    call("SetCertificateToContainer", lambda: lib.SetCertificateToContainer(W(P("junk.cer")), W("c")))
    call("Test", lambda: lib.Test())
elif SCENARIO == "main":
    call("Init null", lambda: lib.Init(None))
    call("Test empty", lambda: lib.Test())
    call("Init again", lambda: lib.Init(None))
    call("CreateContainer null", lambda: lib.CreateContainer(None))
    call("CreateContainer empty", lambda: lib.CreateContainer(W("")))
    call("CreateContainer c1", lambda: lib.CreateContainer(W("c1")))
    call("CreateContainer c1 again", lambda: lib.CreateContainer(W("c1")))
    call("CreateContainer cyrillic", lambda: lib.CreateContainer(W("контейнер №2")))
    call("CreateCertificateRequest null record", lambda: lib.CreateCertificateRequest(None, W(P("n.csr"))), P("n.csr"))
    for kind in range(0, 6):
        call("CreateCertificateRequest kind %d" % kind,
             lambda: lib.CreateCertificateRequest(Record(kind, "r%d" % kind), W(P("r%d.csr" % kind))), P("r%d.csr" % kind))
    call("CCR no email", lambda: lib.CreateCertificateRequest(Record(3, "ne", email=None), W(P("ne.csr"))), P("ne.csr"))
    call("CCR all empty", lambda: lib.CreateCertificateRequest(Record(1, "ae", **{k: None for k in EVERY}), W(P("ae.csr"))), P("ae.csr"))
    call("CCR inn 10", lambda: lib.CreateCertificateRequest(Record(1, "i10", inn="7701234567"), W(P("i10.csr"))), P("i10.csr"))
    for n in (9, 11, 13, 16):
        call("CCR snils %d" % n, lambda: lib.CreateCertificateRequest(Record(3, "s%d" % n, snils="7" * n), W(P("s%d.csr" % n))), P("s%d.csr" % n))
    call("CCR inn letters", lambda: lib.CreateCertificateRequest(Record(1, "il", inn="77O1234567"), W(P("il.csr"))), P("il.csr"))
    longname = 'Общество с ограниченной ответственностью "Северо-Западная торговая компания"'
    call("CCR long names", lambda: lib.CreateCertificateRequest(Record(1, "ln", organization=longname, commonName=longname, title="т" * 65, organizationalUnit="о" * 65, locality="л" * 129, stateOrProvince="с" * 129, street="у" * 129), W(P("ln.csr"))), P("ln.csr"))
    call("CCR country RUS", lambda: lib.CreateCertificateRequest(Record(1, "rus", country="RUS"), W(P("rus.csr"))), P("rus.csr"))
    call("CCR email cyrillic", lambda: lib.CreateCertificateRequest(Record(1, "ec", email="почта@x.ru"), W(P("ec.csr"))), P("ec.csr"))
    call("CCR email comma", lambda: lib.CreateCertificateRequest(Record(1, "em", email="a@x.ru,b@x.ru"), W(P("em.csr"))), P("em.csr"))
    call("CCR existing c1", lambda: lib.CreateCertificateRequest(Record(1, "c1"), W(P("x.csr"))), P("x.csr"))
    call("CCR null path", lambda: lib.CreateCertificateRequest(Record(1, "np"), None))
    call("CCR missing dir", lambda: lib.CreateCertificateRequest(Record(1, "md"), W(P("missing/x.csr"))), P("missing/x.csr"))
    call("CCR dir itself", lambda: lib.CreateCertificateRequest(Record(1, "di"), W(WORK)))
    call("CCR kind 0 null path", lambda: lib.CreateCertificateRequest(Record(0, "k0"), None))
    call("CCR existing null path", lambda: lib.CreateCertificateRequest(Record(1, "c1"), None))
    call("CreateRequest c1", lambda: lib.CreateRequest(Record(1, "c1"), W(P("c1.csr"))), P("c1.csr"))
    call("CreateRequest c1 kind 2", lambda: lib.CreateRequest(Record(2, "c1"), W(P("c1b.csr"))), P("c1b.csr"))
    call("CreateRequest missing", lambda: lib.CreateRequest(Record(1, "nothing"), W(P("nothing.csr"))), P("nothing.csr"))
    call("CreateRequest null record", lambda: lib.CreateRequest(None, W(P("nr.csr"))), P("nr.csr"))
    call("CreateRequest kind 0", lambda: lib.CreateRequest(Record(0, "c1"), W(P("k0.csr"))), P("k0.csr"))
    call("CreateRequest null path", lambda: lib.CreateRequest(Record(1, "c1"), None))
    call("CreateRequest missing null path", lambda: lib.CreateRequest(Record(1, "nothing"), None))
    # output files
    name250 = "n" * 250
    call("CreateRequest 250-byte name", lambda: lib.CreateRequest(Record(1, "c1"), W(P(name250))), P(name250))
    call("CreateRequest 250-byte name again", lambda: lib.CreateRequest(Record(1, "c1"), W(P(name250))), P(name250))
    os.makedirs(P("real"), exist_ok=True)
    open(P("real/t.csr"), "wb").write(b"old")
    os.symlink("real/t.csr", P("link.csr"))
    call("CreateRequest symlink", lambda: lib.CreateRequest(Record(1, "c1"), W(P("link.csr"))), P("real/t.csr"))
    emit("   link still a link: %s" % os.path.islink(P("link.csr")))
    open(P("ro.csr"), "wb").write(b"old")
    os.chmod(P("ro.csr"), 0o444)
    call("CreateRequest 0444 (as root)", lambda: lib.CreateRequest(Record(1, "c1"), W(P("ro.csr"))), P("ro.csr"))
    # certificates
    call("GetCertificate none", lambda: lib.GetCertificate(W("c1"), W(P("c1.cer"))), P("c1.cer"))
    call("GetCertificate null name", lambda: lib.GetCertificate(None, W(P("c1.cer"))), P("c1.cer"))
    call("GetCertificate missing", lambda: lib.GetCertificate(W("nothing"), W(P("m.cer"))), P("m.cer"))
    issue(P("r1.csr"), P("r1.der"))
    issue(P("r2.csr"), P("r2.der"))
    der = open(P("r1.der"), "rb").read()
    open(P("r1.pem"), "w").write("-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(der).decode() + "-----END CERTIFICATE-----\n")
    open(P("r1.b64"), "w").write(base64.b64encode(der).decode())
    open(P("empty.cer"), "wb").write(b"")
    call("SetCert null path", lambda: lib.SetCertificateToContainer(None, W("r1")))
    call("SetCert null name", lambda: lib.SetCertificateToContainer(W(P("r1.der")), None))
    call("SetCert missing file", lambda: lib.SetCertificateToContainer(W(P("nofile")), W("r1")))
    call("SetCert empty file", lambda: lib.SetCertificateToContainer(W(P("empty.cer")), W("r1")))
    call("SetCert wrong container", lambda: lib.SetCertificateToContainer(W(P("r2.der")), W("r1")))
    call("SetCert missing container", lambda: lib.SetCertificateToContainer(W(P("r1.der")), W("nothing")))
    call("SetCert der", lambda: lib.SetCertificateToContainer(W(P("r1.der")), W("r1")))
    call("SetCert again", lambda: lib.SetCertificateToContainer(W(P("r1.pem")), W("r1")))
    call("SetCert pem r2", lambda: lib.SetCertificateToContainer(W(P("r2.der")), W("r2")))
    call("GetCertificate r1", lambda: lib.GetCertificate(W("r1"), W(P("r1.cer"))), P("r1.cer"))
    call("GetCertificate r1 null path", lambda: lib.GetCertificate(W("r1"), None))
    call("GetCertificate r1 missing dir", lambda: lib.GetCertificate(W("r1"), W(P("missing/r1.cer"))), P("missing/r1.cer"))
    open(P("big.cer"), "wb").write(b"A" * (2 << 20))
    call("SetCert 2 MiB file", lambda: lib.SetCertificateToContainer(W(P("big.cer")), W("r3")))
    call("SetCert directory", lambda: lib.SetCertificateToContainer(W(WORK), W("r3")))
    open(P("r4.pem"), "w").write("-----BEGIN CERTIFICATE-----\r\n" + base64.encodebytes(open(P("r1.der"),"rb").read()).decode().replace("\n","\r\n") + "-----END CERTIFICATE-----\r\n")
    call("SetCert b64 wrong key", lambda: lib.SetCertificateToContainer(W(P("r1.b64")), W("r4")))
    open(P("ro.cer"), "wb").write(b"old")
    os.chmod(P("ro.cer"), 0o444)
    call("GetCertificate 0444 (as root)", lambda: lib.GetCertificate(W("r1"), W(P("ro.cer"))), P("ro.cer"))
    call("Init explicit pin", lambda: lib.Init(W("4170352968")))
    call("Test full", lambda: lib.Test())
    call("GetErrorCode", lambda: lib.GetErrorCode())

elif SCENARIO == "setup":
    call("Init null", lambda: lib.Init(None))
    call("CreateCertificateRequest c1", lambda: lib.CreateCertificateRequest(Record(1, "c1"), W(P("c1.csr"))), P("c1.csr"))
    call("CreateCertificateRequest c2", lambda: lib.CreateCertificateRequest(Record(1, "c2"), W(P("c2.csr"))), P("c2.csr"))
    issue(P("c1.csr"), P("c1.der"))
    issue(P("c2.csr"), P("c2.der"))
    call("SetCert c1", lambda: lib.SetCertificateToContainer(W(P("c1.der")), W("c1")))
elif SCENARIO.startswith("fault-"):
    what = SCENARIO[len("fault-"):]
    emit("   rule: %s %s" % (os.environ.get("ZTFAULT_FAIL"), os.environ.get("ZTFAULT_REFUSE_ATTRIBUTE")))
    call("Init null", lambda: lib.Init(None))
    calls = {
        "CreateContainer": lambda: lib.CreateContainer(W("c1")),
        "CreateContainerNew": lambda: lib.CreateContainer(W("new")),
        "CreateCertificateRequest": lambda: lib.CreateCertificateRequest(Record(1, "c1"), W(P("f.csr"))),
        "CreateCertificateRequestNew": lambda: lib.CreateCertificateRequest(Record(1, "new2"), W(P("f.csr"))),
        "CreateCertificateRequestMissingDir": lambda: lib.CreateCertificateRequest(Record(1, "new3"), W(P("missing/f.csr"))),
        "CreateRequest": lambda: lib.CreateRequest(Record(1, "c1"), W(P("f.csr"))),
        "GetCertificate": lambda: lib.GetCertificate(W("c1"), W(P("f.cer"))),
        "SetCertificateToContainer": lambda: lib.SetCertificateToContainer(W(P("c2.der")), W("c2")),
        "Test": lambda: lib.Test(),
    }
    call(what, calls[what], P("f.csr") if "Request" in what else (P("f.cer") if what == "GetCertificate" else None))
    call("Test after", lambda: lib.Test())
