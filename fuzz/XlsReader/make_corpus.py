#!/usr/bin/python3
# Writes the seed files of the .xls fuzz target into corpus/ beside this script: a workbook of
# every cell record, and the hostile shapes the reader must refuse without looping or allocating
# by a count it was told (looping chains, huge counts, records cut short, sheets nested in each
# other).
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD


def rec(t, data=b""):
    return struct.pack("<HH", t, len(data)) + data


def s8(text, count=2):
    try:
        raw, flag = text.encode("latin-1"), 0
    except UnicodeEncodeError:
        raw, flag = text.encode("utf-16-le"), 1
    n = len(text)
    return (struct.pack("<B", n) if count == 1 else struct.pack("<H", n)) + bytes([flag]) + raw


def bof(kind):
    return rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def cell(t, row, col, xf, rest):
    return rec(t, struct.pack("<HHH", row, col, xf) + rest)


def stream(globals_, sheets):
    """sheets: (name, hidden, records)"""
    size = len(bof(5)) + len(globals_) + 4 + sum(4 + 6 + len(s8(n, 1)) for n, _, _ in sheets)
    out, bodies = bof(5) + globals_, []
    for name, hidden, records in sheets:
        bodies.append(bof(0x10) + records + rec(0x000A))
        out += rec(0x0085, struct.pack("<IBB", size, hidden, 0) + s8(name, 1))
        size += len(bodies[-1])
    return out + rec(0x000A) + b"".join(bodies)


def compound(streams):
    """A version 3 compound file; returns (bytes, fat sector numbers, stream starts, dir sector)."""
    sectors, fat, starts = [], [], []
    mini, minifat = b"", []

    def chain(data):
        n = (len(data) + 511) // 512
        if n == 0:
            return END
        first = len(fat)
        for i in range(n):
            fat.append(first + i + 1 if i + 1 < n else END)
        data += b"\0" * (n * 512 - len(data))
        sectors.extend(data[i * 512:(i + 1) * 512] for i in range(n))
        return first

    for name, data in streams:
        if len(data) >= 4096:
            starts.append(chain(data))
        else:
            n = (len(data) + 63) // 64
            first = len(minifat)
            for i in range(n):
                minifat.append(first + i + 1 if i + 1 < n else END)
            mini += data + b"\0" * (n * 64 - len(data))
            starts.append(first if n else END)
    mini_start = chain(mini)
    minifat_start = chain(b"".join(struct.pack("<I", v) for v in minifat)) if minifat else END

    def entry(name, kind, right, child, start, size):
        raw = name.encode("utf-16-le")[:62]
        return (raw + b"\0" * (64 - len(raw)) + struct.pack("<HBB", len(raw) + 2, kind, 1) +
                struct.pack("<III", FREE, right, child) + b"\0" * 36 + struct.pack("<III", start, size, 0))

    d = entry("Root Entry", 5, FREE, 1 if streams else FREE, mini_start, len(mini))
    for i, (name, data) in enumerate(streams):
        d += entry(name, 2, i + 2 if i + 1 < len(streams) else FREE, FREE, starts[i], len(data))
    while len(d) % 512:
        d += b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", FREE, FREE, FREE) + b"\0" * 48
    dir_start = chain(d)
    nfat = 1
    while nfat * 128 < len(fat) + nfat:
        nfat += 1
    fat_sectors = list(range(len(fat), len(fat) + nfat))
    fat.extend([FATSECT] * nfat)
    fat.extend([FREE] * (nfat * 128 - len(fat)))
    table = b"".join(struct.pack("<I", v) for v in fat)
    sectors.extend(table[i * 512:(i + 1) * 512] for i in range(nfat))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, nfat, dir_start, 0, 4096, minifat_start, 1 if minifat else 0, END, 0))
    difat = [fat_sectors[i] if i < nfat else FREE for i in range(109)]
    header += b"".join(struct.pack("<I", v) for v in difat)
    return bytearray(header + b"".join(sectors)), fat_sectors, starts, dir_start


