#!/usr/bin/python3
"""Writes the tag fixtures into a folder, each made by a real tagger.

Usage: make_fixtures.py FOLDER   (the folder is emptied first)

Debian's tools write them: lame, ffmpeg, vorbis-tools (oggenc,
vorbiscomment), id3v2 (id3lib) and python3-mutagen (in this process). The
expected values live in the C++ tests; the names here are theirs.
"""

import base64
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

from mutagen.apev2 import APEv2
from mutagen.flac import Picture
from mutagen.id3 import (COMM, ID3, TALB, TCOM, TCON, TCOP, TDRC, TENC, TIT1,
                         TIT2, TLAN, TOAL, TOPE, TPE1, TRCK, WXXX)
from mutagen.oggvorbis import OggVorbis

ENV = dict(os.environ, LC_ALL="C.UTF-8")


def run(*args):
    subprocess.run(args, check=True, env=ENV, stdin=subprocess.DEVNULL)


def cp1251(text):
    return text.encode("cp1251")


def as_latin1(text):
    """A str whose Latin-1 bytes are the cp1251 bytes of `text`: what a
    Russian tagger of the 2000s stored as "ISO-8859-1"."""
    return cp1251(text).decode("latin-1")


def tone(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(
            struct.pack("<h", int(3000 * math.sin(i / 5))) for i in range(1600)))


def lame(wav, out, *tags):
    run("lame", "--silent", "-b", "8", "-m", "m", *tags, wav, out)


def copy(src, dst):
    shutil.copyfile(src, dst)
    return dst


def patch(path, offset, data):
    """Overwrites bytes of a tool-made file: the one fault that no tool writes
    on purpose, in a file that is otherwise the tool's."""
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def find(path, needle, start=0):
    with open(path, "rb") as f:
        at = f.read().index(needle, start)
    return at


