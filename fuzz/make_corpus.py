#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Each target's input layout is described at the top of its <target>_fuzz.cpp.
Run again after changing a layout; the files are small and kept in git.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HEX = b"0123456789ABCDEF"


def u8(v):
    return struct.pack("<B", v & 0xFF)


def i8(v):
    return struct.pack("<b", v)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def i16(v):
    return struct.pack("<h", v)


def i32(v):
    return struct.pack("<i", v)


def sum_digits(covered):
    s = sum(covered) & 0xFF
    return bytes([HEX[s >> 4], HEX[s & 0xF]])


def link_reply(covered):
    return b"\x06" + covered + sum_digits(covered) + b"\x03"


def link_frame(body):
    return b"\x02" + body + sum_digits(body) + b"\x03"


def relay_frame(conn, rw, link, station, typ, addr, count, target, param, data=b""):
    body = (bytes([conn & 0xFF, rw, link, station]) + struct.pack(">H", typ) +
            struct.pack(">I", addr & 0xFFFFFFFF) + struct.pack(">H", count) +
            struct.pack(">I", target & 0xFFFFFFFF) + struct.pack(">I", param & 0xFFFFFFFF) + data)
    length = len(body) + 2
    frame = bytes([length & 0xFF]) + body
    return frame + bytes([sum(frame) & 0xFF])


# ---- reply: settings, requests, exchanges -------------------------------

def settings(multi=0, relay=0, retry=0, failed=0, station=0, max_words=32):
    flags = multi | relay << 1 | retry << 2 | failed << 4
    return u8(flags) + u8(station) + i16(max_words)


def request(queue, typ, addr, count, data=b"", remote=0, checked=0, rw=0, station=0,
            conn=0, tag=0, target=0):
    how = queue | remote << 2 | checked << 3 | rw << 4
    return (u8(how) + u8(typ + 2) + u8(station) + i8(conn) + i8(tag) + i8(target) + i32(addr) +
            i32(count) + u8(len(data)) + data)


def requests(*reqs):
    return u8(len(reqs) - 1) + b"".join(reqs)


def rebuild_event(rebuild):
    """rebuild: None, () for an empty host list, or (type, count, address)."""
    if rebuild is None:
        return 0, b""
    if not rebuild:
        return 32, b""
    typ, count, addr = rebuild
    return 32 | 64, u8(typ) + u8(count) + u16(addr)


def screen_event(write):
    """write: None or (type, address, count, data)."""
    if write is None:
        return 0, b""
    typ, addr, count, data = write
    return 128, u8(typ) + u16(addr) + u8(count) + data


def good(digits=b"3412", raw=0, cut=0, length=None, rebuild=None, write=None):
    event, fields = rebuild_event(rebuild)
    event2, fields2 = screen_event(write)
    event |= event2
    fields += fields2
    mode = 1 | (2 if length is not None else 0) | cut << 3 | raw << 4 | event
    out = u8(mode) + fields + u8(len(digits)) + digits
    return out + (i32(length) if length is not None else b"")


def raw(reply, length=None, null=0, rebuild=None):
    event, fields = rebuild_event(rebuild)
    mode = (2 if length is not None else 0) | null << 2 | event
    out = u8(mode) + fields + u16(len(reply)) + reply
    return out + (i32(length) if length is not None else b"")


