"""A reader of the pcap files tcpdump writes: the IPv4/UDP datagrams in them."""

import collections
import socket
import struct

from errors import LanError

# outgoing: True/False on "any" (cooked) captures, None on Ethernet ones.
Packet = collections.namedtuple("Packet", "src dst sport dport payload time outgoing")

LINK_ETHERNET, LINK_SLL, LINK_SLL2 = 1, 113, 276
PACKET_OUTGOING = 4


def parse_pcap(data):
    """IPv4/UDP datagrams in a pcap file, fragments reassembled.

    Link types: Ethernet, and Linux cooked (v1, v2) as tcpdump -i any writes
    (libpcap lists loopback datagrams once there, as received).
    """
    if len(data) < 24:
        return []
    magic = data[:4]
    if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1"):
        endian = "<"
    elif magic in (b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        endian = ">"
    else:
        raise LanError("not a pcap file")
    nano = magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d")
    linktype = struct.unpack(endian + "I", data[20:24])[0]
    if linktype not in (LINK_ETHERNET, LINK_SLL, LINK_SLL2):
        raise LanError(f"pcap link type {linktype} is not Ethernet or Linux cooked")
    rec = struct.Struct(endian + "IIII")
    packets, pending = [], {}
    pos = 24
    while pos + rec.size <= len(data):
        sec, frac, incl, _orig = rec.unpack_from(data, pos)
        pos += rec.size
        if pos + incl > len(data):
            break  # still being written
        frame = data[pos:pos + incl]
        pos += incl
        when = sec + frac / (1e9 if nano else 1e6)
        ip, outgoing = _link_payload(linktype, frame)
        if ip is not None:
            pkt = _ipv4_udp(ip, when, pending, outgoing)
            if pkt is not None:
                packets.append(pkt)
    return packets


def _link_payload(linktype, frame):
    """(IPv4 packet or None, outgoing) for one captured frame."""
    outgoing = None
    if linktype == LINK_SLL:
        if len(frame) < 16:
            return None, None
        pkttype = struct.unpack("!H", frame[0:2])[0]
        ethertype, offset = struct.unpack("!H", frame[14:16])[0], 16
    elif linktype == LINK_SLL2:
        if len(frame) < 20:
            return None, None
        ethertype = struct.unpack("!H", frame[0:2])[0]
        pkttype = frame[10]
        offset = 20
    else:
        if len(frame) < 14:
            return None, None
        ethertype, offset, pkttype = struct.unpack("!H", frame[12:14])[0], 14, None
    if pkttype is not None:
        outgoing = pkttype == PACKET_OUTGOING
    while ethertype in (0x8100, 0x88A8) and len(frame) >= offset + 4:
        ethertype = struct.unpack("!H", frame[offset + 2:offset + 4])[0]
        offset += 4
    return (frame[offset:] if ethertype == 0x0800 else None), outgoing


def _ipv4_udp(ip, when, pending, outgoing=None):
    if len(ip) < 20 or ip[0] >> 4 != 4:
        return None
    ihl = (ip[0] & 0x0F) * 4
    total = struct.unpack("!H", ip[2:4])[0]
    ident = struct.unpack("!H", ip[4:6])[0]
    flags_frag = struct.unpack("!H", ip[6:8])[0]
    proto = ip[9]
    src, dst = socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20])
    if proto != 17:
        return None
    body = ip[ihl:total] if total >= ihl else ip[ihl:]
    more, offset = flags_frag & 0x2000, (flags_frag & 0x1FFF) * 8
    if more or offset:
        key = (src, dst, ident)
        parts = pending.setdefault(key, {"parts": {}, "end": None})
        parts["parts"][offset] = body
        if not more:
            parts["end"] = offset + len(body)
        if parts["end"] is None:
            return None
        whole, at = b"", 0
        for off in sorted(parts["parts"]):
            if off != at:
                return None
            whole += parts["parts"][off]
            at += len(parts["parts"][off])
        if at != parts["end"]:
            return None
        del pending[key]
        body = whole
    if len(body) < 8:
        return None
    sport, dport, length = struct.unpack("!HHH", body[:6])
    payload = body[8:length] if length >= 8 else body[8:]
    return Packet(src, dst, sport, dport, payload, when, outgoing)