def fat_entry(fat_sectors, s):
    return (fat_sectors[s // 128] + 1) * 512 + 4 * (s % 128)


def put32(b, at, v):
    b[at:at + 4] = struct.pack("<I", v)


def save(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes(data))


XFS = b"".join(rec(0x00E0, struct.pack("<HH", 0, fmt) + b"\0" * 16) for fmt in [0] * 16 + [0, 14, 164, 10, 11])
GLOBALS = (rec(0x0042, struct.pack("<H", 1200)) + rec(0x0022, struct.pack("<H", 0)) +
           rec(0x041E, struct.pack("<H", 164) + s8('0.000"kg"')) + XFS +
           rec(0x00FC, struct.pack("<II", 2, 2) + struct.pack("<HB", 10, 0) + b"ABCD") +
           rec(0x003C, b"\x01" + "EFGHIJ".encode("utf-16-le") + s8("物理名")))
CELLS = (cell(0x00FD, 0, 0, 16, struct.pack("<I", 0)) + cell(0x00FD, 0, 1, 16, struct.pack("<I", 1)) +
         cell(0x0203, 1, 0, 18, struct.pack("<d", 1234.5)) + cell(0x027E, 1, 1, 19, struct.pack("<I", 25 << 2 | 3)) +
         rec(0x00BD, struct.pack("<HHHIHIH", 2, 0, 17, 45658 << 2 | 2, 16, 0x3FF80000, 1)) +
         cell(0x0204, 3, 0, 16, s8("ラベル")) + cell(0x0205, 3, 1, 16, b"\x07\x01") +
         cell(0x0006, 4, 0, 16, b"\0\0\0\0\0\0\xff\xff" + b"\0" * 8) + rec(0x0207, s8("結果")) +
         cell(0x0006, 4, 1, 16, b"\x02\0\x2a\0\0\0\xff\xff" + b"\0" * 8) +
         rec(0x00E5, struct.pack("<HHHHH", 1, 6, 7, 0, 2)))
GOOD = stream(GLOBALS, [("データ", 0, CELLS), ("隠し", 1, cell(0x0203, 0, 0, 16, struct.pack("<d", 1)))])
big = GOOD + rec(0x0000, b"\0" * 6000)  # padding after the sheets: a stream long enough for sectors

save("minimal.xls", compound([("Workbook", GOOD)])[0])  # in the mini stream
save("sectors.xls", compound([("Workbook", big)])[0])

f, fats, starts, dir_start = compound([("Workbook", big)])
put32(f, fat_entry(fats, starts[0] + 3), starts[0])
save("loop_stream_chain.xls", f)
f, fats, starts, dir_start = compound([("Workbook", big)])
put32(f, fat_entry(fats, dir_start), dir_start)
save("loop_directory_chain.xls", f)
f, fats, starts, dir_start = compound([("Workbook", big), ("Other", b"x" * 100)])
put32(f, (dir_start + 1) * 512 + 128 * 2 + 0x48, 1)
save("loop_directory_tree.xls", f)
f, fats, starts, dir_start = compound([("Workbook", GOOD), ("Other", b"x" * 3000)])
save("loop_mini_chain.xls", f)  # made to loop below
mf = bytearray(f)
minifat_start = struct.unpack_from("<I", mf, 0x3C)[0]
put32(mf, (minifat_start + 1) * 512 + 4 * 2, 1)
save("loop_mini_chain.xls", mf)
f, fats, starts, dir_start = compound([("Workbook", GOOD * 150)])  # more tables than the header holds
put32(f, 0x2C, len(f) // 512 - 1)
put32(f, 0x44, starts[0] + 1)
put32(f, (starts[0] + 2) * 512 + 127 * 4, starts[0] + 1)
save("loop_master_table.xls", f)
f = compound([("Workbook", GOOD)])[0]
put32(f, 0x2C, 0x7FFFFFFF)
save("huge_table_count.xls", f)
f, fats, starts, dir_start = compound([("Workbook", big)])
put32(f, (dir_start + 1) * 512 + 128 + 0x78, 0x7FFFFFF0)
save("huge_stream_size.xls", f)
save("huge_sst_count.xls", compound([("Workbook", stream(
    XFS + rec(0x00FC, struct.pack("<II", 0xFFFFFFFF, 0xFFFFFFFF) + s8("a")),
    [("s", 0, cell(0x00FD, 0, 0, 16, struct.pack("<I", 0)))]))])[0])
save("huge_merged_count.xls", compound([("Workbook", stream(
    XFS, [("s", 0, rec(0x00E5, struct.pack("<H", 0xFFFF) + b"\0" * 8))]))])[0])
save("huge_reading_aid.xls", compound([("Workbook", stream(
    XFS + rec(0x00FC, struct.pack("<IIHBI", 1, 1, 1, 4, 0xFFFFFFF0) + b"a"), [("s", 0, b"")]))])[0])
save("truncated_record.xls", compound([("Workbook", GOOD[:-2] + struct.pack("<H", 200))])[0])
save("truncated_string.xls", compound([("Workbook", stream(
    XFS + rec(0x00FC, struct.pack("<IIHB", 1, 1, 1000, 0) + b"abc"), [("s", 0, b"")]))])[0])
save("truncated_file.xls", compound([("Workbook", big)])[0][:6000])
nested = bof(5) + XFS
first = len(nested) + 500 * (4 + 6 + 3) + 4
for i in range(500):
    nested += rec(0x0085, struct.pack("<IBB", first + 20 * i, 0, 0) + s8("n", 1))
nested += rec(0x000A) + bof(0x10) * 500 + rec(0x000A) * 500
save("nested_sheets.xls", compound([("Workbook", nested)])[0])
save("odd_numbers.xls", compound([("Workbook", stream(XFS, [("s", 0, b"".join(
    cell(0x0203, i, c, 16 + c, struct.pack("<d", v)) for c in range(5)
    for i, v in enumerate([float("nan"), float("inf"), -float("inf"), 1e308, -1e308, 5e-324, 2958466.0, -1.0])))]))])[0])

# More sheets listed than the cap allows; many MULRK cells and SST strings (the memory shapes,
# small); many merged areas in one MERGEDCELLS record.
def plain_sheets(n):
    out = bof(5) + XFS
    size = len(out) + 4 + sum(4 + 6 + len(s8("S%d" % i, 1)) for i in range(n))
    body = bof(0x10) + rec(0x000A)
    for i in range(n):
        out += rec(0x0085, struct.pack("<IBB", size + i * len(body), 0, 0) + s8("S%d" % i, 1))
    return out + rec(0x000A) + body * n
save("many_sheets.xls", compound([("Workbook", plain_sheets(4097))])[0])
one = struct.pack("<HI", 16, 0x3FF00000)
mulrk = b"".join(rec(0x00BD, struct.pack("<HH", r, 0) + one * 250 + struct.pack("<H", 249)) for r in range(100))
save("many_cells.xls", compound([("Workbook", stream(XFS, [("cells", 0, mulrk)]))])[0])
strings = 20000
sst = rec(0x00FC, struct.pack("<II", strings, strings) + s8("x") * 2054)
left = strings - 2054
while left > 0:
    n = min(2056, left)
    sst += rec(0x003C, s8("x") * n)
    left -= n
save("many_strings.xls", compound([("Workbook", stream(XFS + sst, [("s", 0, b"")]))])[0])
areas = b"".join(struct.pack("<HHHH", 2 * i, 2 * i, 1, 300) for i in range(1000))
save("many_merges.xls", compound([("Workbook", stream(XFS, [("m", 0, rec(0x00E5, struct.pack("<H", 1000) + areas))]))])[0])