READ, ONCE, WRITE = 2, 1, 0
reply_seeds = {
    "cyclic_read_good": settings() + requests(request(READ, 8, 0x123, 4)) + good(b"34120100FFFFCDAB"),
    "cyclic_read_bad_sum": settings(retry=1) + requests(request(READ, 9, 0, 1)) +
        raw(b"\x06r3412\x30\x30\x03") + raw(link_reply(b"r3412")),
    "word_write": settings() + requests(request(WRITE, 9, 0x10, 2, b"\x34\x12\xcd\xab")) +
        raw(link_reply(b"w")),
    "bit_write_set": settings() + requests(request(WRITE, 0, 0x25, 1, b"\x01")) + good(),
    "once_read_split": settings(max_words=16) +
        requests(request(ONCE, 13, 100, 40, checked=1, conn=3, tag=5)) + good() + good() + good(),
    "relay_remote_store": settings(relay=1) +
        requests(request(READ, 8, 5, 2, remote=1, target=-1), request(WRITE, 10, 7, 1, b"\x01\x02")) +
        good(b"3412CDAB") + good(),
    "multi_station_give_up": settings(multi=1, retry=2) +
        requests(request(WRITE, 8, 1, 1, b"\x01\x00", station=5), request(WRITE, 8, 2, 1, b"\x01\x00", station=5),
                 request(ONCE, 8, 3, 2, station=2)) +
        raw(b"") + raw(b"\x06w77") + raw(b"\x06w7\x03") + good(),
    "length_past_buffer": settings() + requests(request(READ, 8, 0, 1)) +
        raw(link_reply(b"r3412")[:6], length=9) + good(cut=1, length=9),
    "lengths_0_1_4_5": settings(retry=3) + requests(request(READ, 11, 2047, 1)) +
        raw(b"", length=0) + raw(b"\x06", length=1) + raw(b"\x06r00", length=4) + raw(b"\x06w77\x03", length=5),
    "huge_reply": settings() + requests(request(READ, 16, 120, 20)) + raw(b"\x06r" + b"0" * 9995 + b"00\x03"),
    "unbuildable_then_good": settings() +
        requests(request(WRITE, 17, 0, 1, b"\x01\x00"), request(READ, 8, 0, 200), request(READ, 15, 0, 1)) + good(),
    "null_reply": settings() + requests(request(READ, 8, 0, 1)) + raw(b"", null=1),
    "screen_write_while_in_flight": settings(failed=1) +
        requests(request(WRITE, 8, 3, 1, b"\x01\x02", checked=1), request(WRITE, 8, 4, 1, b"\x01\x02", checked=1)) +
        good(write=(8, 4, 1, b"\x05\x06")) + good(write=(0, 7, 2, b"\x01\x01")) + good() + good(),
    "rebuild_while_in_flight": settings(retry=1) + requests(request(READ, 8, 0, 1), request(READ, 9, 0, 1)) +
        raw(b"\x06", rebuild=(8, 2, 10)) + good() + good(rebuild=()),
}

# ---- check_reply: mode, [length], bytes ---------------------------------

check_seeds = {
    "read_one_word": u8(0) + link_reply(b"r3412"),
    "write_reply": u8(1) + link_reply(b"w"),
    "rwmode_2": u8(2) + link_reply(b"r3412"),
    "no_frame": u8(3) + link_reply(b"w"),
    "lower_case_sum": u8(0) + b"\x06r3412\x33\x63\x03",
    "length_past_buffer": u8(4) + i32(9) + b"\x06r341",
    "length_4": u8(4) + i32(4) + b"\x06w77\x03",
    "two_words": u8(0) + link_reply(b"r0100FFFF"),
}

# ---- address: type i32, encoding, text ----------------------------------

address_seeds = {
    "bit_0010A": i32(0) + u8(0) + b"0010A",
    "bit_1F": i32(5) + u8(0) + b"1F",
    "bit_negative": i32(5) + u8(0) + b"-1F",
    "bit_bad_digit": i32(2) + u8(0) + b"12G",
    "word_100": i32(8) + u8(1) + b"100",
    "word_negative": i32(8) + u8(0) + b"-3",
    "type_17": i32(17) + u8(0) + b"25",
    "type_minus_1": i32(-1) + u8(0) + b"25",
    "utf16_digits": i32(1) + u8(2) + "12A".encode("utf-16-le"),
    "huge_word": i32(3) + u8(0) + b"99999999999F",
}

# ---- rebuild: flags, maxWords, defaultStation, variables ----------------


def rebuild(multi=0, relay=0, max_words=32, station=0, *variables):
    return u8(multi | relay << 1) + i16(max_words) + u8(station) + b"".join(variables)


def var(typ, text, count, station=0):
    return u8(typ) + u8(station) + i32(count) + u8(len(text)) + text


rebuild_seeds = {
    "merge_gap": rebuild(0, 0, 32, 0, var(8, b"0", 10), var(8, b"20", 5), var(8, b"40", 5)),
    "split_70": rebuild(0, 0, 32, 1, var(8, b"100", 70)),
    "bits_and_words": rebuild(0, 0, 32, 0, var(0, b"0010A", 3), var(8, b"11", 2), var(13, b"0", 1)),
    "multi_station": rebuild(1, 0, 32, 0, var(8, b"0", 1, 1), var(8, b"1", 1, 2), var(8, b"1", 1, 1),
                             var(0, b"0", 16, 1)),
    "max_words_0": rebuild(0, 0, 0, 0, var(9, b"0", 5)),
    "max_words_1000": rebuild(0, 0, 1000, 0, var(10, b"11000", 500)),
    "area_end": rebuild(0, 0, 32, 0, var(16, b"120", 40), var(5, b"327671", 100)),
    "type_17_relay": rebuild(1, 1, 32, 0, var(17, b"5", 3), var(200, b"1", 1)),
    "empty_text_negative": rebuild(0, 0, 32, 0, var(0, b"", 3), var(8, b"", 2), var(8, b"-5", 2)),
}

# ---- screen: flags, maxWords, defaultStation, calls ---------------------


