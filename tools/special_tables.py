#!/usr/bin/env python3
"""Writes vecmath/special/tables.cpp: the constants and tables of the gamma,
exponential-integral and Bessel routines.

  tools/special_tables.py > vecmath/special/tables.cpp

Three kinds of data:
  - tables built by their rule from values computed in mpmath at 60 digits
    and rounded once (reciprocals and logarithms of the scalar logarithms,
    powers of two, the EP logarithm table, the bits of 1/(2 pi) and 1/pi);
  - the published constants, each the double, float or extended value
    nearest the decimal given, or given by its bits;
  - the fitted coefficients of tools/special_fits.py (special_fits.json),
    rounded here to their formats: doubles, pairs hi + lo, extended values.
Checks before printing: the rule tables against every entry the method
prints, the centres of the zones against the printed ones (their high
parts: the low parts here are the rest of the exact zero, which the
printed ones approach to about 1e-19), and each fitted polynomial, rounded,
against its function on a grid (printed to stderr).
"""
import json
import os
import struct
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
mp.mp.dps = 60


# --- Formats --------------------------------------------------------------

def rounded(x, bits):
    with mp.workprec(bits):
        return +mp.mpf(x)


def dbits(x):
    v = float(rounded(x, 53))
    return struct.unpack("<Q", struct.pack("<d", v))[0]


def fbits(x):
    v = float(rounded(x, 24))
    b = struct.unpack("<I", struct.pack("<f", v))[0]
    assert mp.mpf(struct.unpack("<f", struct.pack("<I", b))[0]) == rounded(x, 24), x
    return b


def dval(b):
    return mp.mpf(struct.unpack("<d", struct.pack("<Q", b))[0])


def fval(b):
    return mp.mpf(struct.unpack("<f", struct.pack("<I", b))[0])


def dec(s):
    """The double nearest the decimal s, as bits."""
    return struct.unpack("<Q", struct.pack("<d", float(s)))[0]


def decf(s):
    return struct.unpack("<I", struct.pack("<f", float(s)))[0]


def ext_bits(x):
    """(significand, sign and exponent) of x rounded to 64 significant bits."""
    x = rounded(x, 64)
    if x == 0:
        return 0, 0
    sign = 0x8000 if x < 0 else 0
    m, e = mp.frexp(abs(x))  # x = m 2^e, m in [1/2, 1)
    sig = int(m * mp.mpf(2) ** 64)
    assert sig >> 63 == 1
    return sig, sign | (e - 1 + 16383)


def ext_from_hex(h):
    b = int(h, 16)
    return b & ((1 << 64) - 1), b >> 64


def ext_val(sig, se):
    sign = -1 if se & 0x8000 else 1
    return sign * mp.mpf(sig) * mp.mpf(2) ** ((se & 0x7FFF) - 16383 - 63)


def pair(x, fmt):
    """hi + lo of x in doubles ('d') or floats ('f')."""
    if fmt == "d":
        hi = dbits(x)
        return hi, dbits(mp.mpf(x) - dval(hi))
    hi = fbits(x)
    return hi, fbits(mp.mpf(x) - fval(hi))


def check(name, got, want):
    if got != want:
        sys.exit(f"{name}: got {got!r}, want {want!r}")


# --- C++ output -----------------------------------------------------------

def h64(v):
    return f"0x{v:016X}"


def h32(v):
    return f"0x{v:08X}"


def slot(x):
    sig, se = x if isinstance(x, tuple) else ext_bits(x)
    return f"{{{h64(sig)}, 0x{se:04X}}}"