def padding_start(path, syncsafe):
    """Where the zero fill behind the last frame of a tool's ID3v2 tag begins."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 10
    while data[pos] != 0:
        size = data[pos + 4:pos + 8]
        pos += 10 + (sum(b << (7 * (3 - i)) for i, b in enumerate(size)) if syncsafe
                     else struct.unpack(">I", size)[0])
    return pos


def mutagen_id3(path, frames, version):
    tag = ID3()
    for frame in frames:
        tag.add(frame)
    if version == 3:
        tag.update_to_v23()
    tag.save(path, v2_version=version, v1=0)


def mp3_fixtures(d, wav, base):
    lame(wav, f"{d}/v1_lame.mp3", "--id3v1-only", "--tt", "Lame Title", "--ta", "Lame Artist",
         "--tl", "Lame Album", "--ty", "1999", "--tc", "Lame comment", "--tn", "7", "--tg",
         "Rock")
    run(b"id3v2", b"-1", b"-t", cp1251("Привет, мир"), b"-a", cp1251("Артист"), b"-A",
        b"Album", b"-y", b"1987", b"-c", b"Comment", b"-g", b"13", b"-T", b"5",
        copy(base, f"{d}/v1_id3v2tool_cp1251.mp3").encode())
    run(b"id3v2", b"-2", b"-t", cp1251("Заголовок"), b"-a", cp1251("Исполнитель"), b"-A",
        cp1251("Альбом"), b"-y", b"2001", b"-c", cp1251("Коммент"), b"-g", b"17", b"-T",
        b"3/12", copy(base, f"{d}/v23_id3v2tool_cp1251.mp3").encode())
    run("id3v2", "-t", "Both", "-a", "Tagged", "-g", "0", "-T", "9",
        copy(base, f"{d}/v23_id3v2tool_both.mp3"))
    lame(wav, f"{d}/v23_lame_utf16.mp3", "--id3v2-only", "--id3v2-utf16", "--tt", "Привет",
         "--ta", "Артист", "--tl", "Альбом", "--ty", "2005", "--tc", "Коммент", "--tn", "2/10",
         "--tg", "Rock")
    mutagen_id3(copy(base, f"{d}/v23_mutagen_utf16.mp3"), [
        TIT2(encoding=1, text="Заголовок"),
        TPE1(encoding=1, text="Artist ü 日本"),
        TALB(encoding=1, text="Альбом-" * 50),
        TDRC(encoding=0, text="1998-03-04"),
        TCON(encoding=0, text="Rock (Live)"),
        TRCK(encoding=0, text="5/12"),
        COMM(encoding=1, lang="rus", desc="", text="Комментарий"),
        COMM(encoding=1, lang="eng", desc="iTunNORM", text=" 0000 0000"),
        COMM(encoding=0, lang="eng", desc="x", text="other"),
        TCOM(encoding=1, text="Композитор"),
        TENC(encoding=0, text="Encoder"),
        TCOP(encoding=0, text="(c) 2000"),
        TLAN(encoding=0, text="rus"),
        TOPE(encoding=1, text="Оригинал"),
        WXXX(encoding=1, desc="Сайт", url="http://example.com/"),
    ], 3)
    mutagen_id3(copy(base, f"{d}/v24_mutagen_utf8.mp3"), [
        TIT2(encoding=3, text="Заголовок 🎵"),
        TPE1(encoding=3, text="Исполнитель"),
        TALB(encoding=3, text="Длинный альбом " * 10),  # over 127 bytes: syncsafe differs
        TDRC(encoding=3, text="2004-05-06"),
        TCON(encoding=3, text="(13)"),
        TRCK(encoding=3, text="7"),
        COMM(encoding=3, lang="rus", desc="", text="UTF-8 коммент"),
        WXXX(encoding=3, desc="", url="http://example.org/"),
    ], 4)
    mutagen_id3(copy(base, f"{d}/v24_mutagen_numeric_genre.mp3"), [
        TIT2(encoding=3, text="Numeric genre"),
        TCON(encoding=3, text="17"),
    ], 4)
    mutagen_id3(copy(base, f"{d}/v24_mutagen_utf16be.mp3"), [
        TIT2(encoding=2, text="Ёжик в тумане"),
        TPE1(encoding=1, text="Юрий Норштейн"),
        TALB(encoding=0, text=as_latin1("Привет")),
    ], 4)
    mutagen_id3(copy(base, f"{d}/v24_mutagen_fallbacks.mp3"), [
        TIT1(encoding=1, text="Группа"),
        TOAL(encoding=3, text="Оригинальный альбом"),
        TDRC(encoding=0, text="2011"),
    ], 4)
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "8k",
        "-metadata", "title=Привет мир", "-metadata", "artist=ASCII", "-metadata",
        "date=2003-04-05", "-metadata", "genre=Rock", "-metadata", "track=4/9",
        "-metadata", "comment=коммент", "-id3v2_version", "3", f"{d}/v23_ffmpeg.mp3")
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "8k",
        "-metadata", "title=Привет мир", "-metadata", "artist=ASCII", "-metadata",
        "date=2003-04-05", "-metadata", "genre=Rock", "-metadata", "track=4/9",
        f"{d}/v24_ffmpeg.mp3")
    damaged_mp3_fixtures(d, wav, base)


def damaged_mp3_fixtures(d, wav, base):
    # The artist frame's size runs past the tag's end, over TLEN into the audio.
    path = f"{d}/v23_lame_frame_past_tag.mp3"
    lame(wav, path, "--id3v2-only", "--id3v2-latin1", "--tt", "Title", "--ta", "Artist")
    patch(path, find(path, b"TPE1") + 4, struct.pack(">I", 0x100))

    # A v2.3 tag labelled 2.4, sizes plain as in v2.3 (the title's, 00 00 00 C9,
    # is no syncsafe number), one byte of the padding not zero.
    path = copy(base, f"{d}/v24_plain_sizes_stray_padding.mp3")
    mutagen_id3(path, [
        TIT2(encoding=1, text="Долгое название " * 6 + "ещё"),
        TPE1(encoding=1, text="Исполнитель"),
        TALB(encoding=1, text="Альбом"),
        TDRC(encoding=0, text="1984"),
        TCON(encoding=0, text="Jazz"),
        COMM(encoding=1, lang="rus", desc="", text="Коммент"),
    ], 3)
    patch(path, 3, b"\x04")
    patch(path, padding_start(path, False) + 5, b"\xC2")

    # A true v2.4 tag whose first frame is over 127 bytes, so that its size
    # read plain lands 128 bytes further, in the zeros behind a stray byte.
    path = copy(base, f"{d}/v24_mutagen_stray_padding.mp3")
    mutagen_id3(path, [
        TIT2(encoding=3, text="Название длиной больше ста двадцати семи байт " * 2),
        TPE1(encoding=3, text="Артист"),
        TALB(encoding=3, text="Альбом"),
    ], 4)
    patch(path, padding_start(path, True) + 1, b"\xC2")

    # An APEv2 tag of 131 bytes (header, one item, footer) at the end: its
    # "APETAGEX" puts a "TAG" at end-128.
    ape = APEv2()
    ape["Title"] = "x" * 53
    ape.save(copy(base, f"{d}/ape_131_bytes.mp3"))


def ogg_fixtures(d, wav, base):
    run("oggenc", "-Q", "-c", "title=Заголовок", "-c", "artist=Артист", "-c", "album=Альбом",
        "-c", "date=2010-11-12", "-c", "genre=(17)", "-c", "tracknumber=3/12", "-c",
        "comment=Коммент", "-c", "custom=Значение", "-o", f"{d}/oggenc_lower.ogg", wav)
    run("vorbiscomment", "-w", "-t", "ARTIST=", "-t", "PERFORMER=Исполнитель", "-t",
        "DESCRIPTION=Описание", "-t", "TRACKNUMBER=300", "-t", "A=1", "-t", "B=2", "-t",
        "TITLE =spaced", copy(base, f"{d}/vorbiscomment_fallbacks.ogg"))
    run("vorbiscomment", "-w", "-t", "ARTIST=First", "-t", "ARTIST=Second", "-t", "DATE=1999",
        "-t", "GENRE=Rock", "-t", "COMMENT=real", "-t", "DESCRIPTION=unused",
        copy(base, f"{d}/vorbiscomment_two_artists.ogg"))
    run("vorbiscomment", "-w", copy(base, f"{d}/vorbiscomment_empty.ogg"))
    # The album entry's length runs past the comment packet.
    path = copy(base, f"{d}/vorbiscomment_length_past_packet.ogg")
    run("vorbiscomment", "-w", "-t", "TITLE=Before", "-t", "ALBUM=Timeless", "-t",
        "ARTIST=After the bad length", path)
    patch(path, find(path, b"ALBUM=Timeless") - 4, struct.pack("<I", 200))

    picture = Picture()
    picture.type, picture.mime = 3, "image/jpeg"
    picture.data = bytes((i * 7919) % 251 for i in range(120_000))
    f = OggVorbis(copy(base, f"{d}/mutagen_picture.ogg"))
    f.tags.clear()
    f.tags.append(("TITLE", "Before picture"))
    f.tags.append(("METADATA_BLOCK_PICTURE", base64.b64encode(picture.write()).decode()))
    f.tags.append(("ARTIST", "После картинки"))
    f.tags.append(("ALBUM", "Album after"))
    f.tags.append(("COMMENT", "x" + "Ж" * 300))  # over 250 bytes, cut inside a letter
    f.save()

    f = OggVorbis(copy(base, f"{d}/mutagen_unicode.ogg"))
    f.tags.clear()
    f.tags.append(("TITLE", "日本語"))
    f.tags.append(("ARTIST", "Emoji 🎵 end"))
    f.tags.append(("ALBUM", "Ёлка"))
    f.save()

    tag = ID3()
    tag.add(TIT2(encoding=3, text="ID3 before Ogg"))
    tag.save(copy(f"{d}/oggenc_lower.ogg", f"{d}/id3_then_ogg.ogg"), v2_version=4, v1=0)

    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "libvorbis", "-metadata",
        "title=Привет", "-metadata", "comment=From ffmpeg", f"{d}/ffmpeg_vorbis.ogg")
    run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "flac", f"{d}/flac.ogg")


def main():
    d = os.path.abspath(sys.argv[1])
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    wav = f"{d}/tone.wav"
    tone(wav)
    base_mp3, base_ogg = f"{d}/untagged.mp3", f"{d}/untagged.ogg"
    lame(wav, base_mp3)
    run("oggenc", "-Q", "-o", base_ogg, wav)
    mp3_fixtures(d, wav, base_mp3)
    ogg_fixtures(d, wav, base_ogg)
    os.remove(wav)


if __name__ == "__main__":
    main()