def screen(flags, max_words, station, *calls):
    return u8(flags) + i16(max_words) + u8(station) + b"".join(calls)


def get(typ, text, count, station=0, out_len=0, null=0):
    return u8(null << 1) + u8(typ + 2) + i8(station) + i32(count) + u8(len(text)) + text + u8(out_len)


def put(typ, text, count, data, station=0, null=0):
    return (u8(1 | null << 1) + u8(typ + 2) + i8(station) + i32(count) + u8(len(text)) + text +
            u16(len(data)) + data)


RUNNING = 8
PREFILL = u8(0xFF)  # op: the write queue filled to 2 short of its limit
screen_seeds = {
    "set_then_get_words": screen(0, 32, 0, put(9, b"0", 2, b"\x34\x12\xcd\xab"), get(9, b"0", 2, out_len=10)),
    "get_bits": screen(0, 32, 0, put(8, b"2", 1, b"\x0e\x00"), get(0, b"21", 3)),
    "running_split": screen(RUNNING, 16, 1, put(13, b"100", 40, bytes(range(80)), station=7)),
    "running_bits_failed": screen(RUNNING | 4, 32, 0, put(1, b"14", 3, b"\x01\x00\x01")),
    "area_end": screen(0, 32, 0, put(16, b"126", 5, b"\x01\x02\x03\x04\x05\x06"), get(16, b"127", 100),
                       get(6, b"32766", 10)),
    "bad_addresses": screen(RUNNING, 32, 0, put(0, b"", 1, b"\x01"), get(8, b"-3", 1), get(17, b"0", 4),
                            get(-1, b"5", 1)),
    "multi_station": screen(1, 32, 0, put(9, b"7", 1, b"\x34\x12", station=3), get(9, b"7", 1, station=3),
                            get(9, b"7", 1, station=4), put(0, b"14", 3, b"\x01\x01\x02", station=3),
                            get(0, b"14", 3, station=3)),
    "null_pointers": screen(RUNNING, 32, 0, put(8, b"0", 2, b"", null=1), get(8, b"0", 2, null=1)),
    "huge_count": screen(RUNNING | 4, 1, 0, put(14, b"0", 0x7FFFFFFF, b"\x01\x02"),
                         get(13, b"0", 0x7FFFFFFF), get(5, b"0", -5)),
    "queue_full": screen(RUNNING, 1, 0, PREFILL, put(9, b"0", 6, bytes(12)), put(0, b"10", 5, b"\x01" * 5)),
}

# ---- sim: mode, stream or round trip ------------------------------------

read_frame = link_frame(b"rh460200" + b"08")
word_write = link_frame(b"wi20000004" + b"3412CDAB")
bit_set = link_frame(b"oh0400002000")
bit_clear = link_frame(b"nh040000DFFF")
relay_read = relay_frame(2, 0, 1, 0, 8, 0x123, 4, 0, 0)
relay_write = relay_frame(1, 1, 1, 0, 9, 0x10, 2, 0, 0, b"\x34\x12\xcd\xab")


def trip(kind, typ, addr, count, payload=b"", relay=0, station=0):
    """kind 0 read, 1 word write (type 8..16, count 1..), 2 bit write (count 1)."""
    type_byte = typ - 8 if kind == 1 else typ
    count_byte = count - 1 if kind == 1 else count
    return (u8(1 | relay << 1) + u8(kind) + u8(type_byte) + u8(station) + u16(addr) + u8(count_byte) +
            payload)


sim_seeds = {
    "stream_link": u8(0) + read_frame + word_write + bit_set + bit_clear,
    "stream_noise": u8(0) + b"\x00\xff" + read_frame[:7] + b"\x02rz" + read_frame + b"\x05",
    "stream_relay": u8(0) + relay_read + relay_write + relay_read[:10],
    "stream_lower_case": u8(0) + read_frame.lower(),
    "trip_read": trip(0, 8, 0x123, 4, u16(0x1234) + u16(0xABCD)),
    "trip_word_write": trip(1, 9, 0x10, 2, b"\x34\x12\xcd\xab"),
    "trip_bit_write": trip(2, 0, 0x25, 1, b"\x01"),
    "trip_relay_read": trip(0, 13, 30000, 100, b"", relay=1, station=3),
    "trip_relay_bits": trip(2, 6, 100, 1, b"\x01", relay=1, station=2),
    "trip_past_end": trip(0, 16, 127, 3),
}

TARGETS = {
    "reply": reply_seeds,
    "check_reply": check_seeds,
    "address": address_seeds,
    "rebuild": rebuild_seeds,
    "screen": screen_seeds,
    "sim": sim_seeds,
}


def main():
    for target, seeds in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