def lst(items, per_line=4, indent=8):
    items = list(items)
    pad = " " * indent
    lines = [", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line)]
    return "{" + (",\n" + pad).join(lines) + "}"


def d64(values):
    return lst([h64(v) for v in values])


def d32(values):
    return lst([h32(v) for v in values], 6)


def ext_list(values, per_line=2):
    return lst([slot(v) for v in values], per_line)


def struct_init(ctype, name, fields):
    body = ",\n".join(f"    .{k} = {v}" for k, v in fields)
    return f"const {ctype} {name} = {{\n{body},\n}};\n"


def array(ctype, name, values, size=None, per_line=4):
    width = {"uint64_t": 16, "uint32_t": 8}.get(ctype)
    if width:
        items = [f"0x{v:0{width}X}" for v in values]
    else:
        items = list(values)
    n = size or len(items)
    lines = [", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line)]
    return f"alignas(64) const {ctype} {name}[{n}] = {{\n    " + ",\n    ".join(lines) + ",\n};\n"


# --- Rule tables ----------------------------------------------------------

def reciprocals():
    r = [mp.nint(2048 / (1 + (j + mp.mpf(0.5)) / 256)) / 2048 for j in range(256)]
    check("r_0", r[0], mp.mpf("0.998046875"))
    check("r_1", r[1], mp.mpf("0.994140625"))
    check("r_255", r[255], mp.mpf("0.50048828125"))
    return r


def truncated(x, bits):
    """x cut toward zero to `bits` significant bits."""
    m, e = mp.frexp(x)
    return mp.floor(m * mp.mpf(2) ** bits) * mp.mpf(2) ** (e - bits)


def slog_table(r):
    out = []
    for rj in r:
        v = -mp.log(rj)
        head = truncated(v, 21)
        assert dbits(head) & 0xFFFFFFFF == 0
        out += [dbits(v - head), dbits(head)]  # {tail, head}
    return out


def dlog_table(r):
    out = []
    for rj in r:
        v = -mp.log(rj)
        _, e = mp.frexp(v)
        unit = max(mp.mpf(2) ** -48, mp.mpf(2) ** (e - 40))
        head = mp.nint(v / unit) * unit
        out += [dbits(head), dbits(v - head)]  # {head, tail}
    return out


def spower_table():
    out = []
    for j in range(-64, 64):
        v = mp.mpf(2) ** (mp.mpf(j) / 128)
        head = truncated(v, 32)
        out += [dbits(v - head), dbits(head)]  # {tail, head}
    check("2^0 pair", out[128:130], [0, dbits(1)])
    return out


def dpower_table():
    out = []
    for j in range(-128, 128):
        v = mp.mpf(2) ** (mp.mpf(j) / 256)
        head = rounded(v, 32)
        assert dbits(head) & 0x1FFFFF == 0
        out += [dbits(head), dbits(v - head)]  # {head, tail}
    check("2^0 pair", out[256:258], [dbits(1), 0])
    return out


def inverse_pi_bits():
    words = []
    v = 1 / (2 * mp.pi)
    with mp.workdps(120):
        v = 1 / (2 * mp.pi)
        bits = int(mp.floor(v * mp.mpf(2) ** 256))
    for i in range(8):
        words.append((bits >> (32 * (7 - i))) & 0xFFFFFFFF)
    check("1/(2 pi) words", words, [0x28BE60DB, 0x9391054A, 0x7F09D5F4, 0x7D4D3770, 0x36D8A566,
                                    0x4F10E410, 0x7F9458EA, 0xF7AEF158])
    with mp.workdps(120):
        W = int(mp.floor(mp.mpf(2) ** 92 / mp.pi))
    w = [(W >> 64) & 0xFFFFFFFF, (W >> 32) & 0xFFFFFFFF, W & 0xFFFFFFFF]
    check("floor(2^92/pi)", w, [0x0517CC1B, 0x727220A9, 0x4FE13ABE])
    return [0] + words, w


# --- Published data -------------------------------------------------------

SLGAMMA_INTERVALS = [
    ["2.618934880660767", "-7.819530277739463", "12.280855985759299", "-14.187536543304514",
     "11.896488118446243", "-6.847484552026849", "2.568986442876742", "-0.5664763377200432",
     "0.05576228304781816"],
    ["-0.12148629053584961", "2.8471629265300675e-12", "0.4838361227490464", "-0.14758773392299096",
     "0.06462479228880302", "-0.032783884104987254", "0.01808878570610407", "-0.009330241652046085",
     "0.009548285674792423"],
    ["2.231950714242066", "-5.492422926899898", "6.087411991953703", "-4.661925793284611",
     "2.640594300999947", "-1.0323940125560764", "0.26375394564840393", "-0.03966273693117704",
     "0.0026653556501803895"],
    ["2.0785126152567317", "-4.7893558709793576", "4.675815346632483", "-3.039909851141845",
     "1.4739380162753994", "-0.4945369715882629", "0.10854449687626426", "-0.014031570635625828",
     "0.0008108774257969853"],
]
SLGAMMA_Q = ["-1.007437551154768", "1.7884191104221256", "-1.319254397683353", "0.8106727579778737",
             "-0.3695688526116071", "0.12286581200585678", "-0.02940429186540842", "0.004936169746782409",
             "-0.0005519944130247472", "3.694874160398032e-05", "-1.120492217138287e-06"]
# (lo, c, hi) bits and the cubic a, b, d1, d0; (-3, -2) then (-4, -3), left then right.
SLGAMMA_WINDOWS = [
    [((0xC005FB43A9328A1D, 0xC005FB410A1BD901, 0xC005FB3E6B0527E5),
      ("-20.095134918364234", "9.575189476003237", "-1.9143501856116005", "1.733509244024501e-16")),
     ((0xC003A7FF3517A988, 0xC003A7FC9600F86C, 0xC003A7F9F6EA4750),
      ("1.411291143123297", "4.858320951674879", "1.5156034480216576", "5.619192358950097e-17"))],
    [((0xC00FA47BD0D6F455, 0xC00FA471547C2FE5, 0xC00FA45D80000000),
      ("-3730.604724430541", "251.7146828802708", "-20.725060845803696", "-4.14382750757705e-16")),
     ((0xC00926105BB50ACB, 0xC009260DBC9E59AF, 0xC009260B1D87A893),
      ("112.2689863227796", "25.83133837514846", "7.7818846581313625", "1.6978655906121085e-15"))],
]
SLGAMMA_REFLECTION = [0xBFFA51A662480E35, 0xBFE15132555C9EDD, 0xBFD5B3F19F7A341F, 0xBFD013F6E1B86C4F,
                      0xBFC93E08C9EE284B, 0xBFC86A0D5252E778, 0xBFA4452CC28E15A9, 0xBFD58731A486E820]
LN_SQRT_2PI = "3FFEEB3F8E4325F5A535"
X0_EXT = "3FFFBB16C31AB5F1FC00"

STGAMMA_UNIT = [
    ["0.99999999983358", "-0.5772155771581606", "0.9890483939421162", "-0.9072269670744424",
     "0.9775808454781506", "-0.9442295868796947", "0.7949213658599222", "-0.39944989287358235"],
    ["0.8856031943840501", "-2.2210540243654014e-10", "0.4284869187829247", "-0.13070278663156445",
     "0.160846722465645", "-0.09338332580631012", "0.06081739311930535", "-0.07863064951977855"],
    ["0.9995580816756666", "-0.5709949097887863", "0.9498698612617159", "-0.7611401038967611",
     "0.6182922291377871", "-0.3377193792064782", "0.12210106186232565", "-0.019970108840731273"],
    ["0.9978172263008711", "-0.55489295664542", "0.8855781752462418", "-0.6174672917313936",
     "0.42420520313848076", "-0.1792267595120129", "0.049669021809318446", "-0.005682618607771748"],
]
STGAMMA_SINE = [0x3E90FC992FF39E13, 0xBEC144B2760626E2, 0xC026FB0D377656CC, 0x405541D7ABECEFCA,
                0x3FFFB15F95A22324, 0x406CE58F4A41C6E7, 0xC023D59A47DBFCD3, 0x404453786302C61E]

DLGAMMA_CENTRES = [
    (0xC005FB410A1BD901, "0.041", 0xC003A7FC9600F86C, "0.05"),
    (0xC00FA471547C2FE5, "0.006", 0xC009260DBC9E59AF, "0.02"),
    (0xC013F7577A6EEAFD, "0.00125", 0xC010284E78599581, "0.005"),
    (0xC017FE92F591F40D, "0.0002", 0xC014086A57F0B6D9, "0.001"),
    (0xC01BFFCBF76B86F0, "2.75e-5", 0xC018016B25897C8D, "0.0002"),
    (0xC01FFFF97F8159CF, "3e-6", 0xC01C0033FDEDFE1F, "2.75e-5"),
    (0xC021FFFFA3884BD0, "4e-7", 0xC02000034028B3F9, "3.5e-6"),
    (0xC023FFFFF6C0D7C0, "3e-8", 0xC02200005C7768FB, "3.75e-7"),
    (0xC025FFFFFF28CDD4, "3.5e-9", 0xC0240000093F2777, "3.7e-8"),
    (0xC027FFFFFFEE1127, "2.25e-10", 0xC026000000D7322A, "3.5e-9"),
    (0xC029FFFFFFFE9EDC, "2e-11", 0xC02800000011EED9, "2.75e-10"),
    (0xC02BFFFFFFFFE6C7, "7.5e-13", 0xC02A000000016124, "2e-11"),
    (0xC02DFFFFFFFFFE52, "4.97e-14", 0xC02C000000001939, "1e-12"),
]
DLGAMMA_REFLECTION_HIGH = ["-0.14284882071055655", "-0.12523497868494537", "-0.10890866797245921",
                           "-0.11452384662150583", "-0.024749593136170919", "-0.28483436144791585",
                           "0.30355392106281215", "-0.43920530668000263"]

SEXPINT1 = {
    "p": [0xC0251BA88AB21EC6, 0xC03590BB83BBE15E, 0xC022E963F658BE6E, 0xBFEFFFFAFD22C488, 0xBE49CCA83531743A],
    "q": [0xBFB9E70AF99584AB, 0x402805F4FFA35688, 0x404550077C2523F7, 0x40433DE4FCC4AA27, 0x4026E94C84E21E10],
    "a": [0x3E94BC9210789DB4, 0x3EFDB8EF3C767BA5, 0x3F5B4E7FB96B3E28, 0x3FAC71C720BE04DB, 0x3FEFFFFFFFFD87DB],
    "b": [0xBECA8791531F8450, 0xBF2E55A9AA1C84F0, 0xBF85555710A58ED7, 0xBFCFFFFFFDF10778],
    "gamma": 0x3FE2788CFC6FB619,
    "exp_log2e_128": 0x40671547652B82FE, "exp_c1": 0x3F762E4200000000, "exp_c2": 0x3E2FDF473DE6AF28,
    "exp_poly": [0x3FC5555555555405, 0x3FA555555555541D, 0x3F8111116887CD7C, 0x3F56C16C87372663],
    "ep_log": [0xBFDFFFFFFFFFF81F, 0x3FD55555555543C5, 0xBFD0000148058EE1, 0x3FC9999CACDB4D0A],
    "ln2": 0x3FE62E42FEFA39EF,
    "ep_num": [0x3E7AD42F391A33D6, 0xBEE7CCFD0BB6DDD0, 0x3F376FEDC75E80AD, 0xBF78CAFCE99ED60D,
               0x3FAD85420CCDC04C, 0xBFD377375A81DB5C, 0x3FE3C64CF7F0DB03],
    "ep_den": [0x3E50C4A14C96406A, 0xBEC669A81A4DC614, 0x3F1BB4C671778D93, 0xBF60E4730689B12A,
               0x3F97772554ED6242, 0xBFC21D5B2875F242, 0x3FD88E488BCB6AE1],
}
DEXPINT1 = {
    "a": ["3FD2E713739365A3B000", "3FDAD951E547F8C49800", "3FE29C8190A91BB99800", "3FE9A462C49DC92E5000",
          "3FEFEDC5B7C929882000", "3FF5DA740DA740E1B000", "3FFAE38E38E38E38E000", "3FFF8000000000000000"],
    "b": ["BFD6E9CA1CFC1D669800", "BFDEBF444B0A8D627800", "BFE5ECB736CEC50EC800", "BFECD00D00CA26EEF800",
          "BFF2F2B9D648141A5800", "BFF8AAAAAAAAAAA8D800", "BFFD8000000000000000"],
    "gamma": "3FFE93C467E37DB0C7A4",
    "p": ["C00A824C6C8875D1E000", "C00DBB31BE19A1E16000", "C00FA115CC2C3597A800", "C00FEB7CA3CC91B6D000",
          "C00FA9BD7E5971240000", "C00E82108E8487FEF800", "C00BDA6F74D29C915000", "C008C69F33296E797800",
          "C004B501A7FAF27DD800", "BFFEFFFFFFFFFFFF1000", "BFC49E2F24D0CB8C0800"],
    "q": ["BFFFCB67728878DCC000", "400A87769AE3288EE800", "400DED11CEE3BCABF000", "4010821B21587632A800",
          "4010FD762FA22083C800", "4010FDBEAA3FB1126000", "40108CCD442282915000", "400EB3B5757072758000",
          "400C84C19D7E80462800", "4008DCBF6828CD5EB800", "4004BD01A7FAF2756000"],
    "ep_num": [0x3D3722D9D3AE252D, 0xBDB8BD1AB870128F, 0x3E1E90B74419AC37, 0xBE75D48A5839F0DE,
               0x3EC472BAF059E74D, 0xBF0B3A1E7AF364B9, 0x3F49D9D5F7B6E41D, 0xBF817A04B1EDF505,
               0x3FAF8C468C8A8959, 0xBFD12FC3BCFB7EE4, 0x3FDF395E54F2BF7C],
    "ep_den": [0x3D09B07B2C4D1C70, 0xBD938102070724F3, 0x3DFCF0762FEBB099, 0xBE56FB1E235844A8,
               0x3EA7B66B878CFEAD, 0xBEF120B3BCEC7A54, 0x3F31C3244AE613B6, 0xBF6A41A980FC060E,
               0x3F9A882E50676088, 0xBFC08F43468F4293, 0x3FD36304A174A2F1],
}
LOGEXP = {
    "A": ["BFFE8000000000000000", "3FFDAAAAAAAAAAAC1552", "BFFCFFFFFFFFC004AE8A", "3FFCCCCACCD25F7EF9AA"],
    "B2lo": "BFB49F28EA2D2DF7E646", "B3hi": "3FFDAAA0000000000000", "B3lo": "3FF1AAAAAAAAAAAAADC6",
    "B": ["BFFCFFFFFFFFFFFFFFEA", "3FFCCCCCCCCCCCCCC236", "BFFCAAAAAAAAAAAB8F55", "3FFC9249249249A4A0C4",
          "BFFBFFFFFFFFFF0A3715", "3FFBE38E38DDBC1754F0", "BFFBCCCCCC8103D7E06E", "3FFBBA2E9A1CE811D305",
          "BFFBAAAC2BCE12338B18", "3FFB9D86222D7A648AC4", "BFFB9033450A5189D630", "3FFADA3EB73F2509BDB7"],
    "G": ["BFFE8000000000000041", "3FFDAAAAAAAAAAAAABEA", "BFFCFFFFFFFFEFE6E52E", "3FFCCCCCCCCCB4796149",
          "BFFCAAAAFBDE6BC3DEDD", "3FFC92497ECBBF12A224"],
    "ln2": "3FFEB17217F7D1CF79AC", "ln2_hi": "3FFEB17217F800000000", "ln2_lo": "BFDCB8C21950D8713000",
    "exp_bound_positive": "400CB17217F7D1CF79AC", "exp_bound_negative": "400CB220C44769C201E8",
    "H2": "3FFE80000000000AAAAB", "H3": "3FFCAAAAAAAAAAB77778",
    "inv_ln2_256": "4007B8AA3B295C17F000", "L1": "3FF6B17217F800000000", "L2": "BFD4B8C21950D8713000",
    "E": ["3FFCAAAAAAAAAAA0293E", "3FFAAAAAAAAAAAA0E910", "3FF888888B443E6BDC82", "3FF5B60B6439B9331BC1"],
    "two_8192": "5FFF8000000000000000", "two_minus_8192": "1FFF8000000000000000",
    "two_10000": "670F8000000000000000", "two_minus_10000": "18EF8000000000000000",
    "log_min_normal": "C00CB16C8C671210EB2F",
}

SI0_HI = ["1.5557672683374785e-27", "-4.339566733932507e-25", "3.6273944880175357e-22", "3.2381946401168814e-20",
          "3.38756301962801e-17", "8.984088836370627e-15", "2.4248459143394463e-12", "4.701540823326411e-10",
          "6.783515260622153e-08", "6.7814307840308174e-06", "0.00043402970186434686", "0.015624993480741978",
          "0.25", "1.0"]
SI0_LO = ["-1.7801577055962547e-21", "-1.3970357590165266e-17", "1.3553654768679838e-15", "-4.6580347543533074e-14",
          "-2.4809989132568155e-12", "-3.2782618286653076e-10", "8.460405709342922e-09", "-1.4834640182925796e-09"]
SI1_HI = ["7.522914678076085e-29", "-3.922292841659064e-26", "2.6296055075427304e-23", "-1.6804867836740372e-21",
          "2.2506401599291932e-18", "4.3493752178079233e-16", "1.564315490294385e-13", "3.334022641299228e-11",
          "5.6605555798228124e-09", "6.779986279070727e-07", "5.42552224942483e-05", "0.002604158129543066",
          "0.0625000149011612", "0.5"]
SI1_LO = ["-2.0770837740010598e-36", "3.0869067103881277e-34", "4.491324583842133e-31", "-4.677370939910619e-29",
          "-3.869220683516365e-26", "-4.0355844103090875e-24", "-3.587111135498469e-21", "1.6969522378585279e-18",
          "-2.4446105394143055e-17", "-2.5091087790373584e-14", "-1.114156943787803e-12", "-7.748170854915415e-11",
          "1.978634200927587e-10", "-3.899548683961029e-09"]
DI0_PLAIN = ["9.908986665504189e-15", "2.3989531885301567e-12", "4.709654718312314e-10", "6.781680560744735e-08",
             "6.781684073931955e-06", "0.0004340277777435508", "0.01562500000001258", "0.24999999999999825", "1.0"]
DI1_PLAIN = ["1.6002230986000983e-18", "5.185726471697901e-16", "1.5020517419345825e-13", "3.3639121306126435e-11",
             "5.651404060124383e-09", "6.78168401155033e-07", "5.425347222435331e-05", "0.0026041666666652605",
             "0.06250000000000036", "0.5"]
SI_EXP_POLY = ["0.00019924170919694006", "0.0013948580017313361", "0.008333249017596245", "0.041666217148303986",
               "0.1666666716337204", "0.5", "1.0"]
DI_EXP_POLY = ["2.505209719596714e-08", "2.76262627898013e-07", "2.7557414787623687e-06", "2.480150460214328e-05",
               "0.0001984126970746929", "0.0013888888932258889", "0.008333333333397832", "0.041666666666573905",
               "0.16666666666666563", "0.5000000000000006", "1.0"]

ASYMPTOTIC_SINGLE = {  # order: (P, Q), powers 0 .. 5
    0: ([0x3feffffffffffc10, 0xbf31fffffe81b168, 0x3ebcb5f86a24d873, 0xbe624f57884093b0, 0x3e17ca5ee809b7c6,
         0xbdd47a9108f410a7],
        [0xbf7fffffffff4e4c, 0x3ef2bffff790013b, 0xbe8d11ca84b39651, 0x3e3b9d68e575af71, 0xbdf7a83627853bb2,
         0x3db845fec6e5cb6b]),
    1: ([0x3ff0000000000227, 0x3f3dfffffe5e8a26, 0xbec274fbdbfe60e4, 0x3e65a3d1ea6d6b0d, 0xbe1afbe9c17a291b,
         0x3dd6be2b64add339],
        [0x3f97ffffffffcfcc, 0xbefa3ffff6d894b0, 0x3e91c3c4596a0fdc, 0xbe3fdd85c28ff1bd, 0x3dfa76f658cb7e06,
         0xbdbab6366bb4f4cc]),
}
ASYMPTOTIC_DOUBLE = {  # powers 0 .. 9 of z^2
    0: ([0x3ff0000000000000, 0xbf0c71c71c71c71c, 0x3e71ec919de85abd, 0xbdf212ce9049c4b5, 0x3d82f0474e0576bd,
         0xbd20f08e21634915, 0x3cc7197abb91691b, 0xbc7646d4878d7441, 0x3c2c21171d1b716b, 0xbbe1d33e22820ce2],
        [0xbf6c71c71c71c71c, 0x3eba5663075fde4a, 0xbe3021b641511e22, 0x3db83dcbea2882f2, 0xbd50e48b730d814f,
         0x3cf2dd57e26be263, 0xbc9ed914f42e6260, 0x3c51562ae18f1c51, 0xbc08dc7d0c1febd4, 0x3bc13ff08ba744ef]),
    1: ([0x3ff0000000000000, 0x3f17b425ed097b42, 0xbe770b96a673e266, 0x3df55c0b64b456cd, 0xbd8576b7365d6b96,
         0x3d22b908e904c525, 0xbcc91bb3fce3335b, 0x3c77ed733e2b4011, 0xbc2df44c525bf7de, 0x3be2e041332b59b9],
        [0x3f85555555555555, 0xbec26fabb85cb534, 0x3e33b76cfa7f96ae, 0xbdbbf888d31b489f, 0x3d52e1508fc7bc09,
         0xbcf4a947ed633352, 0x3ca0a86e8652da7b, 0xbc52886d1ecf082a, 0x3c0a60b89719da94, 0xbbc23696090354e0]),
}
TWO_OVER_PI = 0x3fe45f306dc9c883

SY0_A = [0xbfcffffffffb2364, 0x3f8fffffe4f92db7, 0xbf3c71982794e951, 0x3edc3d897616de57]  # powers 0 .. 3
SY0_B = [0x3fc6bbcb40a3711c, 0xbf9075b17a9080f6, 0x3f41a5e149b5e50e, 0xbee3b7a08a64e18e]
SY0_C0 = 0xbfb2e4d699ca4f45
SY1_A = [0xbfc9186613b5d11d, 0x3fabd3974e2ccfb3, 0xbf6835b76609504f, 0x3f12c795c4cc0de8, 0xbeb09e39525760f6,
         0x3e41fc6b1590677d]
SY1_B = [0x3fdffffffffbef5e, 0xbfaffffffd12e0d4, 0x3f655554a688bc5c, 0xbf0c718b6738c8af, 0x3ea6b830312c5cf3,
         0xbe36f3515dca0955]
DY0_AE = [0x3fc6bbcb41034286, 0x3f41a6206b7b94c1, 0x3e7bce4a4c57ed71, 0x3d921dc99f6a7cf6]
DY0_BO = [0xbf9075b1bbf41363, 0xbee3e99794198952, 0xbe0a6ec762057d51]
DY0_C0 = 0xbfb2e4d699cbd01f
DY1_R = [0xbfc91866143cbc8a, 0x3fabd3975c75b4a7, 0xbf6835b97894be51, 0x3f12c7dbffcde69d, 0xbeb0a780ac766012,
         0x3e432e5a4d60e789, 0xbdcf0ce3011340fd, 0x3d52a4d2dce10646, 0xbcd143b19fc52364, 0x3c487ae1f96163e5]
DY1_DEN = [[0x3fdd34e2058210ec, 0x3fdf92fb76f46505, 0x3fc645c92d4758b6, 0x3f957bae814a2da4, 0x3f46187bae8826e4,
            0x3f1ca8400983465f],
           [0x3fef5db800d88ccf, 0x3fc665bca13fd7eb, 0x3f66d397c7bce601, 0x3f47c61a8d772a2c, 0x3e96a1322d2b9a6b,
            0x3e890e0dffe4156c]]
DY0_DEN = [0x3fec00bf1e079127, 0x40042960aa97934e, 0x400331c0e45d1ec8, 0x3fe823b9b9ca6c27]
Y_LOG_FIXED = {2: "-0.4999999999999991", 3: "0.33333333333341464", 4: "-0.2500000000005484",
               14: "-0.07126133219746444", 15: "0.0679631504560489", 16: "-0.06428619092567435",
               17: "0.049372100856709435", 18: "-0.04406007552614386", 19: "0.08896760318984483",
               20: "-0.08938828174753718"}
Y_LOG_E = "-4.543357331245117e-17"

SJN_ZERO_BOUND = (
    "0 0 0 0 0 0.5 1.6 3.5 6.1 9.1 12.7 16.6 20.8 25.3 30.1 35 40.1 45.4 50.8 56.3 62 67.7 73.5 79.4 85.4 91.4 "
    "97.5 103.7 109.9 116.2 122.5 128.9 135.3 141.7 148.2 154.7 161.3 167.9 174.5 181.1 187.8 194.5 201.2 208 214 "
    "221 228 235 242 248 255 262 269 276 283 290 297 304 311 318 325 332 339 346 353 360 367 374 382 389 396 403 "
    "410 417 424 432 439 446 453 460 468 475 482 489 497 504 511 518 526 533 540 548 555 562 569 577 584 591 599 "
    "606 613 621 628 635 643 650 657 665 672 680 687 694 702 709 717 724 731 739 746 754 761 768 776 783 791 798 "
    "806 813 820 828 835 843 850 858 865 873 880 888 895 903 910 918 925 933 940 947 955 962 970 977 985 993 1000 "
    "1008 1015 1023 1030 1038 1045 1053 1060 1068 1075 1083 1090 1098 1105 1113 1120 1128 1136 1143 1151 1158 "
    "1166 1173 1181 1188 1196 1204 1211 1219 1226 1234 1241 1249 1257 1264 1272 1279 1287 1294 1302 1310 1317 "
    "1325 1332 1340 1348 1355 1363 1370 1378 1386 1393 1401 1408 1416 1424 1431 1439 1446 1454 1462 1469 1477 "
    "1485 1492 1500 1507 1515 1523 1530 1538 1546 1553 1561 1568 1576 1584 1591 1599 1607 1614 1622 1629 1637 "
    "1645 1652 1660 1668 1675 1683 1691 1698 1706 1714 1721 1729 1737 1744 1752 1760 1767 1775 1782 1790 1798 "
    "1805 1813 1821 1828 1836 1844 1851 1859 1867 1874 1882 1890 1898 1905 1913 1921 1928 1936 1944 1951 1959 "
    "1967 1974 1982 1990 1997 2005 2013 2020 2028 2036 2043 2051 2059 2067 2074 2082 2090 2097 2105 2113 2120 "
    "2128 2136 2143 2151 2159 2167 2174 2182 2190 2197 2205 2213 2220 2228 2236 2244 2251 2259 2267 2274 2282")
DJN_ZERO_BOUND = (
    "0 0 0 0 0.3 1.4 3.5 7 12 18.3 26 35 45.2 56.5 68.8 82 96 110.8 126.2 142.4 159.1 176.4 194.1 212.4 231.1 "
    "250.2 269.6 289.5 309.6 330.1 350.9 372 393.3 414.9 436.7 458.7 481 503.4 526.1 548.9 571.9 595.1 618.4 "
    "641.9 665.6 689.3 713.3 737.3 761.5 785.8 810.2 834.7 859.4 884.1 908 933 958 984 1009 1034 1060 1085 1111 "
    "1136 1162 1188 1214 1239 1265 1292 1318 1344 1370 1396 1423 1449 1476 1502 1529 1555 1582 1609 1636 1662 "
    "1689 1716 1743 1770 1797 1824 1851 1879 1906 1933 1960 1988 2015 2042 2070 2097 2125 2152 2180 2207 2235 "
    "2263 2290 2318 2346 2374 2401 2429 2457 2485 2513 2541 2569 2597 2625 2653 2681 2709 2737 2765 2793 2821 "
    "2850 2878 2906 2934 2963 2991 3019 3048 3076 3104 3133 3161 3190 3218 3246 3275 3303 3332 3361 3389 3418 "
    "3446 3475 3504 3532 3561 3589 3618 3647 3676 3704 3733 3762 3791 3819")
SYN_OVERFLOW_BOUND = (
    "0 0 0 0.4 1.3 3 5.3 8.1 11.4 15.1 19.1 23.3 27.9 32.6 37.5 42.5 47.8 53.1 58.5 64.1 69.8 75.5 81.3 87.2 93.2 "
    "99.2 105.3 111.4 117.6 123.8 130.1 136.4 142.8 149.2 155.6 162.1 168.6 175.1 181.7 188.2 194.9 201.5 208.2 "
    "214.9 221.6 228.3 235 241.8 248.6 255.4 262.2 269.1 275.9 282.8 289.7 296.6 303.5 310.4 317.4 324.4 331.3 "
    "338.3 345.3 352.3 359.3 366.4 373.4 380.5 387.5 394.6 401.7 408.8 415.9 423 430.1 437.2 444.3 451.5 458.6 "
    "465.8 473 480.1 487.3 494.5 501.7 508.9 516.1 523.3 530.5 537.8 545 552.2 559.5 566.7 574 581.2 588.5 595.8 "
    "603.1 610.4 617.6 624.9 632.2 639.5 646.8 654.2 661.5 668.8 676.1 683.5 690.8 698.1 705.5 712.8 720.2 727.5 "
    "734.9 742.2 749.6 757 764.4 771.7 779.1 786.5 793.9 801.3 808.7 816.1 823.5 830.9 838.3 845.7 853.1 860.5 "
    "868 875.4 882.8 890.3 897.7 905.1 912.6 920 927.4 934.9 942.3 949.8 957.3 964.7 972.2 979.6 987.1 994.6 "
    "1002 1009.5 1017 1024.5 1031.9 1039.4 1046.9 1054.4 1061.9 1069.4 1076.9 1084.4 1091.9 1099.4 1106.9 1114.4 "
    "1121.9 1129.4 1136.9 1144.4 1151.9 1159.4 1167 1174.5 1182 1189.5 1197.1 1204.6 1212.1 1219.6 1227.2 1234.7 "
    "1242.3 1249.8 1257.3 1264.9 1272.4 1280 1287.5 1295.1 1302.6 1310.2 1317.7 1325.3 1332.8 1340.4 1347.9 "
    "1355.5 1363.1 1370.6 1378.2 1385.8 1393.3 1400.9 1408.5 1416.1 1423.6 1431.2 1438.8 1446.4 1453.9 1461.5 "
    "1469.1 1476.7 1484.3 1491.9 1499.4 1507 1514.6 1522.2 1529.8 1537.4 1545 1552.6 1560.2 1567.8 1575.4 1583 "
    "1590.6 1598.2 1605.8 1613.4 1621 1628.6 1636.3 1643.9 1651.5 1659.1 1666.7 1674.3 1681.9 1689.6 1697.2 "
    "1704.8 1712.4 1720 1727.7 1735.3 1742.9 1750.5 1758.2 1765.8 1773.4 1781.1 1788.7 1796.3 1804 1811.6 1819.2 "
    "1826.9 1834.5 1842.1 1849.8 1857.4 1865.1 1872.7 1880.3 1888 1895.6 1903.3 1910.9 1918.6 1926.2 1933.9 "
    "1941.5 1949.2 1956.8 1964.5 1972.1 1979.8 1987.4 1995.1 2002.8 2010.4 2018.1 2025.7 2033.4 2041 2048.7 "
    "2056.4 2064 2071 2079 2087 2094 2102 2110 2117 2125 2133 2140 2148 2156 2163 2171 2179 2186 2194 2202 2209 "
    "2217 2225 2232 2240 2248 2255 2263 2271 2278")
DYN_OVERFLOW_BOUND = (
    "0 0 0 0 0.3 1.3 3.4 6.8 11.6 17.8 25.4 34.2 44.2 55.3 67.4 80.5 94.3 108.9 124 140 156 173 191 209 228 247 "
    "266 286 306 326 347 368 389 410 432 454 476 499 521 544 567 590 613 636 660 684 707 731 756 780 804 829 853 "
    "878 902 927 952 977 1003 1028 1053 1078 1104 1130 1155 1181 1207 1233 1258 1284 1310 1337 1363 1389 1415 "
    "1442 1468 1495 1521 1548 1574 1601 1628 1654 1681 1708 1735 1762 1789 1816 1843 1870 1897 1924 1952 1979 "
    "2006 2034 2061 2088 2116 2143 2171 2198 2226 2253 2281 2309 2336 2364 2392 2420 2447 2475 2503 2531 2559 "
    "2587 2615 2643 2671 2699 2727 2755 2783 2811 2839 2867 2896 2924 2952 2980 3009 3037 3065 3094 3122 3150 "
    "3179 3207 3235 3264 3292 3321 3349 3378 3406 3435 3464 3492 3521 3549 3578 3607 3635 3664 3693 3721 3750 "
    "3779 3808")
SYN_LOGF = [0xBE0402C8, 0x3E0F335D, 0xBDF9889E, 0x3E0F6B8C, 0xBE2ACEE6, 0x3E4CE814, 0xBE7FFF78, 0x3EAAAA83,
            0xBF000000]
PHASE_SINE = [(0xBBEEA72A, 0x2E34AADA), (0x3DA838DF, 0x3153B5EF), (0xBF196963, 0xB1A62812),
              (0x402335E3, 0x3361FA23), (0xC0A55DE7, 0xB3C4AEF7), (0x40490FDB, 0xB3BBBD30)]  # S11 .. S1
PHASE_COSINE = [(0xBCD07725, 0x300699F8), (0x3E70F3E7, 0xB08F2818), (0xBFAAE9DD, 0xB2479FF1),
                (0x4081E0F8, 0x33E9C2F2), (0xC09DE9E6, 0xB41BD2C9), (0x3F800000, 0xA97A0000)]  # C10 .. C0


# --- Checking the fits ----------------------------------------------------

def polyval(c, x):  # c highest first
    r = mp.mpf(0)
    for a in c:
        r = r * x + a
    return r


def grid(lo, hi, n=300):
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    return [lo + (hi - lo) * mp.mpf(i) / n for i in range(n + 1)]


def note(name, err):
    print(f"{name}: {mp.nstr(err, 3)}", file=sys.stderr)


def worst_rel(g, f, xs):
    return max(abs(g(x) / f(x) - 1) for x in xs if f(x) != 0)


def worst_abs(g, f, xs):
    return max(abs(g(x) - f(x)) for x in xs)


# --- Assembly -------------------------------------------------------------

def numbers(values):
    return [mp.mpf(v) for v in values]


def main():
    with open(os.path.join(HERE, "special_fits.json")) as f:
        fits = json.load(f)
    out = []
    r = reciprocals()
    out.append(array("float", "cvn_xel_kernel_sLog_reciprocals",
                     [mp.nstr(v, 20, min_fixed=-5) + "f" for v in r], per_line=6))
    out.append(array("uint64_t", "cvn_xel_kernel_sLog_table", slog_table(r)))
    out.append(array("uint64_t", "cvn_xel_kernel_dExpInt1_log_table", dlog_table(r)))
    out.append(array("uint64_t", "cvn_xel_kernel_sExpInt1_power_table", spower_table()))
    out.append(array("uint64_t", "cvn_xel_kernel_dExpInt1_power_table", dpower_table()))

    # Log-gamma, single precision.
    F = fits["sLGamma"]
    binade = [[dbits(mp.mpf(v)) for v in row] for row in F["binade"]]
    for k, row in enumerate(binade):
        c = mp.mpf(2) ** (k + 2)
        note(f"sLGamma binade {k}", worst_rel(lambda t: polyval([dval(b) for b in reversed(row)], t),
                                              lambda t: mp.loggamma(c * (1 + t)), grid(0, 1)))
    windows = []
    for p in SLGAMMA_WINDOWS:
        windows.append("{" + ", ".join(
            f"{{{h64(b[0])}, {h64(b[1])}, {h64(b[2])}, {d64(dec(v) for v in cubic)}}}" for b, cubic in p) + "}")
    out.append(struct_init("SLGammaConstants", "cvn_xel_kernel_sLGamma_constants", [
        ("interval", "{" + ", ".join(d64(dec(v) for v in row) for row in SLGAMMA_INTERVALS) + "}"),
        ("q", d64(dec(v) for v in SLGAMMA_Q)),
        ("minimum", h64(0x3FF762D86356BE3F)),
        ("centre", d32(fbits(mp.mpf(2) ** (k + 2)) for k in range(11))),
        ("scale", d32(fbits(mp.mpf(2) ** -(k + 2)) for k in range(11))),
        ("binade", "{" + ", ".join(d64(row) for row in binade) + "}"),
        ("windows", "{" + ", ".join(windows) + "}"),
        ("reflection", d64(SLGAMMA_REFLECTION)),
        ("ln_sqrt_2pi", slot(ext_from_hex(LN_SQRT_2PI))),
    ]))

    # Gamma, single precision.
    F = fits["sTGamma"]
    rows = []
    for m, row in enumerate(F["rows"]):
        p, q = numbers(row["p"]), numbers(row["q"])
        scale = mp.mpf(row["scale"])
        rows.append([dbits(v) for v in p] + [dbits(v) for v in q] + [dbits(scale)])
        base = 2 if m == 0 else 8 * m
        c = 1 if m < 5 else dval(0x368954EAEDBCC440)
        pr = [dval(b) for b in rows[-1]]
        def g(t, pr=pr):
            v = pr[12]
            for i in range(6):
                v *= t * t + pr[i] * t + pr[6 + i]
            return v
        note(f"sTGamma row {m}", worst_rel(g, lambda t: c * mp.gamma(base + t), grid(0, 1)))
    check("sTGamma row 5 scale", rows[5][12], dbits(1))
    out.append(struct_init("STGammaConstants", "cvn_xel_kernel_sTGamma_constants", [
        ("rows", "{" + ", ".join(d64(row) for row in rows) + "}"),
        ("unit_interval", "{" + ", ".join(d64(dec(v) for v in row) for row in STGAMMA_UNIT) + "}"),
        ("minimum_offset", h64(0x3FDD8B618D5AF8FE)),
        ("sine", d64(STGAMMA_SINE)),
        ("overflow", h64(0x4041852200000000)),
        ("row5_factor", h64(0x368954EAEDBCC440)),
    ]))

    # Log-gamma, double precision.
    F = fits["dLGamma"]
    x0 = ext_val(*ext_from_hex(X0_EXT))
    def factored_init(fd):
        return (f"{{.p = {ext_list(numbers(fd['p']))}, .q = {ext_list(numbers(fd['q']))}, "
                f".scale = {slot(mp.mpf(fd['scale']))}}}")
    def ext_rounded(values):
        return [ext_val(*ext_bits(mp.mpf(v))) for v in values]
    for name, centre, lo, hi in (("about_one", 1, -0.125, 0.25), ("about_minimum", x0, mp.mpf(1.25) - x0,
                                                                  mp.mpf(1.75) - x0), ("about_two", 2, -0.25, 0.25)):
        c = ext_rounded(F[name])
        note(f"dLGamma {name}", worst_rel(lambda t: polyval(list(reversed(c)), t),
                                          lambda t: mp.loggamma(centre + t), grid(lo, hi)))
    windows = []
    for n, (cl, hl, cr, hr) in enumerate(DLGAMMA_CENTRES):
        ws = []
        for side, (cb, h) in enumerate(((cl, hl), (cr, hr))):
            c = dval(cb)
            lo, hi = dbits(c - mp.mpf(h)), dbits(c + mp.mpf(h))
            co = numbers(F["windows"][n][side])
            co = co + [mp.mpf(0)] * (17 - len(co))
            ws.append(f"{{.lo = {h64(lo)}, .centre = {h64(cb)}, .hi = {h64(hi)}, .c = {ext_list(co)}}}")
            cr_ = ext_rounded(co)
            with mp.workdps(80):
                xs = [t for t in grid(dval(lo) - c, dval(hi) - c, 200)]
                err = max(abs(polyval(list(reversed(cr_)), t) / mp.log(abs(mp.gamma(c + t))) - 1)
                          for t in xs if abs(mp.log(abs(mp.gamma(c + t)))) > mp.mpf(10) ** -40)
            note(f"dLGamma window {n}.{side}", err)
        windows.append("{.window = {" + ", ".join(ws) + "}}")
    reflection = numbers(F["reflection_low"]) + [dval(dec(v)) for v in DLGAMMA_REFLECTION_HIGH]
    out.append(struct_init("DLGammaConstants", "cvn_xel_kernel_dLGamma_constants", [
        ("about_one", ext_list(numbers(F["about_one"]))),
        ("about_minimum", ext_list(numbers(F["about_minimum"]))),
        ("about_two", ext_list(numbers(F["about_two"]))),
        ("minimum", slot(ext_from_hex(X0_EXT))),
        ("interval", factored_init(F["interval"])),
        ("centre", d64(dbits(mp.mpf(2) ** (k + 2)) for k in range(7))),
        ("scale", d64(dbits(mp.mpf(2) ** -(k + 2)) for k in range(7))),
        ("binade", "{" + ", ".join(factored_init(b) for b in F["binade"]) + "}"),
        ("windows", "{" + ",\n        ".join(windows) + "}"),
        ("reflection", ext_list(reflection)),
        ("ln_sqrt_2pi", slot(ext_from_hex(LN_SQRT_2PI))),
        ("twelfth", slot(ext_from_hex("3FFBAAAAAAAAAAAAAAAB"))),
        ("minus_360th", slot(dval(0xBF66C16C16C16C17))),
    ]))

    # Gamma, double precision.
    F = fits["dTGamma"]
    c11 = ext_from_hex("3BECBA5D5869211696FF")
    rows = [factored_init(row) for row in F["rows"]]
    out.append(struct_init("DTGammaConstants", "cvn_xel_kernel_dTGamma_constants", [
        ("rows", "{" + ",\n        ".join(rows) + "}"),
        ("unit_interval", "{" + ", ".join(ext_list(numbers(u)) for u in F["unit"]) + "}"),
        ("minimum", slot(ext_from_hex(X0_EXT))),
        ("sine", ext_list(numbers(F["sine"]))),
        ("overflow", h64(0x406573FAE561F648)),
        ("row11_factor", slot(c11)),
    ]))
    check("dTGamma [1, 1.25) constant", mp.mpf(F["unit"][0][0]), mp.mpf(1))

    # Exponential integral.
    S = SEXPINT1
    out.append(struct_init("SExpInt1Constants", "cvn_xel_kernel_sExpInt1_constants",
                           [(k, d64(v) if isinstance(v, list) else h64(v)) for k, v in S.items()]))
    D = DEXPINT1
    out.append(struct_init("DExpInt1Constants", "cvn_xel_kernel_dExpInt1_constants", [
        ("a", ext_list([ext_from_hex(v) for v in D["a"]])),
        ("b", ext_list([ext_from_hex(v) for v in D["b"]])),
        ("gamma", slot(ext_from_hex(D["gamma"]))),
        ("p", ext_list([ext_from_hex(v) for v in D["p"]])),
        ("q", ext_list([ext_from_hex(v) for v in D["q"]])),
        ("ep_log", d64(S["ep_log"])),
        ("ln2", h64(S["ln2"])),
        ("ep_num", d64(D["ep_num"])),
        ("ep_den", d64(D["ep_den"])),
    ]))
    out.append(struct_init("ExtLogExpConstants", "cvn_xel_kernel_dExpInt1_logexp_constants",
                           [(k, ext_list([ext_from_hex(x) for x in v]) if isinstance(v, list)
                             else slot(ext_from_hex(v))) for k, v in LOGEXP.items()]))

    # Modified Bessel functions.
    out.append(struct_init("BesselIExp<uint32_t>", "cvn_xel_kernel_sBesselI_exp", [
        ("shifter", h32(0x4B40003F)), ("log2e", h32(0x3FB8AA3B)), ("ln2_hi", h32(0x3F317218)),
        ("ln2_lo", h32(0xB102E308)), ("poly", d32([decf(v) for v in SI_EXP_POLY] + [0] * 4)),
        ("tail", h32(0xAE31E6E0))]))
    out.append(struct_init("BesselIExp<uint64_t>", "cvn_xel_kernel_dBesselI_exp", [
        ("shifter", h64(0x43380000000003BF)), ("log2e", h64(0x3FF71547652B82FE)),
        ("ln2_hi", h64(0x3FE62E42FEFA39EF)), ("ln2_lo", h64(0x3C7ABC9E3B39803F)),
        ("poly", d64(dec(v) for v in DI_EXP_POLY)), ("tail", h64(0))]))
    F = fits["I"]
    def fpairs(values):
        return "{" + ", ".join("{" + ", ".join(h32(b) for b in pair(mp.mpf(v), "f")) + "}" for v in values) + "}"
    def dpairs(values):
        return "{" + ", ".join("{" + ", ".join(h64(b) for b in pair(mp.mpf(v), "d")) + "}"
                               for v in values) + "}"
    def given_pairs(his, los, fmt):
        width = len(his) - len(los)
        conv = decf if fmt == "f" else dec
        hx = h32 if fmt == "f" else h64
        items = []
        for i, h in enumerate(his):
            lo = conv(los[i - width]) if i >= width else 0
            items.append(f"{{{hx(conv(h))}, {hx(lo)}}}")
        return "{" + ", ".join(items) + "}"
    for name, order, spans, unit in (("dI0_large", 0, [(12, 42), (42, 150)], 1), ("dI1_large", 1, [(14, 45), (45, 150)], 1),
                                     ("dI0_far", 0, [(150, 325), (325, 714)], 256),
                                     ("dI1_far", 1, [(150, 325), (325, 714)], 256)):
        for k, (lo, hi) in enumerate(spans):
            c = [dval(pair(mp.mpf(v), "d")[0]) + dval(pair(mp.mpf(v), "d")[1]) for v in F[name][k]]
            note(f"{name} ({lo}, {hi}]", worst_rel(lambda v: polyval(c, v),
                                                   lambda v: mp.mpf(2) ** 64 * mp.exp(-v * unit) * mp.besseli(order, v * unit),
                                                   grid(mp.mpf(lo) / unit, mp.mpf(hi) / unit)))
    out.append(struct_init("SBesselIConstants", "cvn_xel_kernel_sBesselI_constants", [
        ("i0", given_pairs(SI0_HI, SI0_LO, "f")),
        ("i0_large", "{" + ", ".join(fpairs(s) for s in F["sI0_large"]) + "}"),
        ("i1", given_pairs(SI1_HI, SI1_LO, "f")),
        ("i1_large", "{" + ", ".join(fpairs(s) for s in F["sI1_large"]) + "}"),
    ]))
    out.append(struct_init("DBesselIConstants", "cvn_xel_kernel_dBesselI_constants", [
        ("i0_plain", d64(dec(v) for v in DI0_PLAIN)),
        ("i0_small", dpairs(F["dI0_small"])),
        ("i0_large", "{" + ", ".join(dpairs(s) for s in F["dI0_large"]) + "}"),
        ("i0_far", "{" + ", ".join(dpairs(s) for s in F["dI0_far"]) + "}"),
        ("i1_plain", d64(dec(v) for v in DI1_PLAIN)),
        ("i1_small", dpairs(F["dI1_small"])),
        ("i1_large", "{" + ", ".join(dpairs(s) for s in F["dI1_large"]) + "}"),
        ("i1_far", "{" + ", ".join(dpairs(s) for s in F["dI1_far"]) + "}"),
    ]))

    # Asymptotic sets.
    out.append(struct_init("BesselAsymptoticSets", "cvn_xel_kernel_BesselAsymptotic", [
        ("two_over_pi", h64(TWO_OVER_PI)),
        ("single_p", "{" + ", ".join(d64(reversed(ASYMPTOTIC_SINGLE[o][0])) for o in (0, 1)) + "}"),
        ("single_q", "{" + ", ".join(d64(reversed(ASYMPTOTIC_SINGLE[o][1])) for o in (0, 1)) + "}"),
        ("double_p", "{" + ", ".join(d64(list(reversed(ASYMPTOTIC_DOUBLE[o][0]))[:9]) for o in (0, 1)) + "}"),
        ("double_q", "{" + ", ".join(d64(reversed(ASYMPTOTIC_DOUBLE[o][1])) for o in (0, 1)) + "}"),
    ]))

    # J, single precision.
    F = fits["J"]
    def dl(values):
        return d64(dbits(mp.mpf(v)) for v in values)
    out.append(struct_init("SBesselJConstants", "cvn_xel_kernel_sBesselJ_constants", [
        ("j0_zone", "{" + ", ".join(dl(z) for z in F["sJ0_zone"]) + "}"),
        ("j0_centre", d64(dec(v) for v in ("5.520078110286311", "8.653727912911013", "11.791534439014281",
                                          "14.930917708487787"))),
        ("j0_first", dl(F["sJ0_first"])),
        ("j0_first_centre", h64(dec("2.404825557695773"))),
        ("j0_series4", d32([0xb9e38e2e, 0xbe800000, 0x36e34573, 0x3c800000])),
        ("j0_series2", d32([0x3c7ffff9, 0xbe800000])),
        ("j1_zone", "{" + ", ".join(dl(z) for z in F["sJ1_zone"]) + "}"),
        ("j1_centre", d64(dec(v) for v in ("3.8317059702075125", "7.015586669815619", "10.173468135062722",
                                          "13.323691936314223", "16.470630050877634"))),
        ("j1_small", dl(F["sJ1_small"])),
        ("j1_series4", d32([0x39b5499d, 0x3daaaaab, 0xbbe38dc0, 0xbf000000])),
    ]))

    # J, double precision: the zones about the zeros, E(t^2) + t O(t^2).
    def split_eo(c):  # c low first -> even and odd, highest first
        c = numbers(c)
        even = c[0::2]
        odd = c[1::2]
        return [dbits(v) for v in reversed(even)], [dbits(v) for v in reversed(odd)]
    def zone_init(z, given=None):
        hi, lo = dbits(mp.mpf(z["centre"][0])), dbits(mp.mpf(z["centre"][1]))
        if given is not None:
            check("zone centre", hi, dec(given))
        even, odd = split_eo(z["c"])
        return f"{{.centre = {{{h64(hi)}, {h64(lo)}}}, .even = {d64(even)}, .odd = {d64(odd)}}}"
    first = F["dJ0_first"]
    e0, o0 = split_eo(first["c"])
    check("dJ0 first centre", dbits(mp.mpf(first["centre"][0])), dec("2.404825557695773"))
    j0_upper = ["7.015586669815619", "10.173468135062722", "13.323691936314223", "16.470630050877634",
                "19.615858510468243", "22.760084380592772", "25.903672087618382", "29.046828534916855",
                "32.189679910974405", "35.33230755008387", "38.474766234771614"]
    j1_upper = ["5.520078110286311", "8.653727912911013", "11.791534439014281", "14.930917708487787",
                "18.071063967910924", "21.21163662987926", "24.352471530749302", "27.493479132040253",
                "30.634606468431976", "33.77582021357357", "36.917098353664045"]
    out.append(struct_init("DBesselJConstants", "cvn_xel_kernel_dBesselJ_constants", [
        ("j0_asymptotic_from", h64(dec("38.474766234771614"))),
        ("j0_first_upper", h64(dec("3.8317059702075125"))),
        ("j0_first_centre", d64([dbits(mp.mpf(v)) for v in first["centre"]])),
        ("j0_first_even", d64(e0)), ("j0_first_odd", d64(o0)),
        ("j0_upper", d64(dec(v) for v in j0_upper)),
        ("j0_zone", "{" + ",\n        ".join(zone_init(z, j1) for z, j1 in
                                             zip(F["dJ0_zone"], ["5.520078110286311", "8.653727912911013",
                                                                 "11.791534439014281", "14.930917708487787",
                                                                 "18.071063967910924", "21.21163662987926",
                                                                 "24.352471530749302", "27.493479132040253",
                                                                 "30.634606468431976", "33.77582021357357",
                                                                 "36.917098353664045"])) + "}"),
        ("j1_asymptotic_from", h64(dec("36.917098353664045"))),
        ("j1_first_upper", h64(dec("2.404825557695773"))),
        ("j1_first_e", dl(F["dJ1_first"])),
        ("j1_first_f", d64([0] * 9)),
        ("j1_upper", d64(dec(v) for v in j1_upper)),
        ("j1_zone", "{" + ",\n        ".join(zone_init(z, c) for z, c in
                                             zip(F["dJ1_zone"], ["3.8317059702075125"] + j0_upper[:10])) + "}"),
    ]))

    # Y.
    F = fits["Y"]
    d_all = [dec(Y_LOG_FIXED[k]) if k in Y_LOG_FIXED else dbits(mp.mpf(F["y_log"][k - 5]))
             for k in range(20, 1, -1)]
    out.append(struct_init("YLogConstants", "cvn_xel_kernel_BesselY_log", [
        ("d", d64(d_all)), ("e", h64(dec(Y_LOG_E))), ("ln2", h64(0x3fe62e42fefa39ef))]))
    y1_centres = ["18.043402276727857", "14.897442128336726", "11.749154830839881", "8.596005868331169",
                  "5.429681040794135", "2.197141326031017"]
    y1_zone = []
    for z in F["sY1_zone"]:
        bits = [dbits(mp.mpf(v)) for v in z]
        y1_zone.append(d64(bits + [0] * (16 - len(bits))))
    out.append(struct_init("SBesselYConstants", "cvn_xel_kernel_sBesselY_constants", [
        ("y0_far", "{" + ", ".join(dl(z) for z in F["sY0_far"]) + "}"),
        ("y0_far_centre", d64([dec("13.361097473872764"), dec("16.50092244152809")])),
        ("y0_mid", "{" + ", ".join(dl(z) for z in F["sY0_mid"]) + "}"),
        ("y0_mid_centre", d64([dec("7.086051060301773"), dec("10.222345043496418")])),
        ("y0_second", dl(F["sY0_second"])), ("y0_second_centre", h64(dec("3.957678419314858"))),
        ("y0_first", dl(F["sY0_first"])), ("y0_first_centre", h64(dec("0.8935769662791675"))),
        ("y0_a", d64(reversed(SY0_A))), ("y0_b", d64(reversed(SY0_B))), ("y0_c0", h64(SY0_C0)),
        ("y1_lower", d32([0x418401e4, 0x4155c70e, 0x41238eba, 0x40e2c0ee, 0x407d4a9a, 0x3fe28f5c])),
        ("y1_zone", "{" + ", ".join(y1_zone) + "}"),
        ("y1_count", "{" + ", ".join(str(len(z)) for z in F["sY1_zone"]) + "}"),
        ("y1_centre", d64(dec(v) for v in y1_centres)),
        ("y1_a", d64(reversed(SY1_A))), ("y1_b", d64(reversed(SY1_B))),
    ]))
    zones = F["dY0_zones"]
    def eo_init(c):
        e, o = split_eo(c)
        return d64(e), d64(o)
    z12e, z12o = eo_init(F["dY0_zone12"])
    z3e, z3o = eo_init(F["dY0_zone3"])
    z38e, z38o = eo_init(F["dY0_zone3875"])
    z2e, z2o = eo_init(zones[0]["c"])
    z3ce, z3co = eo_init(zones[1]["c"])
    check("dY0 zero", dbits(mp.mpf(F["dY0_first_zero"][0])), dec("0.8935769662791675"))
    for z, want in ((zones[0], "3.957678419314858"), (zones[1], "7.086051060301773"),
                    (zones[2], "10.222345043496418")):
        check("dY0 centre", dbits(mp.mpf(z["centre"][0])), dec(want))
    y0_upper = ["11.749154830839881", "14.897442128336726", "18.043402276727857", "21.188068934142212",
                "24.33194257135691", "27.475294980449224", "30.618286491641115", "33.76101779610933",
                "36.90355531614295"]
    y1_upper = ["10.222345043496418", "13.361097473872764", "16.50092244152809", "19.64130970088794",
                "22.782028047291558", "25.922957653180923", "29.064030252728397", "32.20520411649328",
                "35.34645230521432", "38.48775665308154"]
    rat = F["dY1_rational"]
    check("dY1 rational centres", [dbits(mp.mpf(r_["centre"][0])) for r_ in rat],
          [dec("2.197141326031017"), dec("5.429681040794135")])
    out.append(struct_init("DBesselYConstants", "cvn_xel_kernel_dBesselY_constants", [
        ("y0_asymptotic_from", h64(dec("36.90355531614295"))),
        ("y0_ae", d64(reversed(DY0_AE))), ("y0_bo", d64(reversed(DY0_BO))), ("y0_c0", h64(DY0_C0)),
        ("y0_zero", d64(dbits(mp.mpf(v)) for v in F["dY0_first_zero"])),
        ("y0_first_num", dl(F["dY0_first_num"])),
        ("y0_first_den", d64(reversed(DY0_DEN))),
        ("y0_zone12_upper", h64(dec("2.197141326031017"))),
        ("y0_zone12_even", z12e), ("y0_zone12_odd", z12o),
        ("y0_zone3_even", z3e), ("y0_zone3_odd", z3o),
        ("y0_zone3875_even", z38e), ("y0_zone3875_odd", z38o),
        ("y0_zone_second_upper", h64(dec("5.429681040794135"))),
        ("y0_second_centre", d64(dbits(mp.mpf(v)) for v in zones[0]["centre"])),
        ("y0_second_even", z2e), ("y0_second_odd", z2o),
        ("y0_zone_third_upper", h64(dec("8.596005868331169"))),
        ("y0_third_centre", d64(dbits(mp.mpf(v)) for v in zones[1]["centre"])),
        ("y0_third_even", z3ce), ("y0_third_odd", z3co),
        ("y0_upper", d64(dec(v) for v in y0_upper)),
        ("y0_zone", "{" + ",\n        ".join(zone_init(z) for z in zones[2:]) + "}"),
        ("y1_asymptotic_from", h64(dec("38.48775665308154"))),
        ("y1_r", d64(reversed(DY1_R))),
        ("y1_rational_upper", d64([dec("3.957678419314858"), dec("7.086051060301773")])),
        ("y1_rational_centre", "{" + ", ".join(d64(dbits(mp.mpf(v)) for v in r_["centre"]) for r_ in rat) + "}"),
        ("y1_num", "{" + ", ".join(dl(r_["num"]) for r_ in rat) + "}"),
        ("y1_den", "{" + ", ".join(d64(reversed(dd)) for dd in DY1_DEN) + "}"),
        ("y1_upper", d64(dec(v) for v in y1_upper)),
        ("y1_centre", "{" + ", ".join(d64(dbits(mp.mpf(v)) for v in z["centre"]) for z in F["dY1_zones"]) + "}"),
        ("y1_zone", "{" + ",\n        ".join(dl(z["c"]) for z in F["dY1_zones"]) + "}"),
    ]))

    # Integer orders.
    def floats_of(text):
        return [mp.nstr(mp.mpf(v), 10) + "f" for v in text.split()]
    def doubles_of(text):
        return [mp.nstr(mp.mpf(v), 10) for v in text.split()]
    for name, text, kind, n in (("cvn_xel_kernel_sJn_zero_bound", SJN_ZERO_BOUND, "float", 321),
                                ("cvn_xel_kernel_dJn_zero_bound", DJN_ZERO_BOUND, "double", 161),
                                ("cvn_xel_kernel_sYn_overflow_bound", SYN_OVERFLOW_BOUND, "float", 321),
                                ("cvn_xel_kernel_dYn_overflow_bound", DYN_OVERFLOW_BOUND, "double", 161)):
        values = text.split()
        check(name + " size", len(values), n)
        assert all(float(a) <= float(b) for a, b in zip(values, values[1:])), name
        out.append(array(kind, name, floats_of(text) if kind == "float" else doubles_of(text), per_line=10))
    out.append(array("uint32_t", "cvn_xel_kernel_sYn_logf_coefficients", SYN_LOGF, per_line=6))
    two_pi_words, inv_pi = inverse_pi_bits()
    out.append(array("uint32_t", "cvn_xel_kernel_OneOverTwoPiBits", two_pi_words, per_line=6))
    out.append(array("uint32_t", "cvn_xel_kernel_InvPi92Bits", inv_pi, per_line=6))
    out.append(struct_init("PhaseSinCosConstants", "cvn_xel_kernel_sJn_phase_constants", [
        ("sine", "{" + ", ".join(f"{{{h32(a)}, {h32(b)}}}" for a, b in PHASE_SINE) + "}"),
        ("cosine", "{" + ", ".join(f"{{{h32(a)}, {h32(b)}}}" for a, b in PHASE_COSINE) + "}"),
    ]))

    print("// Constants and tables of the gamma, exponential-integral and Bessel routines.")
    print("// Generated by tools/special_tables.py from the rules, published values and the")
    print("// fits of tools/special_fits.py; do not edit.")
    print('#include "vecmath/special/tables.h"')
    print()
    print("namespace cvn::xel::special {")
    print()
    print("\n".join(out))
    print("}  // namespace cvn::xel::special")


if __name__ == "__main__":
    main()
